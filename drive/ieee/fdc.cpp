// The job-code drives' floppy-disk controller at the level of whole sectors: the start-up
// handshake with the DOS through the shared RAM, the job scan every 30000 drive cycles, the
// jobs themselves on the attached disk image, the images it accepts, and its snapshot.
#include "drive/ieee/fdc.h"

#include <cstdint>
#include <cstring>

#include "drive/drivecpu.h"
#include "framework/alarm.h"
#include "framework/clkguard.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/snapshot.h"
#include "media/attach.h"
#include "media/diskimage/diskimage.h"

namespace {

// Offsets in the shared RAM.
constexpr unsigned int JOB_BASE = 0x03;     // job byte of slot s at JOB_BASE + s
// In a header, bytes 0 and 1 are the disk ID, 2 the track and 3 the sector. The last one, slot
// 14's, lies at 0x21 + 112 = 0x91 and ends at 0x98, just below the sector counts that
// format_sectors reads from 0x99.
constexpr unsigned int HEADER_BASE = 0x21;  // header of slot s at HEADER_BASE + 8 s
constexpr unsigned int NUM_SLOTS = 15;
// This is also slot 0's data buffer, but execute and format jobs compare here whatever slot they
// came in.
constexpr unsigned int DATA_OFFSET = 0x100;  // what execute and format jobs compare

// One record per unit. When unit 8 is a dual drive, record 0 supplies the state, alarm, RAM and
// ROM for both halves, and record 1 lends its image, change count and last position to drive 1.
struct fdc_t {
    int state;
    alarm_t *alarm;
    // The drive clock at which the alarm is next due, as an absolute time; clk_overflow has to
    // move it whenever the clock is set back.
    CLOCK alarm_clk;
    uint8_t *buffer;    // the shared RAM: the drive CPU's RAM from byte 256
    uint8_t *rom;       // the unit's ROM copy from drive address $C000
    unsigned int drive_type;
    int last_track, last_sector;
    int image_change;
    disk_image_t *image;
    // The last image offered, kept even when the type refused it, so that a reset with another
    // type can offer it again. Jobs use only the image field.
    disk_image_t *realimage;
    CLOCK *clk;
};

fdc_t fdc[DRIVE_NUM];
log_t fdc_log = LOG_ERR;

bool is_8050_group(unsigned int type)
{
    return type == DRIVE_TYPE_1001 || type == DRIVE_TYPE_8050 || type == DRIVE_TYPE_8250;
}

bool is_4040_group(unsigned int type)
{
    return type == DRIVE_TYPE_3040 || type == DRIVE_TYPE_4040;
}

// ROM bytes as the drive sees them at a drive address from $C000.
const uint8_t *rom_at(const fdc_t &f, uint16_t address)
{
    return f.rom + (address - 0xc000);
}

void rearm(fdc_t &f, CLOCK cycles)
{
    // Counts from the time the alarm was due, not from the present clock, so a late call does not
    // stretch the period.
    f.alarm_clk += cycles;
    alarm_set(f.alarm, f.alarm_clk);
}

// The type that decides for a unit: unit 8's when that is a dual drive, else its own.
unsigned int deciding_type(unsigned int index)
{
    // The second half of a dual unit 8 serves unit 9's image, so unit 9's own type has no say
    // then.
    if (index == 1 && drive_check_dual(fdc[0].drive_type)) {
        return fdc[0].drive_type;
    }
    return fdc[index].drive_type;
}

// The image kinds a type takes, and the name the log gives them ("" for a refused kind).
const char *kind_name(unsigned int type, const disk_image_t *image)
{
    if (is_8050_group(type)) {
        switch (image->type) {
        case DISK_IMAGE_TYPE_D80: return "D80";
        case DISK_IMAGE_TYPE_D82: return "D82";
        default: return "";
        }
    }
    switch (image->type) {
    case DISK_IMAGE_TYPE_D64: return "D64";
    case DISK_IMAGE_TYPE_D67: return "D67";
    case DISK_IMAGE_TYPE_G64: return "G64";
    case DISK_IMAGE_TYPE_X64: return "X64";
    default: return "";
    }
}

// The number of sectors a format job writes on track t.
unsigned int format_sectors(const fdc_t &sys, unsigned int t)
{
    const uint8_t *b = sys.buffer;
    if (is_8050_group(sys.drive_type)) {
        // The limits and sector counts come from the shared RAM, with a second set of limits from
        // track 78 on. The search goes from the highest entry down and takes the first limit above
        // t: for track 10, if b[0xb3] is greater than 10, the count is b[0x9c]. With no such limit
        // the result is 0 and the track gets no sectors.
        const unsigned int limits = t < 78 ? 0xb0 : 0xb4;
        for (int z = 3; z >= 0; z--) {
            if (b[limits + z] > t) {
                return b[0x99 + z];
            }
        }
        return 0;
    }
    static const unsigned int zone_start[4] = { 0, 17, 24, 30 };
    static const unsigned int sectors_2040[4] = { 21, 20, 18, 17 };
    // The highest zone whose start lies below t wins. Track 17 is not above 17, so it falls to
    // zone 0 (21 sectors on a 2040); track 18 is zone 1 (20 sectors). The other types read the
    // count from RAM, zone 1's from b[0x9b], so the table there runs opposite to the zones.
    for (int z = 3; z >= 0; z--) {
        if (t > zone_start[z]) {
            return sys.drive_type == DRIVE_TYPE_2040 ? sectors_2040[z] : b[0x9c - z];
        }
    }
    return 0;
}

unsigned int format_tracks(const fdc_t &sys)
{
    if (is_8050_group(sys.drive_type)) {
        // This byte is set in the handshake: 1 for an 8050, giving 77 tracks, and 2 for the 1001
        // and 8250, giving 154.
        return sys.buffer[0xac] < 2 ? 77 : 154;
    }
    return 35;
}

// Every sector of every track 256 zero bytes; FDC_ERR_VERIFY at the first failed write.
uint8_t format_disk(disk_image_t *image, const fdc_t &sys)
{
    static const uint8_t zero[256] = {};
    const unsigned int tracks = format_tracks(sys);
    for (unsigned int t = 1; t <= tracks; t++) {
        const unsigned int sectors = format_sectors(sys, t);
        for (unsigned int s = 0; s < sectors; s++) {
            if (disk_image_write_sector(image, zero, t, s) != 0) {
                log_error(fdc_log, "Could not update T:%u S:%u on disk image.", t, s);
                // Sectors written before the failure stay zeroed.
                return FDC_ERR_VERIFY;
            }
        }
    }
    return FDC_ERR_OK;
}

// Whether a format job's code in the shared RAM is the DOS's own formatting routine.
int format_code_matches(const fdc_t &sys)
{
    // Three results: 1 for the same code, 0 for different code, -1 for a type with no routine to
    // compare. The job tells -1 and 0 apart, so this must not become a bool.
    const uint8_t *code = sys.buffer + DATA_OFFSET;
    if (is_8050_group(sys.drive_type)) {
        return std::memcmp(code, rom_at(sys, 0xc000), 0x300) == 0;
    }
    if (is_4040_group(sys.drive_type)) {
        return std::memcmp(code, rom_at(sys, 0xd000), 0x200) == 0;
    }
    if (sys.drive_type == DRIVE_TYPE_2040) {
        return std::memcmp(code, rom_at(sys, 0xe040), 0x200) == 0;
    }
    return -1;
}

// One job of slot `slot` for drive `drv` (0 or 1) of the controller of unit `fnum`.
uint8_t do_job(unsigned int fnum, unsigned int slot, unsigned int drv, uint8_t job, uint8_t *header)
{
    fdc_t &sys = fdc[fnum];
    if (drv != 0 && !drive_check_dual(sys.drive_type)) {
        return FDC_ERR_DRIVE;
    }
    // From here sys is the controller that owns the RAM, ROM and state, and f the half that holds
    // the disk. Job 0x81 on a dual unit 8 gives drv 1, command 0x80 and dnr 1: unit 9's image is
    // read into unit 8's RAM.
    const unsigned int dnr = fnum + drv;
    fdc_t &f = fdc[dnr];
    const uint8_t command = job & 0xfe;
    // An execute job needs no disk, since it only compares code in RAM; every other command stops
    // here without an image.
    if (f.image == nullptr && command != 0xd0) {
        return FDC_ERR_DRIVE;
    }
    // Slot 0's data starts at 0x100 in the shared RAM, slot 14's at 0xf00.
    uint8_t *data = sys.buffer + (slot + 1) * 256;
    uint8_t disk_id[2] = { 0, 0 };
    file_system_bam_get_disk_id(dnr + 8, disk_id);
    // The DOS puts the ID it expects into the header. Read, write, verify and 0xf0 jobs fail with
    // FDC_ERR_ID when the disk now in the drive has another.
    const bool id_ok = header[0] == disk_id[0] && header[1] == disk_id[1];
    const unsigned int track = header[2];
    const unsigned int sector = header[3];

    uint8_t rc = 0;
    switch (command) {
    case 0x80:  // read
        if (!id_ok) {
            rc = FDC_ERR_ID;
        } else if (disk_image_read_sector(f.image, data, track, sector) != 0) {
            log_error(fdc_log, "Cannot read T:%u S:%u from disk image.", track, sector);
            rc = FDC_ERR_SYNC;
        } else {
            rc = FDC_ERR_OK;
        }
        break;
    case 0x90:  // write
        if (!id_ok) {
            rc = FDC_ERR_ID;
        } else if (f.image->read_only) {
            rc = FDC_ERR_WPROT;
        } else if (disk_image_write_sector(f.image, data, track, sector) != 0) {
            log_error(fdc_log, "Could not update T:%u S:%u on disk image.", track, sector);
            rc = FDC_ERR_SYNC;
        } else {
            rc = FDC_ERR_OK;
        }
        break;
    case 0xa0: {  // verify
        uint8_t sector_data[256];
        if (!id_ok) {
            rc = FDC_ERR_ID;
        } else if (disk_image_read_sector(f.image, sector_data, track, sector) != 0) {
            log_error(fdc_log, "Cannot read T:%u S:%u from disk image.", track, sector);
            rc = FDC_ERR_SYNC;
        } else {
            rc = std::memcmp(sector_data, data, 256) != 0 ? FDC_ERR_DCHECK : FDC_ERR_OK;
        }
        break;
    }
    case 0xb0:  // seek: the header of the disk under the head
        header[0] = disk_id[0];
        header[1] = disk_id[1];
        header[3] = 1;
        rc = FDC_ERR_OK;
        break;
    case 0xc0:  // bump
        f.last_track = 1;
        if (sys.drive_type == DRIVE_TYPE_2040) {
            header[2] = 18;
        }
        rc = FDC_ERR_OK;
        break;
    case 0xd0:  // execute: only the DOS's own restart sequences are understood
        if (is_8050_group(sys.drive_type)) {
            static const uint8_t jump[4] = { 0x78, 0x6c, 0xfc, 0xff };
            if (std::memcmp(sys.buffer + DATA_OFFSET, jump, 4) == 0) {
                // The handshake starts over at the next alarm. Returning at once leaves the job
                // byte 0 and the head position as it was.
                sys.state = FDC_RESET0;
                return 0;
            }
        } else if (is_4040_group(sys.drive_type)) {
            if (std::memcmp(sys.buffer + DATA_OFFSET, rom_at(sys, 0xd2f8), 0x100) == 0) {
                // This group re-enters at RESET2, where the controller waits for b[0] to be 0
                // before it answers.
                sys.state = FDC_RESET2;
                return 0;
            }
        }
        // The code in the buffer is not run by this job, so anything unknown is refused.
        rc = FDC_ERR_SYNC;
        break;
    case 0xe0: {  // format
        const int match = format_code_matches(sys);
        if (match < 0) {
            rc = FDC_ERR_SYNC;
        } else if (!match) {
            // Unknown code leaves the disk untouched, and the job is still reported as done.
            rc = FDC_ERR_OK;
        } else if (f.image->read_only) {
            rc = FDC_ERR_WPROT;
        } else {
            rc = format_disk(f.image, sys);
            // The new ID comes from the job's header. It is set after the sectors are zeroed, so
            // that the wipe cannot take it away again.
            file_system_bam_set_disk_id(dnr + 8, header);
        }
        break;
    }
    case 0xf0:
        rc = id_ok ? FDC_ERR_OK : FDC_ERR_ID;
        break;
    // Other values with bit 7 set, such as 0x82, end with 0, which frees the slot without an error
    // code.
    default:
        rc = 0;
        break;
    }

    // Half tracks count double: track 18 becomes 36. The position belongs to the drive that did
    // the job, not to the controller's unit.
    drive_context[dnr]->drive->half_track = 2 * static_cast<int>(track);
    f.last_track = static_cast<int>(track);
    f.last_sector = static_cast<int>(sector);
    return rc;
}

// A new disk for the DOS: the flag it polls, once per change.
void announce_change(fdc_t &f, uint8_t *flag)
{
    // Each attach or detach adds 2 to the count and each scan takes off 1 while it sets the flag.
    // Swapping a disk (detach, then attach) thus raises the flag in four scans running, even if
    // the DOS clears it in between.
    if (f.image_change) {
        *flag = 1;
        f.image_change--;
    }
}

// The controller's state machine, run by its alarm. The states go RESET0, RESET1, RESET2, RUN,
// except that a 2040 goes from RESET0 straight to RUN. The waiting states look at the shared RAM
// again every 2000 cycles, and each live state must rearm the alarm or the controller stops. The
// data pointer carries the unit index, not an address.
void job_alarm(CLOCK offset, void *data)
{
    (void)offset;
    const unsigned int fnum = static_cast<unsigned int>(reinterpret_cast<uintptr_t>(data));
    fdc_t &sys = fdc[fnum];
    uint8_t *b = sys.buffer;
    const bool big = is_8050_group(sys.drive_type);

    switch (sys.state) {
    case FDC_RESET0:
        drive_context[fnum]->drive->half_track = big ? 76 : 36;
        // b[0] is the handshake byte. The 8050 group's DOS has to clear this value before RESET1
        // goes on.
        b[0] = big ? 2 : 0x3f;
        sys.state = sys.drive_type == DRIVE_TYPE_2040 ? FDC_RUN : FDC_RESET1;
        rearm(sys, 2000);
        break;
    case FDC_RESET1:
        if (big) {
            if (b[0] == 0) {
                b[0] = 1;
                sys.state = FDC_RESET2;
            }
        } else if (b[3] == 0xd0) {
            // The 4040 group answers with an execute job in slot 0 instead. It is cleared by hand
            // here, because the slots are not scanned before RUN.
            b[3] = 0;
            sys.state = FDC_RESET2;
        }
        rearm(sys, 2000);
        break;
    case FDC_RESET2:
        // The DOS must have set b[0] to 0 before the controller writes its next answer.
        if (b[0] != 0) {
            rearm(sys, 2000);
        } else if (big) {
            b[1] = 0x0e;
            b[2] = 0x2d;
            // format_tracks later reads this byte to choose between 77 and 154 tracks.
            b[0xac] = sys.drive_type == DRIVE_TYPE_8050 ? 1 : 2;
            b[0xea] = 1;
            b[0xee] = 5;
            b[0] = 3;
            sys.state = FDC_RUN;
            rearm(sys, 10000);
        } else if (is_4040_group(sys.drive_type)) {
            b[0] = 0x0f;
            sys.state = FDC_RUN;
            rearm(sys, 10000);
        } else {
            rearm(sys, 2000);
        }
        break;
    case FDC_RUN:
        // Disk changes are flagged before the jobs of the same pass are carried out. Only a dual
        // unit 8 also reports for unit 9's image.
        announce_change(sys, &b[0xa6]);
        if (fnum == 0 && drive_check_dual(sys.drive_type)) {
            announce_change(fdc[1], &b[0xa7]);
        }
        // Slots are served from 14 down to 0, all in one alarm call. The result codes have bit 7
        // clear, so overwriting the job byte both reports the result and keeps the job from
        // running again.
        for (int s = NUM_SLOTS - 1; s >= 0; s--) {
            const uint8_t job = b[JOB_BASE + s];
            if (job & 0x80) {
                b[JOB_BASE + s] = do_job(fnum, static_cast<unsigned int>(s), job & 1, job, b + HEADER_BASE + 8 * s);
            }
        }
        b[0xa1] = 0;
        b[0xa2] = 0;
        rearm(sys, 30000);
        break;
    default:
        alarm_unset(sys.alarm);
        break;
    }
}

void clk_overflow(CLOCK amount, void *data)
{
    fdc_t &f = fdc[reinterpret_cast<uintptr_t>(data)];
    if (f.state != FDC_UNUSED) {
        // Follows the clock when it is set back. A due time below the amount becomes 0 instead of
        // going negative: 500 less 600 gives 0.
        f.alarm_clk = f.alarm_clk > amount ? f.alarm_clk - amount : 0;
    }
}

void detach_in_use(unsigned int index)
{
    fdc_t &f = fdc[index];
    if (f.image != nullptr) {
        fdc_detach_image(f.image, index + 8);
        // The detach has just added 2 to the count. Clearing it means letting go during a reset is
        // not itself announced as a disk change.
        f.image_change = 0;
    }
}

} // namespace

