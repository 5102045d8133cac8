// Event recording and playback: a recorded session is written into the end snapshot's
// "EVENT" module and played back at the recorded clocks, across a clock overflow, from a
// hard reset, with embedded disk images; input is refused while playing.
//
// The real input owners play the events back: the keyboard's latched matrix (through its
// machine hook), the joystick values, the tape unit and the datasette are watched, and a
// hard reset shows as the main CPU's pending reset with the frame counter cleared. The
// machine's snapshots and the disk units' attach player are the test's own, in the event
// layer's machine hooks and players.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "framework/alarm.h"
#include "framework/clkguard.h"
#include "framework/event.h"
#include "framework/interrupt.h"
#include "framework/resources.h"
#include "framework/snapshot.h"
#include "framework/util.h"
#include "framework/vsync.h"
#include "machine/interrupt_maincpu.h"
#include "machine/joystick.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/main_lifecycle.h"
#include "machine/maincpu.h"
#include "media/datasette.h"
#include "media/tape/tape.h"
#include "system/headless/headless.h"
#include "system/sys.h"
#include "ui/ui.h"
#include "support/alarmrun.h"
#include "support/envguard.h"
#include "support/logcapture.h"
#include "support/tapeimage.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

// ---- Neighbours ----------------------------------------------------------------

