// The SID snapshot modules. "SID" 1.0 holds Sound, and while sound is on SidEngine and chip
// 0's register mirror (34 bytes); older files hold the 32 registers alone or a single byte.
// "SIDEXTENDED" 1.0 follows for the software engines. Every field is read and checked
// before anything is applied; reading "SID" closes sound and opens it again with the
// saved settings, keeping a movie recording going across.
#include "sound/sid/sid_snapshot.h"

#include <cstring>

#include "framework/log.h"
#include "framework/resources.h"
#include "framework/snapshot.h"
#include "sound/sid/sid.h"
#include "sound/sid/sid_engine.h"
#include "sound/sound.h"
#include "video/gfxoutput/screenshot.h"

namespace {

constexpr uint8_t SID_MAJOR = 1;
constexpr uint8_t SID_MINOR = 0;
const char sid_module_name[] = "SID";
const char extended_module_name[] = "SIDEXTENDED";

int setting(const char *name)
{
    int value = 0;
    resources_get_int(name, &value);
    return value;
}

int failed_reading(snapshot_module_t *m)
{
    if (m != nullptr) {
        snapshot_module_close(m);
    }
    log_error(LOG_DEFAULT, "Failed reading SID snapshot");
    return -1;
}

void log_newer_version(uint8_t major, uint8_t minor)
{
    log_error(LOG_DEFAULT, "SID: Snapshot module version (%d.%d) newer than %d.%d.\n", major, minor, SID_MAJOR,
              SID_MINOR);
}

int write_extended(snapshot_t *s)
{
    sid_snapshot_state_t st{};
    sid_state_read(0, &st);
    snapshot_module_t *m = snapshot_module_create(s, extended_module_name, SID_MAJOR, SID_MINOR);
    if (m == nullptr) {
        return -1;
    }
    if (snapshot_module_write_byte_array(m, st.sid_register, 32) < 0
        || snapshot_module_write_byte(m, st.bus_value) < 0
        || snapshot_module_write_dword(m, st.bus_value_ttl) < 0
        || snapshot_module_write_dword_array(m, st.accumulator, 3) < 0
        || snapshot_module_write_dword_array(m, st.shift_register, 3) < 0
        || snapshot_module_write_word_array(m, st.rate_counter, 3) < 0
        || snapshot_module_write_word_array(m, st.exponential_counter, 3) < 0
        || snapshot_module_write_byte_array(m, st.envelope_counter, 3) < 0
        || snapshot_module_write_byte_array(m, st.envelope_state, 3) < 0
        || snapshot_module_write_byte_array(m, st.hold_zero, 3) < 0
        || snapshot_module_write_word_array(m, st.rate_counter_period, 3) < 0
        || snapshot_module_write_word_array(m, st.exponential_counter_period, 3) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m) < 0 ? -1 : 0;
}

// The envelope's rate periods; 0 stands for a record without them.
bool rate_period_valid(uint16_t period)
{
    static const uint16_t periods[] = {
        0, 9, 32, 63, 95, 149, 220, 267, 313, 392, 977, 1954, 3126, 3907, 11720, 19532, 31251,
    };
    for (uint16_t p : periods) {
        if (p == period) {
            return true;
        }
    }
    return false;
}

bool exponential_period_valid(uint16_t period)
{
    return period == 0 || period == 1 || period == 2 || period == 4 || period == 8 || period == 16 || period == 30;
}

// Every field within what the chip can hold: 24-bit phases, 23-bit noise registers, a 15-bit
// rate counter, the envelope's periods and states, a bus lifetime of at most 0x4000 cycles.
bool extended_valid(const sid_snapshot_state_t &st)
{
    if (st.bus_value_ttl > 0x4000) {
        return false;
    }
    for (int i = 0; i < 3; i++) {
        if (st.accumulator[i] > 0xffffff || st.shift_register[i] > 0x7fffff || st.rate_counter[i] > 0x7fff
            || st.exponential_counter[i] >= 30 || st.envelope_state[i] > 2
            || !rate_period_valid(st.rate_counter_period[i])
            || !exponential_period_valid(st.exponential_counter_period[i])) {
            return false;
        }
    }
    return true;
}

// The inner state of the engine now open, when the file has it whole and sound.
void read_extended(snapshot_t *s)
{
    uint8_t major = 0, minor = 0;
    snapshot_module_t *m = snapshot_module_open(s, extended_module_name, &major, &minor);
    if (m == nullptr) {
        return;
    }
    if (!((major == 0 && minor == 0) || (major == SID_MAJOR && minor == SID_MINOR))) {
        log_newer_version(major, minor);
        snapshot_module_close(m);
        return;
    }
    sid_snapshot_state_t st{};
    if (snapshot_module_read_byte_array(m, st.sid_register, 32) < 0
        || snapshot_module_read_byte(m, &st.bus_value) < 0
        || snapshot_module_read_dword(m, &st.bus_value_ttl) < 0
        || snapshot_module_read_dword_array(m, st.accumulator, 3) < 0
        || snapshot_module_read_dword_array(m, st.shift_register, 3) < 0
        || snapshot_module_read_word_array(m, st.rate_counter, 3) < 0
        || snapshot_module_read_word_array(m, st.exponential_counter, 3) < 0
        || snapshot_module_read_byte_array(m, st.envelope_counter, 3) < 0
        || snapshot_module_read_byte_array(m, st.envelope_state, 3) < 0
        || snapshot_module_read_byte_array(m, st.hold_zero, 3) < 0) {
        snapshot_module_close(m);
        return;
    }
    // Older files end here: the engine then keeps its own periods.
    snapshot_module_read_word_array(m, st.rate_counter_period, 3);
    snapshot_module_read_word_array(m, st.exponential_counter_period, 3);
    snapshot_module_close(m);
    if (extended_valid(st)) {
        sid_state_write(0, &st);
    }
}

} // namespace