// ---- Life cycle --------------------------------------------------------------------------------

void fdc_init(drive_context_t *drv)
{
    const unsigned int i = drv->unit;
    if (i >= DRIVE_NUM) {
        return;
    }
    if (fdc_log == LOG_ERR) {
        fdc_log = log_open("fdc");
    }
    fdc_t &f = fdc[i];
    char *name = string_format("fdc%u", i);
    f.alarm = alarm_new(drv->cpu->alarm_context, name, job_alarm, reinterpret_cast<void *>(uintptr_t{ i }));
    lib_free(name);
    f.clk = drv->clock;
    // The buffer starts at byte 256 of the drive's RAM, so offset 0x100 here is RAM address $0200.
    // The ROM copy begins at $8000, which puts $C000 at 0x4000.
    f.buffer = drv->cpud->ram + 0x100;
    f.rom = drv->drive->rom + 0x4000;
    clk_guard_add_callback(drv->cpu->clk_guard, clk_overflow, reinterpret_cast<void *>(uintptr_t{ i }));
}

void fdc_reset(unsigned int unit, unsigned int type)
{
    if (unit >= DRIVE_NUM) {
        return;
    }
    fdc_t &f = fdc[unit];
    if (f.alarm == nullptr) {
        return;  // not set up
    }
    const bool was_dual = unit == 0 && drive_check_dual(f.drive_type);
    // Both offered images are noted first, because detaching clears realimage.
    disk_image_t *offered = f.realimage;
    disk_image_t *offered_second = was_dual || (unit == 0 && drive_check_dual(type)) ? fdc[1].realimage : nullptr;

    // Must come before drive_type changes: the detach goes by the old type to decide whether the
    // image is the controller's.
    detach_in_use(unit);
    if (was_dual) {
        detach_in_use(1);
        fdc[1].realimage = offered_second;  // still unit 9's, whoever takes it next
    }
    if (drive_check_fdc(type)) {
        f.drive_type = type;
        f.state = FDC_RESET0;
        // Sets the base from the present clock; the later alarms add to it through rearm.
        f.alarm_clk = *f.clk + 20;
        alarm_set(f.alarm, f.alarm_clk);
    } else {
        f.drive_type = 0;
        f.state = FDC_UNUSED;
        alarm_unset(f.alarm);
    }
    // Offered again only now that the new type is set, as the type decides which kinds are taken.
    // A taken image counts as a change, so the DOS hears of it after the handshake.
    if (offered != nullptr) {
        fdc_attach_image(offered, unit + 8);
    }
    if (unit == 0 && drive_check_dual(type) && offered_second != nullptr) {
        fdc_attach_image(offered_second, 9);
    }
}