namespace {

struct played_t {
    std::string what;
    uint32_t clock;
    std::string data;
};
std::vector<played_t> played;
int machine_write_result = 0;
std::map<std::string, uint32_t> snapshot_clocks; // the clock each test snapshot holds

// The keyboard's latched rows, one byte each.
void keyboard_latched(const int *rows)
{
    std::string data;
    for (int r = 0; r < KBD_ROWS; r++) {
        data.push_back((char)(uint8_t)rows[r]);
    }
    played.push_back({ "keyboard", maincpu_clk, data });
}

// A change of the latched joystick values since the last look.
uint8_t joystick_seen[JOYSTICK_NUM + 1];
void look_at_joysticks(void)
{
    if (memcmp(joystick_seen, joystick_value, sizeof joystick_seen) != 0) {
        memcpy(joystick_seen, joystick_value, sizeof joystick_seen);
        played.push_back({ "joystick", maincpu_clk, std::string((const char *)joystick_value, sizeof joystick_value) });
    }
}

// A hard reset since the last call: the main CPU has a reset pending and the frame
// counter went back to 0.
bool hard_reset_seen(void)
{
    bool seen = (maincpu_int_status->global_pending_int & IK_RESET) != 0 && vsync_frame_counter == 0;
    interrupt_ack_reset(maincpu_int_status);
    vsync_frame_counter = 5;
    return seen;
}

// The machine's snapshot holds only the clock (kept aside) and, with the event mode, the
// "EVENT" module.
int test_write_snapshot(const char *name, int, int, int event_mode)
{
    if (machine_write_result < 0) {
        return -1;
    }
    snapshot_t *s = snapshot_create(name, 1, 0, "C64DTV");
    if (s == nullptr) {
        return -1;
    }
    if (event_snapshot_write_module(s, event_mode) < 0) {
        snapshot_close(s);
        return -1;
    }
    snapshot_clocks[name] = maincpu_clk;
    return snapshot_close(s);
}

int test_read_snapshot(const char *name, int event_mode)
{
    uint8_t major, minor;
    snapshot_t *s = snapshot_open(name, &major, &minor, "C64DTV");
    if (s == nullptr) {
        return -1;
    }
    int r = event_snapshot_read_module(s, event_mode);
    snapshot_close(s);
    if (r == 0) {
        maincpu_clk = snapshot_clocks[name];
    }
    return r;
}

// The disk units' attach player: the name and the bytes of the file it is given.
void test_file_system_playback(unsigned int unit, const char *filename)
{
    std::string content;
    if (filename != nullptr) {
        std::ifstream in(filename, std::ios::binary);
        content.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    played.push_back({ "attach" + std::to_string(unit) + ":" + (filename ? filename : "") + ":",
                       maincpu_clk, content });
}

} // namespace

// ---- Fixture --------------------------------------------------------------------

namespace {

const uint32_t guard_limit = 0xfff00000u; // the main CPU's clock guard

void setup_once(void)
{
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    // The machine's hooks with the test's snapshots; the real reset request and timing.
    static const event_machine_hooks_t machine = {
        .write_snapshot = test_write_snapshot,
        .read_snapshot = test_read_snapshot,
        .trigger_reset = machine_trigger_reset,
        .get_cycles_per_second = machine_get_cycles_per_second,
        .trigger_trap = interrupt_maincpu_trigger_trap,
    };
    event_set_machine_hooks(&machine);
    static const event_player_t reset = {
        .min_size = 4,
        .playback = [](uint32_t, void *data) { machine_reset_event_playback(data); },
        .netplay = nullptr,
    };
    event_register_player(EVENT_RESETCPU, &reset);
    event_register_image_player(EVENT_IMAGE_DISK, test_file_system_playback);
    keyboard_register_event_players();
    joystick_register_event_players();
    keyboard_register_machine_hook(keyboard_latched);
    maincpu_alarm_context_init();
    maincpu_int_status = interrupt_status_new();
    interrupt_status_init(maincpu_int_status, nullptr);
    resources_init("C64DTV");
    ASSERT_EQ(event_resources_init(), 0);
    ASSERT_EQ(event_cmdline_options_init(), 0);
    resources_set_defaults();
    event_init(&maincpu_clk, maincpu_alarm_context, maincpu_clk_guard);
}

void run_trap(void)
{
    ASSERT_NE(maincpu_int_status->global_pending_int & 0x08, 0u);
    interrupt_do_trap(maincpu_int_status, 0);
}

// Moves the clock to target, calling every alarm at the clock it is due (at once when it
// is overdue).
void run_until(uint32_t target) { run_alarms_until(target, look_at_joysticks); }

std::vector<uint8_t> read_file(const std::string &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct record_t {
    uint32_t type, clock;
    std::vector<uint8_t> data;
};

// The records of the EVENT module of a snapshot file.
std::vector<record_t> event_records(const std::string &p)
{
    std::vector<uint8_t> raw = read_file(p);
    std::vector<record_t> out;
    size_t pos = 37;
    while (pos + 22 <= raw.size()) {
        uint32_t size = util_le_buf_to_u32(&raw[pos + 18]);
        if (memcmp(&raw[pos], "EVENT", 6) == 0) {
            size_t q = pos + 22;
            while (q + 12 <= pos + size) {
                record_t r;
                r.type = util_le_buf_to_u32(&raw[q]);
                r.clock = util_le_buf_to_u32(&raw[q + 4]);
                uint32_t n = util_le_buf_to_u32(&raw[q + 8]);
                r.data.assign(raw.begin() + (long)q + 12, raw.begin() + (long)(q + 12 + n));
                out.push_back(r);
                q += 12 + n;
            }
        }
        if (size < 22) {
            break;
        }
        pos += size;
    }
    return out;
}

class EventTest : public ::testing::Test {
protected:
    temp_dir scratch;
    fs::path dir = scratch.path();
    // The platform's temporary files go to TMPDIR.
    EnvGuard no_temp{ "temp", nullptr }, no_tmp{ "tmp", nullptr },
        tmp_folder{ "TMPDIR", scratch.make("tmp").c_str() };

    void SetUp() override
    {
        ui_install_contract();
        setup_once();
        ASSERT_EQ(resources_set_string("EventSnapshotDir", dir.c_str()), 0);
        ASSERT_EQ(resources_set_int("EventStartMode", 0), 0);
        ASSERT_EQ(resources_set_string("EventEndSnapshot", "end.ksf"), 0);
        machine_write_result = 0;
        maincpu_clk = 1000;
        keyboard_keyarr_clear();
        memset(joystick_value, 0, sizeof joystick_value);
        memset(joystick_seen, 0, sizeof joystick_seen);
        hard_reset_seen();
        played.clear();
    }

    void TearDown() override
    {
        event_playback_stop();
        if (event_record_active()) {
            event_record_stop();
            interrupt_do_trap(maincpu_int_status, 0);
        }
    }

    std::string end_snapshot() { return (dir / "end.ksf").string(); }

    void start_recording()
    {
        ASSERT_EQ(event_record_start(), 0);
        run_trap();
        ASSERT_EQ(event_record_active(), 1);
    }

    void stop_recording_at(uint32_t clk)
    {
        run_until(clk);
        ASSERT_EQ(event_record_stop(), 0);
        run_trap();
        ASSERT_EQ(event_record_active(), 0);
    }

    void start_playback()
    {
        ASSERT_EQ(event_playback_start(), 0);
        run_trap();
        ASSERT_EQ(event_playback_active(), 1);
    }

    static std::vector<uint8_t> matrix(uint8_t row0)
    {
        std::vector<uint8_t> m(64, 0xff);
        m[0] = row0;
        return m;
    }
};

// ---- Tests ----------------------------------------------------------------------

TEST_F(EventTest, RecordedInputPlaysBackAtItsClocks)
{
    start_recording();
    run_until(1500);
    event_record(EVENT_KEYBOARD_MATRIX, matrix(0xfe).data(), 64);
    event_record(EVENT_JOYSTICK_DELAY, "\x01\x00\x00\x00", 4); // netplay only: not stored
    event_record(EVENT_TIMESTAMP, nullptr, 0);                 // built by the reader only
    event_record(17, "x", 1);
    run_until(2500);
    const uint8_t joy[3] = { 2, 0, 0x10 };
    event_record(EVENT_JOYSTICK_VALUE, joy, 3);
    run_until(3700);
    event_record(EVENT_KEYBOARD_MATRIX, matrix(0xfd).data(), 64);
    stop_recording_at(4000);

    // The module: initial event, the three inputs, the end event and the empty end node.
    std::vector<record_t> recs = event_records(end_snapshot());
    ASSERT_EQ(recs.size(), 6u);
    const char initial[] = "\0start.ksf\0" "1.22-472";
    EXPECT_EQ(recs[0].type, (uint32_t)EVENT_INITIAL);
    EXPECT_EQ(recs[0].clock, 1000u);
    EXPECT_EQ(recs[0].data, std::vector<uint8_t>(initial, initial + sizeof initial));
    EXPECT_EQ(recs[1].type, 1u);
    EXPECT_EQ(recs[1].clock, 1500u);
    EXPECT_EQ(recs[1].data, matrix(0xfe));
    EXPECT_EQ(recs[2].type, 3u);
    EXPECT_EQ(recs[2].clock, 2500u);
    EXPECT_EQ(recs[3].clock, 3700u);
    EXPECT_EQ(recs[4].type, 0u);
    EXPECT_EQ(recs[4].clock, 4000u);
    EXPECT_TRUE(recs[4].data.empty());
    EXPECT_EQ(recs[5].type, 0u);

    // Playback restores the start state (clock 1000) and plays each input at its clock.
    maincpu_clk = 9999;
    start_playback();
    EXPECT_EQ(maincpu_clk, 1000u);
    // Nothing new may start while playing.
    EXPECT_EQ(event_record_start(), -1);
    EXPECT_EQ(event_playback_start(), -1);
    EXPECT_EQ(event_record_reset_milestone(), -1);
    EXPECT_EQ(event_record_set_milestone(), -1);

    run_until(5000);
    ASSERT_EQ(played.size(), 3u);
    EXPECT_EQ(played[0].what, "keyboard");
    EXPECT_EQ(played[0].clock, 1500u);
    EXPECT_EQ((uint8_t)played[0].data[0], 0xfe);
    EXPECT_EQ(played[1].what, "joystick");
    EXPECT_EQ(played[1].clock, 2500u);
    EXPECT_EQ(played[1].data, std::string((const char *)joy, 3));
    EXPECT_EQ(played[2].clock, 3700u);
    EXPECT_EQ((uint8_t)played[2].data[0], 0xfd);
    EXPECT_EQ(event_playback_active(), 0); // the end event stopped it
}

TEST_F(EventTest, PlaybackStopsOnRequestAndRefusesTwice)
{
    EXPECT_EQ(event_playback_stop(), -1);
    EXPECT_EQ(event_record_stop(), -1);
    start_recording();
    EXPECT_EQ(event_record_start(), -1); // already recording
    EXPECT_EQ(event_playback_start(), -1);
    run_until(1200);
    event_record(EVENT_KEYBOARD_MATRIX, matrix(0x7f).data(), 64);
    stop_recording_at(1300);

    start_playback();
    EXPECT_EQ(event_playback_stop(), 0);
    EXPECT_EQ(event_playback_active(), 0);
    run_until(2000);
    EXPECT_TRUE(played.empty());
}

TEST_F(EventTest, ReadingTheModuleRefusesShortAndForeignData)
{
    start_recording();
    run_until(1100);
    event_record(EVENT_KEYBOARD_MATRIX, matrix(0x00).data(), 64);
    stop_recording_at(1200);
    std::vector<uint8_t> good = read_file(end_snapshot());

    // The module as read back writes the same records again.
    uint8_t major, minor;
    snapshot_t *s = snapshot_open(end_snapshot().c_str(), &major, &minor, "C64DTV");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(event_snapshot_read_module(s, 1), 0);
    snapshot_close(s);
    std::string copy = (dir / "copy.ksf").string();
    s = snapshot_create(copy.c_str(), 1, 0, "C64DTV");
    ASSERT_EQ(event_snapshot_write_module(s, 1), 0);
    snapshot_close(s);
    EXPECT_EQ(read_file(copy), good);

    // Event mode 0 writes and reads nothing.
    s = snapshot_create(copy.c_str(), 1, 0, "C64DTV");
    ASSERT_EQ(event_snapshot_write_module(s, 0), 0);
    snapshot_close(s);
    EXPECT_EQ(read_file(copy).size(), 37u);

    struct {
        const char *what;
        size_t cut;        // bytes taken off the module's end (size field adjusted)
        uint8_t major;     // module major version
        uint32_t big_size; // a record size field set to this (0: unchanged)
    } cases[] = {
        { "end event missing", 24, 0, 0 },
        { "record cut inside its data", 24 + 12 + 10, 0, 0 },
        { "newer major version", 0, 1, 0 },
        { "record size beyond the module", 0, 0, 0xfffffff0u },
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> bad = good;
        size_t mod = 37;
        uint32_t size = util_le_buf_to_u32(&bad[mod + 18]) - (uint32_t)c.cut;
        bad.resize(bad.size() - c.cut);
        util_u32_to_le_buf(&bad[mod + 18], size);
        bad[mod + 16] = c.major;
        if (c.big_size) {
            size_t second = mod + 22 + 12 + util_le_buf_to_u32(&bad[mod + 22 + 8]);
            memcpy(&bad[second + 8], &c.big_size, 4);
        }
        std::ofstream(copy, std::ios::binary).write((const char *)bad.data(), (long)bad.size());
        s = snapshot_open(copy.c_str(), &major, &minor, "C64DTV");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(event_snapshot_read_module(s, 1), -1) << c.what;
        snapshot_close(s);
    }

    // The refused reads left the list as it was.
    s = snapshot_create(copy.c_str(), 1, 0, "C64DTV");
    ASSERT_EQ(event_snapshot_write_module(s, 1), 0);
    snapshot_close(s);
    EXPECT_EQ(read_file(copy), good);

    // A snapshot without the module is fine for the reader.
    s = snapshot_create(copy.c_str(), 1, 0, "C64DTV");
    snapshot_close(s);
    s = snapshot_open(copy.c_str(), &major, &minor, "C64DTV");
    EXPECT_EQ(event_snapshot_read_module(s, 1), 0);
    snapshot_close(s);
}

TEST_F(EventTest, ResetModeStartsWithAHardResetAndTheVersion)
{
    ASSERT_EQ(resources_set_int("EventStartMode", 2), 0);
    start_recording();
    EXPECT_TRUE(hard_reset_seen());
    run_until(1600);
    event_record(EVENT_KEYBOARD_MATRIX, matrix(0xef).data(), 64);
    stop_recording_at(1700);
    EXPECT_EQ(fs::exists(dir / "start.ksf"), false); // no start snapshot in this mode

    std::vector<record_t> recs = event_records(end_snapshot());
    ASSERT_GE(recs.size(), 2u);
    const char initial[] = "\x02" "1.22-472";
    EXPECT_EQ(recs[0].type, (uint32_t)EVENT_INITIAL);
    EXPECT_EQ(recs[0].data, std::vector<uint8_t>(initial, initial + sizeof initial));

    maincpu_clk = 1000;
    start_playback();
    EXPECT_TRUE(hard_reset_seen());
    // Nothing plays until the reset has happened.
    run_until(1650);
    EXPECT_TRUE(played.empty());
    maincpu_clk = 1000;
    event_reset_ack();
    run_until(2000);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].clock, 1600u);
}

TEST_F(EventTest, RecordingAcrossAClockOverflowPlaysAtTheSameMoments)
{
    const uint32_t amount = clk_guard_overflow_amount(maincpu_clk_guard);
    maincpu_clk = guard_limit - 2000;
    start_recording();
    run_until(guard_limit - 1000);
    event_record(EVENT_KEYBOARD_MATRIX, matrix(1).data(), 64);
    run_until(guard_limit);
    ASSERT_EQ(clk_guard_prevent_overflow(maincpu_clk_guard), amount);
    const uint32_t after = guard_limit - amount;
    run_until(after + 500);
    event_record(EVENT_KEYBOARD_MATRIX, matrix(2).data(), 64);
    stop_recording_at(after + 1000);

    std::vector<record_t> recs = event_records(end_snapshot());
    bool overflow_seen = false;
    for (const record_t &r : recs) {
        overflow_seen |= (r.type == EVENT_OVERFLOW && r.clock == after);
    }
    EXPECT_TRUE(overflow_seen);

    start_playback();
    EXPECT_EQ(maincpu_clk, guard_limit - 2000);
    run_until(guard_limit);
    ASSERT_EQ(clk_guard_prevent_overflow(maincpu_clk_guard), amount);
    run_until(after + 2000);
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[0].clock, guard_limit - 1000);
    EXPECT_EQ(played[1].clock, after + 500);
    EXPECT_EQ(event_playback_active(), 0);
}

