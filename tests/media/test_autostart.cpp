// Autostart's state machine against a machine of the test: a flat memory holding the screen
// and the KERNAL's cursor variables, a clock the test moves, a keyboard buffer that keeps
// what is typed, and a reset and bus callbacks it records. The screen check and its
// not-yet answers, the reset rules, the load through the virtual devices and through the
// true drive, snapshots, the recognisers, and the user's settings after every way an
// autostart can end.
#include <cstring>
#include <string>

#include "drive/drive.h"
#include "framework/lib.h"
#include "framework/resources.h"
#include "framework/snapshot.h"
#include "framework/traps.h"
#include "media/autostart.h"
#include "media/fsdevice/fsdevice.h"
#include "system/sys.h"
#include "support/logcapture.h"
#include "support/tempdir.h"
#include "autostart_fixture.h"

using namespace vdrive_test;
using namespace autostart_test;

namespace {

constexpr uint32_t min_cycles = 2955744;
constexpr uint32_t frame_cycles = 19656;
constexpr uint16_t screen = 0x0400;

// The machine of the test.
uint8_t ram[0x10000];
uint32_t clk;
std::string typed;
int powerups;
int resets_requested;
bool refuse_reset;
interrupt_trap_func_t pending_trap;
void (*attention)(void);
void (*eof)(void);
std::string snapshot_read;
int snapshot_result;
std::string handed_over;

const autostart_machine_hooks_t hooks = {
    .clk = &clk,
    .mem_read = [](uint16_t a) { return ram[a]; },
    .kbdbuf_feed = [](const char *text) { typed += text; return 0; },
    .kbdbuf_is_empty = [] { return ram[0xc6] == 0 ? 1 : 0; },
    .mem_powerup = [] { powerups++; },
    .trigger_soft_reset = [] {
        if (refuse_reset) {
            return -1;
        }
        resets_requested++;
        return 0;
    },
    .trigger_trap = [](interrupt_trap_func_t f, void *) { pending_trap = f; },
    .read_snapshot = [](const char *name) { snapshot_read = name; return snapshot_result; },
    .bus_attention_callback_set = [](void (*f)(void)) { attention = f; },
    .bus_eof_callback_set = [](void (*f)(void)) { eof = f; },
    .drive_set_disk_memory = [](const uint8_t *id, unsigned int t, unsigned int s) {
        handed_over += "id " + std::string(reinterpret_cast<const char *>(id), 2) + " " + std::to_string(t) + "/" +
                       std::to_string(s) + ";";
    },
    .drive_set_last_read = [](unsigned int t, unsigned int s, const uint8_t *) {
        handed_over += "sector " + std::to_string(t) + "/" + std::to_string(s) + ";";
    },
};

uint8_t screen_code(char c)
{
    return static_cast<uint8_t>(c) & 0x3f;
}

// The KERNAL idle below a line: the text on screen row `row`, the cursor at the start of
// the next row, nothing in the keyboard queue, the cursor not blinking.
void kernal_idle_below(const std::string &text, unsigned int row = 5)
{
    std::memset(ram + screen, 0x20, 1000);
    for (size_t i = 0; i < text.size(); i++) {
        ram[screen + row * 40 + i] = screen_code(text[i]);
    }
    const unsigned int cursor_line = screen + (row + 1) * 40;
    ram[0xd1] = cursor_line & 0xff;
    ram[0xd2] = static_cast<uint8_t>(cursor_line >> 8);
    ram[0xd3] = 0;
    ram[0xd5] = 39;
    ram[0xcc] = 0;
    ram[0xc6] = 0;
}

// The machine's reset, as the CPU performs it.
void machine_reset(void)
{
    clk = 6;
    autostart_reset();
}

void frames(int n)
{
    for (int i = 0; i < n; i++) {
        clk += frame_cycles;
        autostart_advance();
    }
}

// Past the wait after the reset.
void to_ready(void)
{
    while (clk < min_cycles) {
        frames(1);
    }
    frames(1);
}

int setting(const char *name)
{
    int v = -1;
    resources_get_int(name, &v);
    return v;
}

class Autostart : public ::testing::Test {
protected:
    temp_dir scratch;
    fs::path disk;