// ---- Images ------------------------------------------------------------------------------------

int fdc_attach_image(disk_image_t *image, unsigned int unit)
{
    if (unit < 8 || unit > 9 || image == nullptr) {
        return -1;
    }
    const unsigned int i = unit - 8;
    fdc_t &f = fdc[i];
    // Noted before the checks, so a refused image is still there for the next reset to offer.
    f.realimage = image;
    const unsigned int type = deciding_type(i);
    if (type == 0) {
        return -1;
    }
    const char *kind = kind_name(type, image);
    if (kind[0] == '\0') {
        return -1;
    }
    disk_image_attach_log(image, fdc_log, unit, kind);
    f.image = image;
    f.image_change += 2;
    return 0;
}

int fdc_detach_image(disk_image_t *image, unsigned int unit)
{
    if (unit < 8 || unit > 9 || image == nullptr) {
        return -1;
    }
    const unsigned int i = unit - 8;
    fdc_t &f = fdc[i];
    // Forgotten even if the result is -1, so that no later reset brings the image back.
    f.realimage = nullptr;
    const unsigned int type = deciding_type(i);
    if (type == 0) {
        return -1;
    }
    const char *kind = kind_name(type, image);
    if (kind[0] == '\0') {
        return -1;
    }
    disk_image_detach_log(image, fdc_log, unit, kind);
    f.image_change += 2;
    f.image = nullptr;
    return 0;
}