TEST_F(EventTest, AnImageIsEmbeddedOnlyTheFirstTime)
{
    std::string image = (dir / "disk.d64").string();
    std::ofstream(image, std::ios::binary) << "IMAGEDATA";
    std::string missing = (dir / "gone.d64").string();

    start_recording();
    run_until(1100);
    event_record_attach_image(8, image.c_str(), 1);
    run_until(1200);
    event_record_attach_image(8, image.c_str(), 0);
    run_until(1300);
    event_record_attach_image(9, missing.c_str(), 0);
    stop_recording_at(1400);

    std::vector<record_t> recs = event_records(end_snapshot());
    std::vector<record_t> attach;
    for (const record_t &r : recs) {
        if (r.type == EVENT_ATTACHIMAGE) {
            attach.push_back(r);
        }
    }
    ASSERT_EQ(attach.size(), 3u);
    EXPECT_EQ(attach[0].data.size(), 2 + image.size() + 1 + 9);
    EXPECT_EQ(attach[0].data[1], 1); // read-only flag
    EXPECT_EQ(std::string(attach[0].data.end() - 9, attach[0].data.end()), "IMAGEDATA");
    EXPECT_EQ(attach[1].data.size(), 2 + image.size() + 1);
    EXPECT_EQ(attach[2].data.size(), 2 + missing.size() + 1);

    // Playback attaches a temporary copy of the embedded bytes, twice; the missing image
    // cannot be mapped and is dropped.
    fs::remove(image);
    start_playback();
    run_until(2000);
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[0].what.rfind("attach8:", 0), 0u);
    EXPECT_EQ(played[0].data, "IMAGEDATA");
    EXPECT_EQ(played[1].what, played[0].what);
    EXPECT_EQ(played[1].clock, 1200u);

    // An attach record whose path does not end inside its payload is refused; nothing is
    // read past the payload.
    event_playback_stop();
    std::vector<uint8_t> raw = read_file(end_snapshot());
    const std::string needle = std::string("\x08\x00", 2) + image + std::string(1, '\0');
    auto at = std::search(raw.begin(), raw.end(), needle.begin(), needle.end());
    ASSERT_NE(at, raw.end());
    *(at + (long)needle.size() - 1) = 'x';
    std::ofstream(end_snapshot(), std::ios::binary).write((const char *)raw.data(), (long)raw.size());
    played.clear();
    start_playback();
    run_until(2000);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].clock, 1100u);
}

