// Snapshots of the whole machine: the modules of the CPU, memory, CIAs, SID, drives,
// VIC-II, event history, keyboard and joysticks, always written and read in that order.
// Before a file's modules are read, their versions are checked against those this machine
// writes; a read that fails part-way puts the machine back to the state it had before.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "drive/drivesnapshot.h"
#include "drive/drivesync.h"
#include "framework/event.h"
#include "framework/hostfs.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/snapshot.h"
#include "framework/util.h"
#include "machine/c64dtv.h"
#include "machine/c64dtvmem.h"
#include "machine/joystick.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/main_lifecycle.h"
#include "machine/maincpu.h"
#include "system/sys.h"
#include "sound/sid/sid_snapshot.h"
#include "sound/sound.h"
#include "video/vicii/vicii.h"

#define SNAP_MAJOR 1
#define SNAP_MINOR 0
#define SNAP_MACHINE_NAME "C64DTV"

// Modules a machine snapshot cannot do without.
static const char *const required_modules[] = {"MAINCPU", "C64MEM", "CIA1", "CIA2", "VIC-II"};
// Modules whose readers skip them, and read on, when their version is not one they know.
static const char *const skippable_modules[] = {"SIDEXTENDED"};

static int write_modules(snapshot_t *s, int save_roms, int save_disks, int event_mode)
{
    if (maincpu_snapshot_write_module(s) < 0 || c64dtvmem_snapshot_write_module(s, save_roms) < 0 ||
        ciacore_snapshot_write_module(machine_context.cia1, s) < 0 ||
        ciacore_snapshot_write_module(machine_context.cia2, s) < 0 || sid_snapshot_write_module(s) < 0 ||
        drive_snapshot_write_module(s, save_disks, save_roms) < 0 || vicii_snapshot_write_module(s) < 0 ||
        event_snapshot_write_module(s, event_mode) < 0 || keyboard_snapshot_write_module(s) != 0 ||
        joystick_snapshot_write_module(s) != 0) {
        return -1;
    }
    return 0;
}

// The modules are restored without side effects between them: the VIC-II neither draws nor
// steals cycles until its own module has set its clocks to the restored main clock (a CIA2
// restore changes the VIC bank before that), and whether the clocks agree is checked once
// every module is read.
static int read_modules(snapshot_t *s, int event_mode)
{
    vicii_snapshot_prepare();
    int result = 0;
    if (maincpu_snapshot_read_module(s) < 0 || c64dtvmem_snapshot_read_module(s) < 0 ||
        ciacore_snapshot_read_module(machine_context.cia1, s) < 0 ||
        ciacore_snapshot_read_module(machine_context.cia2, s) < 0 || sid_snapshot_read_module(s) < 0 ||
        drive_snapshot_read_module(s) < 0 || vicii_snapshot_read_module(s) < 0 ||
        event_snapshot_read_module(s, event_mode) < 0 || keyboard_snapshot_read_module(s) < 0 ||
        joystick_snapshot_read_module(s) < 0) {
        result = -1;
    }
    if (vicii_snapshot_finish() < 0) {
        result = -1;
    }
    return result;
}

int machine_write_snapshot(const char *name, int save_roms, int save_disks, int event_mode)
{
    snapshot_t *s = snapshot_create(name, SNAP_MAJOR, SNAP_MINOR, SNAP_MACHINE_NAME);
    if (s == nullptr) {
        return -1;
    }
    sound_snapshot_prepare();
    drivecpu_execute_all(maincpu_clk);

    if (write_modules(s, save_roms, save_disks, event_mode) < 0) {
        snapshot_close(s);
        hostfs_remove(name);
        return -1;
    }
    if (snapshot_close(s) < 0) {
        hostfs_remove(name);
        return -1;
    }
    return 0;
}

// ---- Reading ---------------------------------------------------------------------------

struct module_version_t {
    std::string name;
    uint8_t major;
    uint8_t minor;
};

// The names and versions of the modules in a snapshot file, in file order.
static bool list_modules(const char *name, std::vector<module_version_t> &modules)
{
    FILE *f = std::fopen(name, "rb");
    if (f == nullptr) {
        return false;
    }
    bool ok = std::fseek(f, SNAPSHOT_HEADER_SIZE, SEEK_SET) == 0;
    while (ok) {
        uint8_t header[SNAPSHOT_MODULE_HEADER_SIZE];
        const size_t n = std::fread(header, 1, sizeof(header), f);
        if (n == 0) {
            break;
        }
        if (n != sizeof(header)) {
            ok = false;
            break;
        }
        const uint32_t size = util_le_buf_to_u32(header + 18);
        if (size < SNAPSHOT_MODULE_HEADER_SIZE) {
            ok = false;
            break;
        }
        modules.push_back({std::string((const char *)header, strnlen((const char *)header, 16)), header[16], header[17]});
        ok = std::fseek(f, (long)(size - SNAPSHOT_MODULE_HEADER_SIZE), SEEK_CUR) == 0;
    }
    std::fclose(f);
    return ok;
}