    static void SetUpTestSuite()
    {
        static bool registered = false;
        if (!registered) {
            registered = true;
            resources_init("C64DTV");
            ASSERT_EQ(traps_resources_init(), 0);
            ASSERT_EQ(drive_resources_init(), 0);
            ASSERT_EQ(fsdevice_resources_init(), 0);
            ASSERT_EQ(file_system_resources_init(), 0);
            ASSERT_EQ(resources_set_defaults(), 0);
        }
        disk_image_init();
        vdrive_init();
        serial_device_table_init();
        serial_realdevice_init();
    }

    void SetUp() override
    {
        file_system_init();
        log_lines.clear();
        sys_set_debug_hook(log_capture);
        autostart_set_machine_hooks(&hooks);
        ASSERT_EQ(autostart_init(min_cycles, 1, 0xcc, 0xd1, 0xd3, 0xd5), 0);
        std::memset(ram, 0, sizeof ram);
        // Whatever state the last case left.
        machine_reset();
        machine_reset();
        clk = min_cycles * 4;
        typed.clear();
        powerups = resets_requested = 0;
        refuse_reset = false;
        pending_trap = nullptr;
        attention = eof = nullptr;
        snapshot_read.clear();
        snapshot_result = 0;
        handed_over.clear();
        ASSERT_EQ(resources_set_int("VirtualDevices", 1), 0);
        ASSERT_EQ(resources_set_int("DriveTrueEmulation", 1), 0);
        disk = scratch / "game.d64";
        format_image(disk, DISK_IMAGE_TYPE_D64);
        log_lines.clear();
    }

    void TearDown() override
    {
        sys_set_debug_hook(nullptr);
        autostart_set_machine_hooks(nullptr);
        file_system_detach_all();
        file_system_shutdown();
    }