TEST_F(EventTest, TheTapeUnitAndTheDatasetteAreRecordedAndPlayedBack)
{
    // The machine's players for its tape port.
    machine_tape_register_event_players();
    tap_writer w;
    w.cbm_program("RECORDED", 0x0801, { 1, 2, 3 });
    const std::string tap = (dir / "rec.tap").string();
    w.write(tap);
    const int applied = datasette_commands_applied();

    start_recording();
    run_until(1100);
    ASSERT_EQ(tape_image_attach(1, tap.c_str()), 0);
    run_until(1200);
    datasette_control(DATASETTE_CONTROL_START);
    EXPECT_EQ(datasette_commands_applied(), applied + 1);
    run_until(1300);
    ASSERT_EQ(tape_image_detach(1), 0);
    EXPECT_EQ(tape_image_detach(1), 0);  // nothing attached: nothing recorded
    stop_recording_at(1400);

    std::vector<record_t> tape;
    for (const record_t &r : event_records(end_snapshot())) {
        if (r.type == EVENT_ATTACHIMAGE || r.type == EVENT_DATASETTE || r.type == EVENT_DETACHTAPE) {
            tape.push_back(r);
        }
    }
    ASSERT_EQ(tape.size(), 3u);
    EXPECT_EQ(tape[0].type, (uint32_t)EVENT_ATTACHIMAGE);
    EXPECT_EQ(tape[0].clock, 1100u);
    const std::vector<uint8_t> image = read_file(tap);
    ASSERT_EQ(tape[0].data.size(), 2 + tap.size() + 1 + image.size());
    EXPECT_EQ(tape[0].data[0], 1);  // unit
    EXPECT_EQ(tape[0].data[1], 0);  // opened read-write
    EXPECT_TRUE(std::equal(image.begin(), image.end(), tape[0].data.end() - (long)image.size()));
    EXPECT_EQ(tape[1].type, (uint32_t)EVENT_DATASETTE);
    EXPECT_EQ(tape[1].clock, 1200u);
    EXPECT_EQ(tape[1].data, (std::vector<uint8_t>{ DATASETTE_CONTROL_START, 0, 0, 0 }));
    EXPECT_EQ(tape[2].type, (uint32_t)EVENT_DETACHTAPE);
    EXPECT_EQ(tape[2].clock, 1300u);
    EXPECT_EQ(tape[2].data, (std::vector<uint8_t>{ 1, 0 }));

    // Playback attaches the embedded copy, applies the command and detaches at the
    // recorded clocks; the user's own tape input is refused meanwhile.
    fs::remove(tap);
    start_playback();
    run_until(1150);
    const tape_image_t *played_tape = tape_image_attached();
    ASSERT_NE(played_tape, nullptr);
    const std::string copy = played_tape->name;
    EXPECT_NE(copy, tap);
    EXPECT_EQ(tape_image_attach(1, tap.c_str()), -1);
    EXPECT_EQ(tape_image_detach(1), -1);
    datasette_control(DATASETTE_CONTROL_STOP);
    EXPECT_EQ(tape_image_attached(), played_tape);
    EXPECT_EQ(datasette_commands_applied(), applied + 1);
    run_until(1250);
    EXPECT_EQ(datasette_commands_applied(), applied + 2);
    run_until(1350);
    EXPECT_EQ(tape_image_attached(), nullptr);
    tape_shutdown();
    event_register_player(EVENT_DATASETTE, nullptr);
    event_register_image_player(EVENT_IMAGE_TAPE, nullptr);
}

