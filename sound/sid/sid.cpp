// The SID front end. The 32 registers repeat through $D400-$D7FF. Every access first lets
// the video chip catch up; reads are answered one cycle later (the engine is run through the
// read cycle), and the write cycles of a read-modify-write instruction store the value read
// one cycle before the new one, as the chip sees both.
#include "sound/sid/sid.h"

#include <cstring>

#include "framework/cmdline.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/translate_ids.h"
#include "sound/sid/catweasel.h"
#include "sound/sid/hardsid.h"
#include "sound/sid/sid_engine.h"
#include "sound/sound.h"
#include "sound/sound_machine.h"

namespace {

// The result is an int so that a hook can return a negative number for "no value"; sid_read then
// puts the idle value in its place.
typedef int (*sid_read_func_t)(uint16_t addr, int chipno);
typedef void (*sid_store_func_t)(uint16_t addr, uint8_t val, int chipno);

// Kept up to date with sound off too. The dispatch hands it to an engine being opened, which
// starts from these registers. sid_store writes chip 0's half only.
uint8_t siddata[2][32];  // per chip, the last value written to each register
// The result of the latest sid_read, which sid_store needs for the first write of a
// read-modify-write instruction.
uint8_t lastsidread = 0;
int sound_enabled = 0;
// The type whose hooks are in force, -1 until the first switch. It is separate from sid_engine,
// the value of the setting, which already has a default before that.
int engine_type = -1;

// Settings.
int sid_engine = SID_ENGINE_CYCLE;
int sid_cycle_sampling = 0;
int sid_cycle_passband = 90;
int sid_cycle_gain = 97;
int sid_filters = 1;
int sid_model = SID_MODEL_DTV;
int sid_hardsid_main = 0;
int sid_hardsid_right = 1;

// With sound off (or an engine that has no value) the values of an idle chip: the pots read
// $FF, OSC3 and ENV3 the low byte of the clock, everything else 0. sid_read gives them.
int sid_read_off(uint16_t, int)
{
    return -1;
}

void sid_store_off(uint16_t, uint8_t, int)
{
}

sid_read_func_t read_func = sid_read_off;
sid_store_func_t store_func = sid_store_off;

uint8_t idle_value(uint16_t addr)
{
    switch (addr) {
        case 0x19:
        case 0x1a:
            return 0xff;
        case 0x1b:
        case 0x1c:
            return static_cast<uint8_t>(sound_machine_clk());
        default:
            return 0;
    }
}

// Lets the video chip catch up, looking the given number of cycles ahead; a machine may leave the
// hook null.
void pending_alarms(int cycles)
{
    const sound_machine_hooks_t *h = sound_machine_hooks();
    if (h->handle_pending_alarms != nullptr) {
        h->handle_pending_alarms(cycles);
    }
}

// ---- Settings -----------------------------------------------------------------------------

int set_sid_engine(int value, void *)
{
    if (value < SID_ENGINE_FAST || value > SID_ENGINE_HARDSID) {
        return -1;
    }
    // The switch comes first, so a refused type normally leaves the setting alone. The exception
    // is made in sid_engine_switch itself, which sets sid_engine to the fast engine when no card
    // can be had back.
    if (sid_engine_switch(value) < 0) {
        return -1;
    }
    // Set before the sound core is told, since the dispatch reads SidEngine when sound opens.
    sid_engine = value;
    sound_state_changed();
    return 0;
}

// Shared by several settings: param is the address of the variable to set, given in the resource
// table. The value is stored without a range check.
int set_reconfiguring(int value, void *param)
{
    *static_cast<int *>(param) = value;
    sound_reconfigure();
    return 0;
}

int set_passband(int value, void *)
{
    // Values outside the range are clamped and not refused: 120 becomes 90, -5 becomes 0.
    sid_cycle_passband = value < 0 ? 0 : value > 90 ? 90 : value;
    sound_reconfigure();
    return 0;
}

int set_gain(int value, void *)
{
    // Clamped to 90-100, so 50 becomes 90.
    sid_cycle_gain = value < 90 ? 90 : value > 100 ? 100 : value;
    sound_reconfigure();
    return 0;
}

int set_hardsid_main(int value, void *)
{
    sid_hardsid_main = value;
    // The driver remembers the card number whether or not its library is loaded, so this works
    // under any engine type.
    hardsid_set_device(0, static_cast<unsigned int>(value));
    return 0;
}

int set_hardsid_right(int value, void *)
{
    sid_hardsid_right = value;
    hardsid_set_device(1, static_cast<unsigned int>(value));
    return 0;
}

// The last field of an entry goes to its setter as param. Entries that use set_reconfiguring must
// give the same variable there as in the value field, or the setting would change another one.
const resource_int_t resources_int[] = {
    { "SidEngine", SID_ENGINE_CYCLE, RESOURCE_EVENT_STRICT, SID_ENGINE_CYCLE, &sid_engine,
      set_sid_engine, nullptr },
    { "SidCycleSampling", 0, RESOURCE_EVENT_NONE, 0, &sid_cycle_sampling, set_reconfiguring, &sid_cycle_sampling },
    { "SidCyclePassband", 90, RESOURCE_EVENT_NONE, 0, &sid_cycle_passband, set_passband, nullptr },
    { "SidCycleGain", 97, RESOURCE_EVENT_NONE, 0, &sid_cycle_gain, set_gain, nullptr },
    { "SidFilters", 1, RESOURCE_EVENT_SHARED, 0, &sid_filters, set_reconfiguring, &sid_filters },
    { "SidModel", SID_MODEL_DTV, RESOURCE_EVENT_SHARED, 0, &sid_model, set_reconfiguring, &sid_model },
    { "SidHardSIDMain", 0, RESOURCE_EVENT_STRICT, 0, &sid_hardsid_main, set_hardsid_main, nullptr },
    { "SidHardSIDRight", 1, RESOURCE_EVENT_NONE, 0, &sid_hardsid_right, set_hardsid_right, nullptr },
    RESOURCE_INT_LIST_END
};

// Options with a 1 in the third field take their value from the command line. The two filter
// options take none and store the fixed 1 or 0 of their entry.
const cmdline_option_t cmdline_options[] = {
    { "-sidengine", SET_RESOURCE, 1, nullptr, nullptr, "SidEngine", nullptr, IDCLS_P_ENGINE,
      IDCLS_SPECIFY_SID_ENGINE_0_FAST_SID_1_CYCLE_SID_2_CATWEASEL_3_HARDSID },
    { "-cyclesamp", SET_RESOURCE, 1, nullptr, nullptr, "SidCycleSampling", nullptr, IDCLS_P_METHOD,
      IDCLS_CYCLE_SID_SAMPLING_METHOD_0_FAST_1_INTERPOLATING_2_RESAMPLING_3_FA },
    { "-cyclepass", SET_RESOURCE, 1, nullptr, nullptr, "SidCyclePassband", nullptr, IDCLS_P_PERCENT,
      IDCLS_CYCLE_SID_RESAMPLING_PASSBAND_IN_PERCENTAGE_OF_TOTAL_BANDWIDTH_0_9 },
    { "-cyclegain", SET_RESOURCE, 1, nullptr, nullptr, "SidCycleGain", nullptr, IDCLS_P_PERCENT,
      IDCLS_CYCLE_SID_GAIN_IN_PERCENT_90_100 },
    { "-sidmodel", SET_RESOURCE, 1, nullptr, nullptr, "SidModel", nullptr, IDCLS_P_MODEL,
      IDCLS_SPECIFY_SID_MODEL_0_6581_1_8580_2_8580_DIGI_BOOST_3_6581R4_UNIMPLE },
    { "-sidfilters", SET_RESOURCE, 0, nullptr, nullptr, "SidFilters", (resource_value_t)1, 0,
      IDCLS_EMULATE_SID_FILTERS },
    { "+sidfilters", SET_RESOURCE, 0, nullptr, nullptr, "SidFilters", (resource_value_t)0, 0,
      IDCLS_DO_NOT_EMULATE_SID_FILTERS },
    CMDLINE_LIST_END
};

} // namespace