// The file must hold each of its modules whole: a file cut short names the module it ends
// in, rather than the modules after it, which are missing.
static bool modules_whole(snapshot_t *s)
{
    char module[SNAPSHOT_MODULE_NAME_LEN + 1];
    switch (snapshot_check_modules(s, module)) {
    case SNAPSHOT_MODULES_WHOLE:
        return true;
    case SNAPSHOT_MODULE_CUT:
        log_error(LOG_DEFAULT, "Snapshot module `%s' is short: the file ends inside it.", module);
        return false;
    case SNAPSHOT_MODULE_BAD_SIZE:
        log_error(LOG_DEFAULT, "Snapshot module `%s' has a damaged size.", module);
        return false;
    default:
        log_error(LOG_DEFAULT, "Cannot read the snapshot's modules.");
        return false;
    }
}

// Every module of the file that this machine also writes must have the same major version
// and no newer minor version (but for those its reader may skip); the modules the machine
// cannot do without must be there.
static bool check_module_versions(const char *name, const std::vector<module_version_t> &reference)
{
    uint8_t major = 0, minor = 0;
    snapshot_t *s = snapshot_open(name, &major, &minor, SNAP_MACHINE_NAME);
    if (s == nullptr) {
        return false;
    }
    if (!modules_whole(s)) {
        snapshot_close(s);
        return false;
    }
    bool ok = true;
    for (const auto &ours : reference) {
        snapshot_module_t *m = snapshot_module_open(s, ours.name.c_str(), &major, &minor);
        if (m == nullptr) {
            for (const char *required : required_modules) {
                if (ours.name == required) {
                    log_error(LOG_DEFAULT, "Snapshot module `%s' missing.", required);
                    ok = false;
                }
            }
            continue;
        }
        snapshot_module_close(m);
        bool skippable = false;
        for (const char *optional : skippable_modules) {
            skippable = skippable || ours.name == optional;
        }
        if (!skippable && (major != ours.major || minor > ours.minor)) {
            log_error(LOG_DEFAULT, "Snapshot module `%s' version %d.%d not valid: expecting %d.%d.",
                      ours.name.c_str(), major, minor, ours.major, ours.minor);
            ok = false;
        }
    }
    snapshot_close(s);
    return ok;
}

// Reads a snapshot file's modules into the machine; -1 when the file cannot be opened or
// is not a machine snapshot of this version, or a module cannot be read.
static int read_snapshot_file(const char *name, int event_mode)
{
    uint8_t major = 0, minor = 0;
    snapshot_t *s = snapshot_open(name, &major, &minor, SNAP_MACHINE_NAME);
    if (s == nullptr) {
        return -1;
    }
    if (major != SNAP_MAJOR || minor != SNAP_MINOR) {
        log_error(LOG_DEFAULT, "Snapshot version (%d.%d) not valid: expecting %d.%d.", major, minor, SNAP_MAJOR,
                  SNAP_MINOR);
        snapshot_close(s);
        return -1;
    }
    if (!modules_whole(s)) {
        snapshot_close(s);
        return -1;
    }
    const int result = read_modules(s, event_mode);
    snapshot_close(s);
    return result;
}

int machine_read_snapshot(const char *name, int event_mode)
{
    uint8_t major = 0, minor = 0;
    snapshot_t *s = snapshot_open(name, &major, &minor, SNAP_MACHINE_NAME);
    if (s == nullptr) {
        return -1;
    }
    snapshot_close(s);
    if (major != SNAP_MAJOR || minor != SNAP_MINOR) {
        log_error(LOG_DEFAULT, "Snapshot version (%d.%d) not valid: expecting %d.%d.", major, minor, SNAP_MAJOR,
                  SNAP_MINOR);
        machine_trigger_reset(MACHINE_RESET_MODE_SOFT);
        return -1;
    }

    // The machine as it is now: the reference of module versions, and the state to go
    // back to when the file's modules cannot all be read.
    char *backup_name = sys_tmpnam();
    bool have_backup = backup_name != nullptr && machine_write_snapshot(backup_name, 1, 0, 0) == 0;
    std::vector<module_version_t> reference;
    if (have_backup) {
        have_backup = list_modules(backup_name, reference);
    }

    int result = -1;
    if (!have_backup || check_module_versions(name, reference)) {
        result = read_snapshot_file(name, event_mode);
        if (result < 0 && have_backup) {
            log_error(LOG_DEFAULT, "Reading snapshot `%s' failed; the machine goes back to its previous state.", name);
            if (read_snapshot_file(backup_name, 0) < 0) {
                log_error(LOG_DEFAULT, "The previous state could not be restored.");
            }
        }
    }
    if (backup_name != nullptr) {
        hostfs_remove(backup_name);
        lib_free(backup_name);
    }

    if (result < 0) {
        machine_trigger_reset(MACHINE_RESET_MODE_SOFT);
        return -1;
    }
    sound_snapshot_finish();
    return 0;
}