// ---- Snapshot ----------------------------------------------------------------------------------

namespace {
constexpr uint8_t SNAP_MAJOR = 0;
constexpr uint8_t SNAP_MINOR = 0;
} // namespace

int fdc_snapshot_write_module(snapshot_t *s, int unit)
{
    if (unit < 0 || unit >= DRIVE_NUM) {
        return -1;
    }
    const fdc_t &f = fdc[unit];
    // An idle controller writes no module and this counts as success.
    if (f.state == FDC_UNUSED) {
        return 0;
    }
    char *name = string_format("FDC%d", unit);
    snapshot_module_t *m = snapshot_module_create(s, name, SNAP_MAJOR, SNAP_MINOR);
    lib_free(name);
    if (m == nullptr) {
        return -1;
    }
    // The alarm is saved as the cycles still to go, since the clock may stand elsewhere when the
    // snapshot is read. The constant 1 is the count that the reader checks before the track and
    // sector.
    const int rc = snapshot_module_write_byte(m, static_cast<uint8_t>(f.state)) < 0 ||
                   snapshot_module_write_dword(m, f.alarm_clk - *f.clk) < 0 || snapshot_module_write_byte(m, 1) < 0 ||
                   snapshot_module_write_byte(m, static_cast<uint8_t>(f.last_track)) < 0 ||
                   snapshot_module_write_byte(m, static_cast<uint8_t>(f.last_sector)) < 0;
    // The close comes first in the test so that the module is closed even after a failed write.
    if (snapshot_module_close(m) < 0 || rc) {
        return -1;
    }
    return 0;
}