TEST_F(EventTest, SettingsAndRefusedRequests)
{
    const char *value = nullptr;
    struct {
        const char *set;
        const char *expect;
    } dirs[] = { { "dir", "dir/" }, { "dir/", "dir/" }, { "", "/" } };
    for (const auto &d : dirs) {
        ASSERT_EQ(resources_set_string("EventSnapshotDir", d.set), 0);
        ASSERT_EQ(resources_get_string("EventSnapshotDir", &value), 0);
        EXPECT_STREQ(value, d.expect);
    }
    ASSERT_EQ(resources_set_string("EventSnapshotDir", dir.c_str()), 0);
    resource_value_t factory = nullptr;
    ASSERT_EQ(resources_get_default_value("EventSnapshotDir", &factory), 0);
    EXPECT_STREQ((const char *)factory, "./");
    EXPECT_NE(resources_set_int("EventStartMode", 4), 0);
    EXPECT_NE(resources_set_int("EventStartMode", -1), 0);
    int mode = -1;
    ASSERT_EQ(resources_get_int("EventStartMode", &mode), 0);
    EXPECT_EQ(mode, 0);

    // Mode 3 cuts a running playback; without one it is refused.
    ASSERT_EQ(resources_set_int("EventStartMode", 3), 0);
    EXPECT_EQ(event_record_start(), -1);
    EXPECT_EQ(event_record_active(), 0);

    // A start snapshot that cannot be written leaves recording off.
    ASSERT_EQ(resources_set_int("EventStartMode", 0), 0);
    machine_write_result = -1;
    ASSERT_EQ(event_record_start(), 0);
    run_trap();
    EXPECT_EQ(event_record_active(), 0);
}