    // A disk image armed and the machine reset for it.
    void armed(const char *name = nullptr, unsigned int mode = AUTOSTART_MODE_RUN)
    {
        ASSERT_EQ(autostart_autodetect(disk.c_str(), name, 0, mode), 0);
        ASSERT_EQ(autostart_get_state(), autostart_wait_ready_load);
        machine_reset();
    }
};

// The screen check looks at the line above the cursor only once the KERNAL waits at the
// start of a line with no keys pending and no cursor blinking: until then, and while the
// text is not (wholly) printed, it waits; other text there ends the autostart.
TEST_F(Autostart, ScreenCheck)
{
    const struct {
        const char *name;
        void (*screen)(void);
        autostart_state_t state;
        bool typed_load;
    } cases[] = {
        { "ready", [] { kernal_idle_below("READY."); }, autostart_wait_load_start, true },
        { "cursor not in column 0", [] { kernal_idle_below("READY."); ram[0xd3] = 7; }, autostart_wait_ready_load, false },
        { "cursor blinking", [] { kernal_idle_below("READY."); ram[0xcc] = 1; }, autostart_wait_ready_load, false },
        { "keys pending", [] { kernal_idle_below("READY."); ram[0xc6] = 2; }, autostart_wait_ready_load, false },
        { "nothing printed yet", [] { kernal_idle_below(""); }, autostart_wait_ready_load, false },
        { "half printed", [] { kernal_idle_below("REA"); }, autostart_wait_ready_load, false },
        { "other text", [] { kernal_idle_below("?SYNTAX  ERROR"); }, autostart_failed, false },
    };
    for (const auto &c : cases) {
        armed();
        typed.clear();
        log_lines.clear();
        c.screen();
        to_ready();
        frames(3);
        EXPECT_EQ(autostart_get_state(), c.state) << c.name;
        EXPECT_EQ(typed == "LOAD\"*\",8,1\r", c.typed_load) << c.name << ": " << typed;
        EXPECT_EQ(logged("Turned off."), c.state == autostart_failed) << c.name;
        machine_reset();
    }

    // The width may be given directly, and the line above the cursor wraps round the
    // address space.
    autostart_set_parameters(min_cycles, 1, 0xcc, 0xd1, 0xd3, -40);
    armed();
    kernal_idle_below("");
    ram[0xd5] = 0;  // not read any more
    const char *text = "READY.";
    for (unsigned int i = 0; i < 6; i++) {
        ram[(0x10000 - 20 + i) & 0xffff] = screen_code(text[i]);
    }
    ram[0xd1] = 20;
    ram[0xd2] = 0;
    to_ready();
    EXPECT_EQ(autostart_get_state(), autostart_wait_load_start);
    autostart_set_parameters(min_cycles, 1, 0xcc, 0xd1, 0xd3, 0xd5);
}

// Other text than "READY." ends the autostart, and the true-drive setting is the user's
// again with its message.
TEST_F(Autostart, OtherTextStopsTheAutostart)
{
    for (int user_value : { 0, 1 }) {
        ASSERT_EQ(resources_set_int("DriveTrueEmulation", user_value), 0);
        armed();
        kernal_idle_below("NOT READY");
        to_ready();
        EXPECT_EQ(autostart_get_state(), autostart_failed);
        EXPECT_TRUE(logged("Turned off."));
        EXPECT_TRUE(logged(user_value ? "Now turning true drive emulation on." : "Now turning true drive emulation off."));
        EXPECT_EQ(setting("DriveTrueEmulation"), user_value);
        machine_reset();
        log_lines.clear();
    }
}

// The reset autostart asks for does not end it, nor do the frames before the minimum
// cycles; a second reset does, and leaves the user's true-drive setting as it was. A reset
// after the program has started turns autostart off as well.
TEST_F(Autostart, ResetRules)
{
    for (int user_value : { 1, 0 }) {
        ASSERT_EQ(resources_set_int("DriveTrueEmulation", user_value), 0);
        kernal_idle_below("READY.");
        resets_requested = powerups = 0;
        armed();
        EXPECT_EQ(resets_requested, 1);
        EXPECT_EQ(powerups, 1);
        EXPECT_TRUE(logged("Resetting the machine to autostart '*'"));
        frames(100);  // still below the minimum cycles
        EXPECT_TRUE(typed.empty());
        EXPECT_EQ(autostart_get_state(), autostart_wait_ready_load);
        machine_reset();
        EXPECT_EQ(autostart_get_state(), autostart_idle);
        EXPECT_TRUE(logged("Turned off."));
        EXPECT_EQ(setting("DriveTrueEmulation"), user_value) << "a reset while waiting";
        to_ready();
        EXPECT_TRUE(typed.empty());
        log_lines.clear();
    }

    ASSERT_EQ(resources_set_int("DriveTrueEmulation", 1), 0);
    armed();
    kernal_idle_below("READY.");
    to_ready();
    ASSERT_EQ(autostart_get_state(), autostart_wait_load_start);
    EXPECT_EQ(setting("DriveTrueEmulation"), 0);
    machine_reset();  // during the load
    EXPECT_EQ(autostart_get_state(), autostart_idle);
    EXPECT_EQ(setting("DriveTrueEmulation"), 1);
    EXPECT_EQ(attention, nullptr);
    EXPECT_EQ(eof, nullptr);

    armed();
    kernal_idle_below("READY.");
    to_ready();
    attention();
    eof();
    ASSERT_EQ(autostart_get_state(), autostart_done);
    log_lines.clear();
    machine_reset();
    EXPECT_EQ(autostart_get_state(), autostart_idle);
    EXPECT_TRUE(logged("Turned off."));
}

// A reset refused (as during event playback) leaves the machine and its memory as they are,
// and autostart goes on with the screen as it finds it.
TEST_F(Autostart, RefusedResetDoesNotWaitForever)
{
    refuse_reset = true;
    clk = min_cycles * 4;  // the machine has run for a while
    kernal_idle_below("READY.");
    ASSERT_EQ(autostart_autodetect(disk.c_str(), nullptr, 0, AUTOSTART_MODE_RUN), 0);
    EXPECT_EQ(powerups, 0);
    frames(1);
    EXPECT_EQ(typed, "LOAD\"*\",8,1\r");
    EXPECT_EQ(autostart_get_state(), autostart_wait_load_start);
    // And the next reset, not autostart's own, ends it.
    machine_reset();
    EXPECT_EQ(autostart_get_state(), autostart_idle);
}

// Through the virtual devices: LOAD with the name, "RUN:" once the load is on the bus, then
// the end of file hands the disk to the true drive and gives the user's setting back.
TEST_F(Autostart, LoadThroughTheVirtualDevices)
{
    armed("HELLO");
    kernal_idle_below("READY.");
    to_ready();
    EXPECT_TRUE(logged("Loading program 'HELLO'"));
    EXPECT_TRUE(logged("Turning true drive emulation off."));
    EXPECT_EQ(typed, "LOAD\"HELLO\",8,1\r");
    EXPECT_EQ(setting("DriveTrueEmulation"), 0);
    ASSERT_EQ(autostart_get_state(), autostart_wait_load_start);
    ASSERT_NE(attention, nullptr);
    EXPECT_EQ(eof, nullptr);

    attention();
    EXPECT_EQ(typed, "LOAD\"HELLO\",8,1\rRUN:\r");
    EXPECT_EQ(attention, nullptr);
    ASSERT_NE(eof, nullptr);
    log_lines.clear();
    eof();
    EXPECT_EQ(autostart_get_state(), autostart_done);
    EXPECT_TRUE(logged("Turning true drive emulation on."));
    EXPECT_TRUE(logged("Starting program."));
    EXPECT_EQ(setting("DriveTrueEmulation"), 1);
    EXPECT_EQ(eof, nullptr);
    EXPECT_EQ(handed_over.substr(0, 6), "id AB ") << handed_over;
    EXPECT_NE(handed_over.find(";sector "), std::string::npos) << handed_over;

    // Load only: no RUN; the user without true drive keeps it off.
    ASSERT_EQ(resources_set_int("DriveTrueEmulation", 0), 0);
    handed_over.clear();
    armed(nullptr, AUTOSTART_MODE_LOAD);
    kernal_idle_below("READY.");
    typed.clear();
    to_ready();
    attention();
    log_lines.clear();
    eof();
    EXPECT_EQ(typed, "LOAD\"*\",8,1\r");
    EXPECT_TRUE(logged("Program loaded."));
    EXPECT_FALSE(logged("Turning true drive emulation on."));
    EXPECT_EQ(setting("DriveTrueEmulation"), 0);
    EXPECT_EQ(handed_over, "");
}

// With the virtual devices off the true drive loads: LOAD and RUN are typed in the same
// frame, no bus callback is installed, and true drive emulation stays on for that load
// until a reset turns autostart off.
TEST_F(Autostart, LoadThroughTheTrueDrive)
{
    ASSERT_EQ(resources_set_int("VirtualDevices", 0), 0);
    ASSERT_EQ(resources_set_int("DriveTrueEmulation", 0), 0);
    armed();
    kernal_idle_below("READY.");
    to_ready();
    EXPECT_EQ(typed, "LOAD\"*\",8,1\rRUN\r");
    EXPECT_TRUE(logged("Turning true drive emulation on."));
    EXPECT_EQ(autostart_get_state(), autostart_done);
    EXPECT_EQ(attention, nullptr);
    EXPECT_EQ(eof, nullptr);
    EXPECT_EQ(setting("DriveTrueEmulation"), 1);
    machine_reset();
    EXPECT_EQ(setting("DriveTrueEmulation"), 0);
    EXPECT_EQ(setting("VirtualDevices"), 0);
}

// A snapshot waits for "READY." and is then read by a trap of the main CPU; one that cannot
// be read shows the error box.
TEST_F(Autostart, Snapshot)
{
    const fs::path snap = scratch / "state.ksf";
    snapshot_t *s = snapshot_create(snap.c_str(), 1, 0, "C64DTV");
    ASSERT_NE(s, nullptr);
    snapshot_close(s);
    ASSERT_EQ(autostart_autodetect(snap.c_str(), nullptr, 0, AUTOSTART_MODE_RUN), 0);
    EXPECT_TRUE(logged("recognized as snapshot image."));
    EXPECT_EQ(autostart_get_state(), autostart_wait_ready_snapshot);
    machine_reset();
    kernal_idle_below("READY.");
    to_ready();
    EXPECT_TRUE(logged("Restoring snapshot."));
    EXPECT_EQ(autostart_get_state(), autostart_done);
    ASSERT_NE(pending_trap, nullptr);
    pending_trap(0, nullptr);
    EXPECT_EQ(snapshot_read, snap.string());
    EXPECT_TRUE(typed.empty());

    snapshot_result = -1;
    pending_trap = nullptr;
    ASSERT_EQ(autostart_autodetect(snap.c_str(), nullptr, 0, AUTOSTART_MODE_RUN), 0);
    machine_reset();
    to_ready();
    ASSERT_NE(pending_trap, nullptr);
    log_lines.clear();
    pending_trap(0, nullptr);
    EXPECT_TRUE(logged("Cannot load snapshot file."));

    // A snapshot of another machine is none.
    s = snapshot_create(snap.c_str(), 1, 0, "C64");
    ASSERT_NE(s, nullptr);
    snapshot_close(s);
    EXPECT_EQ(autostart_snapshot(snap.c_str(), nullptr), -1);
    EXPECT_EQ(autostart_get_state(), autostart_failed);
}

// Names: a given one as it is, up to a shifted space; an empty one as none; the n-th file of
// the directory; a number past the last file fails the disk and detection goes on with the
// other kinds. A file of no kind fails with its message.
TEST_F(Autostart, Recognisers)
{
    write_prg(disk, "FIRST", sys_program("ONE"));
    write_prg(disk, "SECOND", sys_program("TWO"));

    const struct {
        const char *name;
        unsigned int number;
        const char *load;
    } cases[] = {
        { "HELLO\xa0WORLD", 0, "LOAD\"HELLO\",8,1\r" },
        { "", 0, "LOAD\"*\",8,1\r" },
        { nullptr, 2, "LOAD\"SECOND\",8,1\r" },
        { nullptr, 1, "LOAD\"FIRST\",8,1\r" },
        { "GIVEN", 2, "LOAD\"GIVEN\",8,1\r" },
        { "", 2, "LOAD\"SECOND\",8,1\r" },
    };
    for (const auto &c : cases) {
        typed.clear();
        ASSERT_EQ(autostart_autodetect(disk.c_str(), c.name, c.number, AUTOSTART_MODE_RUN), 0);
        EXPECT_TRUE(logged("recognized as disk image."));
        machine_reset();
        kernal_idle_below("READY.");
        to_ready();
        EXPECT_EQ(typed, c.load);
        machine_reset();
    }

    log_lines.clear();
    EXPECT_EQ(autostart_disk(disk.c_str(), nullptr, 3, AUTOSTART_MODE_RUN), -1);
    EXPECT_EQ(autostart_get_state(), autostart_failed);
    // A number past the last file: detection goes on and takes the image as a program file.
    log_lines.clear();
    EXPECT_EQ(autostart_autodetect(disk.c_str(), nullptr, 3, AUTOSTART_MODE_RUN), 0);
    EXPECT_TRUE(logged("recognized as program/p00 file."));
    machine_reset();
    machine_reset();
    const fs::path missing = scratch / "missing.prg";
    EXPECT_EQ(autostart_autodetect(missing.c_str(), nullptr, 0, AUTOSTART_MODE_RUN), -1);
    EXPECT_TRUE(logged("Autodetecting image type of `" + missing.string() + "'."));
    EXPECT_TRUE(logged("Cannot open `" + missing.string() + "'."));
    EXPECT_TRUE(logged("`" + missing.string() + "' is not a valid file."));
    EXPECT_EQ(autostart_get_state(), autostart_failed);
    EXPECT_EQ(autostart_autodetect(nullptr, nullptr, 0, AUTOSTART_MODE_RUN), -1);

    // Disabled: nothing is armed.
    autostart_set_parameters(0, 1, 0xcc, 0xd1, 0xd3, 0xd5);
    log_lines.clear();
    EXPECT_EQ(autostart_autodetect(disk.c_str(), nullptr, 0, AUTOSTART_MODE_RUN), -1);
    EXPECT_TRUE(logged("Autostart is not available on this setup."));
    EXPECT_EQ(resets_requested, static_cast<int>(std::size(cases)) + 1);
}

std::string string_setting(const char *name)
{
    const char *v = nullptr;
    resources_get_string(name, &v);
    return v != nullptr ? v : "";
}

// A program file loads through the file-system device of unit 8 in its folder, by its
// CBM name (a P00 file's from its header); the bus settings it needs are the user's again
// the frame after its last byte, DriveTrueEmulation at once.
TEST_F(Autostart, ProgramFile)
{
    const fs::path folder = scratch.make("programs");
    write_file(folder / "hello.prg", sys_program("HI"));
    std::vector<uint8_t> p00 = bytes_of(std::string("C64File") + '\0' + "HELLO WORLD");
    p00.resize(26, 0);
    const std::vector<uint8_t> body = sys_program("P00");
    p00.insert(p00.end(), body.begin(), body.end());
    write_file(folder / "hellowor.p00", p00);

    const struct {
        std::string file;
        const char *load;
    } cases[] = {
        { (folder / "hello.prg").string(), "LOAD\"HELLO.PRG\",8,1\r" },
        { (folder / "hellowor.p00").string(), "LOAD\"HELLO WORLD\",8,1\r" },
    };
    for (const auto &c : cases) {
        ASSERT_EQ(resources_set_int("VirtualDevices", 0), 0);
        ASSERT_EQ(resources_set_int("DriveTrueEmulation", 1), 0);
        ASSERT_EQ(resources_set_int("FSDevice8ConvertP00", 0), 0);
        ASSERT_EQ(resources_set_string("FSDevice8Dir", "/the/users/folder"), 0);
        ASSERT_EQ(file_system_attach_disk(8, disk.c_str()), 0);
        log_lines.clear();
        typed.clear();

        ASSERT_EQ(autostart_autodetect(c.file.c_str(), nullptr, 0, AUTOSTART_MODE_RUN), 0);
        EXPECT_TRUE(logged("recognized as program/p00 file.")) << c.file;
        EXPECT_TRUE(logged("Preparing to load PRG file `" + c.file + "'."));
        EXPECT_EQ(string_setting("FSDevice8Dir"), folder.string());
        EXPECT_EQ(setting("VirtualDevices"), 1);
        EXPECT_EQ(setting("DriveTrueEmulation"), 0);
        EXPECT_EQ(setting("FSDevice8ConvertP00"), 1);
        EXPECT_EQ(file_system_get_disk_name(8), nullptr);

        machine_reset();
        kernal_idle_below("READY.");
        to_ready();
        EXPECT_EQ(typed, c.load);
        attention();
        eof();
        EXPECT_EQ(autostart_get_state(), autostart_done);
        EXPECT_EQ(setting("DriveTrueEmulation"), 1);
        EXPECT_EQ(handed_over, "") << "no disk to hand over";
        // The KERNAL still closes the file on the bus: a whole frame is left for it.
        EXPECT_EQ(setting("VirtualDevices"), 1);
        frames(1);
        EXPECT_EQ(setting("VirtualDevices"), 1);
        frames(1);
        EXPECT_EQ(setting("VirtualDevices"), 0);
        EXPECT_EQ(setting("FSDevice8ConvertP00"), 0);
        EXPECT_EQ(string_setting("FSDevice8Dir"), "/the/users/folder");
        machine_reset();
    }

    // However the autostart ends, the user's settings come back: a reset while waiting for
    // "READY.", a screen without it, a reset during the load.
    const struct {
        const char *name;
        void (*end)(void);
    } endings[] = {
        { "reset while waiting", [] { machine_reset(); } },
        { "no READY.", [] { kernal_idle_below("LOAD ERROR"); to_ready(); } },
        { "reset during the load", [] { kernal_idle_below("READY."); to_ready(); attention(); machine_reset(); } },
    };
    for (const auto &e : endings) {
        ASSERT_EQ(resources_set_int("VirtualDevices", 0), 0);
        ASSERT_EQ(resources_set_int("DriveTrueEmulation", 1), 0);
        ASSERT_EQ(resources_set_string("FSDevice8Dir", "/the/users/folder"), 0);
        ASSERT_EQ(autostart_prg(cases[0].file.c_str(), AUTOSTART_MODE_RUN), 0);
        machine_reset();
        e.end();
        EXPECT_NE(autostart_get_state(), autostart_done) << e.name;
        EXPECT_EQ(setting("VirtualDevices"), 0) << e.name;
        EXPECT_EQ(setting("DriveTrueEmulation"), 1) << e.name;
        EXPECT_EQ(setting("FSDevice8ConvertP00"), 0) << e.name;
        EXPECT_EQ(string_setting("FSDevice8Dir"), "/the/users/folder") << e.name;
        machine_reset();
    }

    // A file named without a folder is in the current one.
    const fs::path before = fs::current_path();
    fs::current_path(folder);
    EXPECT_EQ(autostart_prg("hello.prg", AUTOSTART_MODE_RUN), 0);
    fs::current_path(before);
    EXPECT_EQ(string_setting("FSDevice8Dir"), folder.string());
    machine_reset();
    fs::current_path(scratch.path());
    EXPECT_EQ(autostart_prg("programs/../programs/hello.prg", AUTOSTART_MODE_RUN), 0);
    fs::current_path(before);
    EXPECT_EQ(string_setting("FSDevice8Dir"), folder.string());
    machine_reset();
    machine_reset();
}

} // namespace