// Everything is read and checked before the controller takes any of it.
int fdc_snapshot_read_module(snapshot_t *s, int unit)
{
    if (unit < 0 || unit >= DRIVE_NUM) {
        return -1;
    }
    fdc_t &f = fdc[unit];
    char *name = string_format("FDC%d", unit);
    uint8_t vmajor = 0, vminor = 0;
    snapshot_module_t *m = snapshot_module_open(s, name, &vmajor, &vminor);
    if (m == nullptr) {
        log_message(fdc_log, "Could not find snapshot module %s", name);
        lib_free(name);
        return -1;
    }
    // Only the major number is compared; a newer minor one is accepted.
    if (vmajor > SNAP_MAJOR) {
        log_error(fdc_log, "Snapshot module version (%d.%d) newer than %d.%d.", vmajor, vminor, SNAP_MAJOR, SNAP_MINOR);
        snapshot_module_close(m);
        lib_free(name);
        return -1;
    }
    uint8_t state = 0, count = 0, track = 0, sector = 0;
    uint32_t alarm_offset = 0;
    bool ok = snapshot_module_read_byte(m, &state) == 0 && snapshot_module_read_dword(m, &alarm_offset) == 0 &&
              snapshot_module_read_byte(m, &count) == 0 && snapshot_module_read_byte(m, &track) == 0 &&
              snapshot_module_read_byte(m, &sector) == 0;
    // A count above 1 means two more bytes follow; they are read and dropped.
    if (ok && count > 1) {
        uint8_t ignored[2];
        ok = snapshot_module_read_byte_array(m, ignored, 2) == 0;
    }
    if (!ok || state > FDC_RUN) {
        log_error(fdc_log, "Snapshot module %s is too short or damaged.", name);
        snapshot_module_close(m);
        lib_free(name);
        return -1;
    }
    lib_free(name);
    if (snapshot_module_close(m) < 0) {
        return -1;
    }
    // Drive type and images are not in the module, so they stay as the unit has them.
    f.state = state;
    f.last_track = track;
    f.last_sector = sector;
    if (f.alarm != nullptr) {
        if (state != FDC_UNUSED) {
            // With 12000 cycles saved and the clock now at 500000, the alarm is due at 512000.
            f.alarm_clk = *f.clk + alarm_offset;
            alarm_set(f.alarm, f.alarm_clk);
        } else {
            alarm_unset(f.alarm);
        }
    }
    return 0;
}

fdc_status_t fdc_status(unsigned int unit)
{
    if (unit >= DRIVE_NUM) {
        // A unit out of range gives an all-zero status, which reads as FDC_UNUSED with no images.
        return fdc_status_t{};
    }
    const fdc_t &f = fdc[unit];
    return fdc_status_t{ f.state, f.drive_type, f.last_track, f.last_sector, f.image_change, f.image, f.realimage,
                         f.alarm_clk };
}