TEST_F(EventTest, StoppingEndsTheListWithNothingBehindItsEndEvent)
{
    // An event that comes after the stop request (before the trap runs) is not put
    // behind the end event, where it would be stored but never played.
    start_recording();
    run_until(1500);
    event_record(EVENT_KEYBOARD_MATRIX, matrix(0x01).data(), 64);
    run_until(1600);
    ASSERT_EQ(event_record_stop(), 0);
    EXPECT_EQ(event_record_active(), 0);
    event_record(EVENT_KEYBOARD_MATRIX, matrix(0x02).data(), 64);
    run_trap();
    std::vector<record_t> recs = event_records(end_snapshot());
    ASSERT_FALSE(recs.empty());
    EXPECT_EQ(recs.back().type, (uint32_t)EVENT_LIST_END);
    int keys = 0;
    for (const record_t &r : recs) {
        keys += r.type == EVENT_KEYBOARD_MATRIX;
    }
    EXPECT_EQ(keys, 1);
}

// The end snapshot cannot be written (its folder is not writable): the recording goes on
// and the box says so; once the folder can be written, stopping again writes the end
// snapshot, and the events from before and after the failure all play back.
TEST_F(EventTest, AFailedEndSnapshotKeepsTheRecordingUntilTheNextStop)
{
    // A plain file where the end snapshot's folder belongs: nothing can be written into
    // it, whoever runs the test.
    const fs::path out = dir / "out";
    { std::ofstream blocker(out); }
    ASSERT_EQ(resources_set_string("EventEndSnapshot", "out/end.ksf"), 0);
    headless_box_set_quiet(1);
    headless_box_reset();

    start_recording();
    run_until(1500);
    event_record(EVENT_KEYBOARD_MATRIX, matrix(0xfe).data(), 64);
    run_until(2000);
    ASSERT_EQ(event_record_stop(), 0);
    run_trap();
    EXPECT_EQ(event_record_active(), 1) << "the recording was given up";
    ASSERT_EQ(headless_boxes().size(), 1u);
    const std::string text = headless_boxes()[0].text;
    EXPECT_EQ(text.rfind("Could not create end snapshot file " + (out / "end.ksf").string() + ".", 0), 0u) << text;
    EXPECT_NE(text.find("Recording goes on"), std::string::npos) << text;
    // The elapsed-time display keeps ticking.
    EXPECT_NE(alarm_context_next_pending_clk(maincpu_alarm_context), CLOCK_MAX);
    headless_box_set_quiet(0);

    run_until(2500);
    event_record(EVENT_KEYBOARD_MATRIX, matrix(0xfd).data(), 64);
    fs::remove(out);
    fs::create_directory(out);
    stop_recording_at(3000);
    EXPECT_EQ(headless_boxes().size(), 1u);

    // One end event, at the second stop, with both keys before it.
    std::vector<record_t> recs = event_records((out / "end.ksf").string());
    std::vector<uint32_t> key_clocks;
    int ends = 0;
    for (size_t i = 0; i + 1 < recs.size(); i++) {
        if (recs[i].type == EVENT_KEYBOARD_MATRIX) {
            key_clocks.push_back(recs[i].clock);
        }
        ends += recs[i].type == EVENT_LIST_END;
    }
    EXPECT_EQ(key_clocks, (std::vector<uint32_t>{ 1500, 2500 }));
    EXPECT_EQ(ends, 1);

    maincpu_clk = 9999;
    start_playback();
    run_until(5000);
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[0].clock, 1500u);
    EXPECT_EQ((uint8_t)played[0].data[0], 0xfe);
    EXPECT_EQ(played[1].clock, 2500u);
    EXPECT_EQ((uint8_t)played[1].data[0], 0xfd);
    EXPECT_EQ(event_playback_active(), 0);
}