// ---- The CPU side -------------------------------------------------------------------------

uint8_t sid_read(uint16_t addr)
{
    // Folds the mirrors onto one register set: $D41B and $D43B both become $1B.
    addr &= 0x1f;
    pending_alarms(0);
    const sound_machine_hooks_t *h = sound_machine_hooks();
    int val;
    // An enabled mouse answers for the two pots and the engine is not asked. Only mouse_get_x is
    // tested, so a machine that sets it has to set mouse_get_y too.
    if ((addr == 0x19 || addr == 0x1a) && *h->mouse_enabled && h->mouse_get_x != nullptr) {
        val = addr == 0x19 ? h->mouse_get_x() : h->mouse_get_y();
    } else {
        (*h->clk)++;
        // The clock is one cycle ahead during this call only: at clock 1000 the engine sees 1001.
        // The step back must follow on every path, or the CPU would gain a cycle with each read.
        val = read_func(addr, 0);
        (*h->clk)--;
        if (val < 0) {
            val = idle_value(addr);
        }
    }
    // Remembered whatever the source was, mouse and idle values included, as a read-modify-write
    // instruction writes back what the CPU saw.
    lastsidread = static_cast<uint8_t>(val);
    return lastsidread;
}

void sid_store(uint16_t addr, uint8_t byte)
{
    addr &= 0x1f;
    // The mirror takes only the final value; the first write of a read-modify-write instruction
    // goes to the engine alone.
    siddata[0][addr] = byte;
    const sound_machine_hooks_t *h = sound_machine_hooks();
    // Two cycles for a read-modify-write instruction, one for a plain store, to cover each write
    // cycle.
    pending_alarms(1 + *h->rmw_flag);
    if (*h->rmw_flag) {
        (*h->clk)--;
        // If INC $D418 read $0F, the engine gets $0F at clock - 1 and then $10 at the clock
        // itself. The clock is put back before the second store.
        store_func(addr, lastsidread, 0);
        (*h->clk)++;
    }
    store_func(addr, byte, 0);
}