int sid_snapshot_write_module(snapshot_t *s)
{
    snapshot_module_t *m = snapshot_module_create(s, sid_module_name, SID_MAJOR, SID_MINOR);
    if (m == nullptr) {
        return -1;
    }
    const int sound = setting("Sound") != 0 ? 1 : 0;
    const int engine = setting("SidEngine");
    if (snapshot_module_write_byte(m, static_cast<uint8_t>(sound)) < 0
        || (sound && (snapshot_module_write_byte(m, static_cast<uint8_t>(engine)) < 0
                      || snapshot_module_write_byte_array(m, sid_get_register_mirror(0), 32) < 0))) {
        snapshot_module_close(m);
        return -1;
    }
    if (snapshot_module_close(m) < 0) {
        return -1;
    }
    if (!sound || engine > SID_ENGINE_CYCLE) {
        return 0;
    }
    return write_extended(s);
}

int sid_snapshot_read_module(snapshot_t *s)
{
    uint8_t major = 0, minor = 0;
    snapshot_module_t *m = snapshot_module_open(s, sid_module_name, &major, &minor);
    if (m == nullptr) {
        return failed_reading(nullptr);
    }
    if (major > SID_MAJOR || minor != SID_MINOR) {
        log_newer_version(major, minor);
        return failed_reading(m);
    }

    // The form by the module's size: 34 bytes now, the 32 registers or one byte before.
    const uint32_t body = m->size > SNAPSHOT_MODULE_HEADER_SIZE ? m->size - SNAPSHOT_MODULE_HEADER_SIZE : 0;
    uint8_t sound = 0, engine = 0;
    uint8_t registers[32];
    int file_engine = -1;  // the engine whose state the file holds, when it says
    if (body >= 34) {
        if (snapshot_module_read_byte(m, &sound) < 0 || snapshot_module_read_byte(m, &engine) < 0
            || snapshot_module_read_byte_array(m, registers, 32) < 0 || sound > 1 || engine > SID_ENGINE_HARDSID) {
            return failed_reading(m);
        }
        screenshot_prepare_reopen();
        sound_close();
        screenshot_try_reopen();
        resources_set_int("Sound", sound);
        if (sound) {
            const int open_engine = setting("SidEngine");
            if (resources_set_int("SidEngine", engine) < 0) {
                log_message(LOG_DEFAULT, "SID: the snapshot's SID engine %d is not available; engine %d stays.",
                            engine, open_engine);
            }
            file_engine = engine;
            std::memcpy(sid_get_register_mirror(0), registers, 32);
            sound_open();
        }
    } else if (body >= 32) {
        if (snapshot_module_read_byte_array(m, registers, 32) < 0) {
            return failed_reading(m);
        }
        std::memcpy(sid_get_register_mirror(0), registers, 32);
    } else if (body >= 1) {
        if (snapshot_module_read_byte(m, &sound) < 0) {
            return failed_reading(m);
        }
        sound_close();
    } else {
        return failed_reading(m);
    }
    if (snapshot_module_close(m) < 0) {
        return -1;
    }

    const int engine_now = setting("SidEngine");
    if (!setting("Sound") || engine_now > SID_ENGINE_CYCLE) {
        return 0;
    }
    // A state the file holds for another engine than the one that plays would only disturb it.
    if (file_engine >= 0 && file_engine != engine_now) {
        return 0;
    }
    read_extended(s);
    return 0;
}