TEST_F(EventTest, RecordingFromARunningPlaybackCutsTheRestOfIt)
{
    start_recording();
    run_until(1500);
    event_record(EVENT_KEYBOARD_MATRIX, matrix(0x01).data(), 64);
    run_until(3700);
    event_record(EVENT_KEYBOARD_MATRIX, matrix(0x02).data(), 64);
    stop_recording_at(4000);

    start_playback();
    run_until(2000);
    ASSERT_EQ(played.size(), 1u);
    ASSERT_EQ(resources_set_int("EventStartMode", 3), 0);
    ASSERT_EQ(event_record_start(), 0);
    EXPECT_EQ(event_playback_active(), 0);
    run_trap();
    ASSERT_EQ(event_record_active(), 1);
    run_until(2500);
    event_record(EVENT_KEYBOARD_MATRIX, matrix(0x03).data(), 64);
    stop_recording_at(2600);

    std::vector<uint32_t> keys;
    std::vector<record_t> recs = event_records(end_snapshot());
    for (const record_t &r : recs) {
        if (r.type == EVENT_KEYBOARD_MATRIX) {
            keys.push_back(r.clock);
        }
    }
    EXPECT_EQ(keys, (std::vector<uint32_t>{ 1500, 2500 }));
    ASSERT_FALSE(recs.empty());
    const char initial[] = "\0start.ksf\0" "1.22-472";
    EXPECT_EQ(recs[0].data, std::vector<uint8_t>(initial, initial + sizeof initial));
}