void sid_reset(void)
{
    sound_reset();
    // Clears the mirrors of both chips, so an engine opened later starts from zeroed registers.
    std::memset(siddata, 0, sizeof siddata);
}

uint8_t *sid_get_register_mirror(int chipno)
{
    // This is the live mirror, not a copy: the snapshot module restores registers by writing
    // through the pointer.
    return siddata[chipno & 1];
}

// ---- The machine side ---------------------------------------------------------------------

int sid_resources_init(void)
{
    return resources_register_int(resources_int);
}

int sid_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

void sid_set_machine_parameter(long cycles_per_sec)
{
    // Both drivers are told whichever engine type is in force; CatWeasel keeps its choice for a
    // later open.
    catweasel_set_machine_parameter(cycles_per_sec);
    hardsid_set_machine_parameter(cycles_per_sec);
}

void sid_set_sound_enabled(int enable)
{
    sound_enabled = enable;
    // The hooks depend on this flag as well as on the engine type, so they are chosen again after
    // either changes.
    sid_select_access_functions();
}

// ---- Engine type --------------------------------------------------------------------------

void sid_select_access_functions(void)
{
    // Sound off overrides the engine type but does not change it, so turning sound on again brings
    // back the same engine's hooks.
    if (!sound_enabled) {
        read_func = sid_read_off;
        store_func = sid_store_off;
        return;
    }
    switch (engine_type) {
        case SID_ENGINE_FAST:
        case SID_ENGINE_CYCLE:
            read_func = sound_read;
            store_func = sound_store;
            break;
        case SID_ENGINE_CATWEASEL:
            read_func = catweasel_read;
            store_func = catweasel_store;
            break;
        case SID_ENGINE_HARDSID:
            read_func = hardsid_read;
            store_func = hardsid_store;
            break;
        // The hooks stay as they are, which before the first switch means the silent ones they
        // start with.
        default:  // none in force yet
            break;
    }
}

int sid_engine_switch(int type)
{
    // Asking for the type already in force opens and closes nothing. The CatWeasel is opened
    // before the HardSID is muted, so when it fails the HardSID plays on undisturbed.
    if (type == SID_ENGINE_CATWEASEL) {
        if (engine_type != SID_ENGINE_CATWEASEL && catweasel_open() < 0) {
            log_error(LOG_DEFAULT, "SID: no CatWeasel MK3 PCI SID found; the SID engine stays as it was.");
            return -1;
        }
        if (engine_type == SID_ENGINE_HARDSID) {
            hardsid_reset();
        }
    } else {
        // The type being left; engine_type itself is not changed until the new driver is known to
        // work.
        const int was = engine_type;
        // The CatWeasel is closed before the HardSID is tried, which is why a failure below has to
        // open it again. It then comes back muted, with its shadow cleared.
        if (was == SID_ENGINE_CATWEASEL) {
            catweasel_close();
        }
        if (type == SID_ENGINE_HARDSID && was != SID_ENGINE_HARDSID && hardsid_open() < 0) {
            // Back to what was sounding: the closed CatWeasel again, or else the fast engine.
            if (was == SID_ENGINE_CATWEASEL && catweasel_open() < 0) {
                engine_type = SID_ENGINE_FAST;
                // set_sid_engine returns early on failure and does not store a value, so the
                // setting has to be corrected here. Otherwise SidEngine would go on naming the
                // closed card.
                sid_engine = SID_ENGINE_FAST;
                sound_state_changed();
                log_error(LOG_DEFAULT, "SID: no HardSID found and the CatWeasel did not reopen; the fast engine plays.");
            } else {
                log_error(LOG_DEFAULT, "SID: no HardSID found; the SID engine stays as it was.");
            }
            // Needed when engine_type has just become the fast engine, as the hooks would
            // otherwise still lead to the closed CatWeasel.
            sid_select_access_functions();
            return -1;
        }
        // The HardSID has no close, so it is muted here to keep its last notes from sounding on
        // beside the software engine.
        if ((type == SID_ENGINE_FAST || type == SID_ENGINE_CYCLE) && was == SID_ENGINE_HARDSID) {
            hardsid_reset();
        }
    }
    // Reached only when any driver needed is open, so the hooks chosen next have something behind
    // them.
    engine_type = type;
    sid_select_access_functions();
    return 0;
}

int sid_engine_type(void)
{
    return engine_type;
}

// ---- Snapshot side ------------------------------------------------------------------------

void sid_state_read(int chipno, sid_snapshot_state_t *sid_state)
{
    sound_t *psid = sound_get_engine_state(chipno);
    // Without an open engine the record is left as it was, so the caller should clear it first, as
    // the snapshot writer does.
    if (psid != nullptr) {
        sid_engine_dispatch_state_read(psid, sid_state);
    }
}

void sid_state_write(int chipno, sid_snapshot_state_t *sid_state)
{
    sound_t *psid = sound_get_engine_state(chipno);
    // Without an open engine the state is dropped silently.
    if (psid != nullptr) {
        sid_engine_dispatch_state_write(psid, sid_state);
    }
}