TEST_F(EventTest, ListAppendStoresOnlyRecordableEvents)
{
    event_list_state_t list;
    event_list_init(&list);
    maincpu_clk = 777;
    event_list_append(&list, EVENT_JOYSTICK_DELAY, "\x05\x00\x00\x00", 4);
    event_list_append(&list, EVENT_TIMESTAMP, nullptr, 0);
    event_list_append(&list, 17, "x", 1);
    EXPECT_EQ(list.head, list.current);

    event_list_append(&list, EVENT_KEYBOARD_CLEAR, "junk", 4);
    event_list_append(&list, EVENT_RESOURCE, "Speed\0\x64\0\0\0", 10);
    ASSERT_NE(list.head->next, nullptr);
    EXPECT_EQ(list.head->type, (uint32_t)EVENT_KEYBOARD_CLEAR);
    EXPECT_EQ(list.head->size, 0u);
    EXPECT_EQ(list.head->data, nullptr);
    EXPECT_EQ(list.head->clock, 777u);
    event_list_t *res = list.head->next;
    EXPECT_EQ(res->type, (uint32_t)EVENT_RESOURCE);
    EXPECT_EQ(res->size, 10u);
    EXPECT_EQ(memcmp(res->data, "Speed\0\x64", 7), 0);
    EXPECT_EQ(list.current, res->next);
    EXPECT_EQ(list.current->type, 0u);
    EXPECT_EQ(list.current->next, nullptr);
    event_list_clear(&list);
    EXPECT_EQ(list.head, nullptr);
}

TEST_F(EventTest, RegisteredPlayersGetTheirTypesAndTheLayerKeepsItsOwn)
{
    // A datasette player for the netplay lists only: a full event reaches it, a short one is
    // skipped, and in a recording's playback (no player there) the type is unknown.
    static std::vector<std::string> seen;
    seen.clear();
    const event_player_t netplay_only = {
        .min_size = 4,
        .playback = nullptr,
        .netplay = [](uint32_t offset, void *data) {
            seen.push_back(std::to_string(offset) + ":" + std::string(static_cast<const char *>(data), 4));
        },
    };
    ASSERT_EQ(event_register_player(EVENT_DATASETTE, &netplay_only), 0);
    event_list_state_t list;
    event_list_init(&list);
    event_list_append(&list, EVENT_DATASETTE, "tape", 4);
    event_list_append(&list, EVENT_DATASETTE, "ta", 2);
    event_list_append(&list, EVENT_LIST_END, nullptr, 0);
    event_playback_list(list.head);
    event_list_clear(&list);
    EXPECT_EQ(seen, (std::vector<std::string>{ "0:tape" }));

    sys_debug_hook_t old_hook = sys_set_debug_hook(log_capture);
    log_lines.clear();
    start_recording();
    event_record(EVENT_DATASETTE, "tape", 4);
    stop_recording_at(maincpu_clk + 100);
    start_playback();
    run_until(maincpu_clk + 200);
    sys_set_debug_hook(old_hook);
    EXPECT_TRUE(logged("Unknow event type 4.")) << "no player for the recording's playback";
    EXPECT_EQ(seen.size(), 1u);
    event_register_player(EVENT_DATASETTE, nullptr);

    // The types the event layer plays itself cannot be taken over.
    const unsigned int own[] = { EVENT_LIST_END, EVENT_INITIAL, EVENT_DETACHDISK, EVENT_TIMESTAMP,
                                 EVENT_ATTACHIMAGE, EVENT_OVERFLOW, EVENT_SYNC_TEST, EVENT_RESOURCE, 17 };
    for (unsigned int type : own) {
        EXPECT_EQ(event_register_player(type, &netplay_only), -1) << type;
    }
}

} // namespace
