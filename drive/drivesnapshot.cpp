// The true drives of units 8 and 9 in a machine snapshot. Writing puts out the group in
// its fixed order; reading first parses every module of the group into records and checks
// each field a drive would use as an index or a divisor (head position, head offset, zone
// table, track lengths, types, sizes), and only then applies them. Should a chip module
// still refuse while the group is applied, the drives go back to the state saved just
// before, so a refused snapshot leaves the drives as they were.
#include "drive/drivesnapshot.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "drive/drivecpu.h"
#include "drive/driveexp.h"
#include "drive/drivemem.h"
#include "drive/drivesync.h"
#include "drive/rotation.h"
#include "drive/wd1770.h"
#include "framework/interrupt.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/snapshot.h"
#include "framework/util.h"
#include "framework/zfile.h"
#include "media/attach.h"
#include "media/diskimage/diskformat.h"
#include "media/diskimage/diskimage.h"
#include "media/diskimage/gcr.h"
#include "media/vdrive/vdrive.h"
#include "system/sys.h"

namespace {

// version_newer refuses a module whose major number is above the reader's, so raising a major here
// shuts the new snapshots out of readers that still have the old number. Raising a minor does not.
constexpr uint8_t DRIVE_MAJOR = 1, DRIVE_MINOR = 0;
constexpr uint8_t CPU_MAJOR = 1, CPU_MINOR = 1;
constexpr uint8_t IMAGE_MAJOR = 1, IMAGE_MINOR = 0;
constexpr uint8_t GCR_MAJOR = 1, GCR_MINOR = 0;
constexpr uint8_t ROM_MAJOR = 1, ROM_MINOR = 0;
constexpr unsigned int SNAP_UNITS = 2;  // units 8 and 9
// The GCR store has a fixed stride: row n starts at n * GCR_MAX_TRACK_SIZE whatever the track's
// real length, so the data and the speed zones both have this size in the module.
constexpr uint32_t GCR_BYTES = GCR_MAX_TRACKS * GCR_MAX_TRACK_SIZE;

log_t snap_log = LOG_DEFAULT;

// The log is opened by the first message and kept. Messages go through this function rather than
// snap_log, which is still LOG_DEFAULT until then.
log_t drive_snapshot_log()
{
    static bool opened = false;
    if (!opened) {
        snap_log = log_open("DriveSnapshot");
        opened = true;
    }
    return snap_log;
}

bool type_in(unsigned int type, std::initializer_list<unsigned int> types)
{
    for (unsigned int t : types) {
        if (t == type) {
            return true;
        }
    }
    return false;
}

// The 1570 counts here and not with the 1571, because its head has one side: this predicate sets
// the half-track limit and the rows that must hold a track.
bool is_1541_family(unsigned int type)
{
    return type_in(type, { DRIVE_TYPE_1541, DRIVE_TYPE_1541II, DRIVE_TYPE_1551, DRIVE_TYPE_1570, DRIVE_TYPE_2031 });
}

bool is_1571(unsigned int type)
{
    return type == DRIVE_TYPE_1571 || type == DRIVE_TYPE_1571CR;
}

// Bytes of drive RAM a type's CPU module carries.
unsigned int ram_size(unsigned int type)
{
    if (is_1541_family(type) || is_1571(type)) {
        return 0x800;
    }
    if (type == DRIVE_TYPE_1581) {
        return 0x2000;
    }
    if (type_in(type, { DRIVE_TYPE_1001, DRIVE_TYPE_2040, DRIVE_TYPE_3040, DRIVE_TYPE_4040, DRIVE_TYPE_8050,
                        DRIVE_TYPE_8250 })) {
        return 0x1100;
    }
    return 0;
}

// The ROM area of a type in the unit's ROM copy ($8000-$FFFF): offset and size; false for
// a type without one. The 1551's 16 KB are at $C000 both ways.
bool rom_area(unsigned int type, unsigned int *offset, unsigned int *size)
{
    // Each pair adds up to 0x8000, since every ROM ends at $FFFF. The offset is the start address
    // less $8000: the 2040's $E000 gives 0x6000, and 0x2000 bytes remain. When the result is
    // false, offset and size are left unset, so callers must test it before using them.
    if (type_in(type, { DRIVE_TYPE_1541, DRIVE_TYPE_1541II, DRIVE_TYPE_1551, DRIVE_TYPE_1001, DRIVE_TYPE_2031,
                        DRIVE_TYPE_8050, DRIVE_TYPE_8250 })) {
        *offset = 0x4000;
        *size = 0x4000;
    } else if (type_in(type, { DRIVE_TYPE_1570, DRIVE_TYPE_1571, DRIVE_TYPE_1571CR, DRIVE_TYPE_1581 })) {
        *offset = 0;
        *size = 0x8000;
    } else if (type == DRIVE_TYPE_2040) {
        *offset = 0x6000;
        *size = 0x2000;
    } else if (type == DRIVE_TYPE_3040 || type == DRIVE_TYPE_4040) {
        *offset = 0x5000;
        *size = 0x3000;
    } else {
        return false;
    }
    return true;
}

// Bytes of the images an "IMAGE%i" module may carry (those a floppy controller serves:
// D81, D80 and D82); 0 for any other type code.
uint32_t image_module_size(unsigned int image_type)
{
    // An unknown type code finds no format and gives 0 as well, so callers need one test for both
    // "unknown" and "not carried as an image".
    const diskformat_t *format = diskformat_by_type(image_type);
    return format != nullptr && format->drives != DISKFORMAT_DRIVES_1541 ? format->size : 0;
}

// The store row of a half-track, kept inside the store as the head does.
unsigned int store_row(int half_track)
{
    // Half-track 2 is track 1 and row 0; half-track 36 is track 18 and row 17; an odd half-track
    // shares the row of the one below it, 37 also giving 17. Half-tracks 0 and 1 would give -1 and
    // are held at row 0.
    const int row = half_track / 2 - 1;
    return row < 0 ? 0u : row >= GCR_MAX_TRACKS ? GCR_MAX_TRACKS - 1u : static_cast<unsigned int>(row);
}

// The highest half-track a type's head may be on.
int max_half_track(unsigned int type)
{
    // 84 half-tracks are 42 tracks on one side. The 1571's 140 run through both sides, 70
    // half-tracks each, which is why apply_group can tell the side from the half-track alone.
    if (is_1541_family(type)) {
        return 84;
    }
    if (is_1571(type)) {
        return 140;
    }
    return 168;
}

// Rows a type's head reads, which must hold a track.
unsigned int reachable_rows(unsigned int type)
{
    // This must agree with max_half_track: half-track 84 is row 41, the last of 42 rows. Types
    // that get 0 may have a GCR store with empty rows throughout.
    return is_1541_family(type) ? 42 : is_1571(type) ? GCR_MAX_TRACKS : 0;
}

// dnr counts from 0, so 0 is unit 8. The dual drives fit only there; unit 9 may still be recorded
// as an 8050 or 8250, and unit_runs then keeps it from being set up as a drive of its own.
bool unit_takes_type(unsigned int dnr, unsigned int type)
{
    if (type == DRIVE_TYPE_NONE) {
        return true;
    }
    if (type_in(type, { DRIVE_TYPE_1001, DRIVE_TYPE_1541, DRIVE_TYPE_1541II, DRIVE_TYPE_1551, DRIVE_TYPE_1570,
                        DRIVE_TYPE_1571, DRIVE_TYPE_1571CR, DRIVE_TYPE_1581, DRIVE_TYPE_2031 })) {
        return true;
    }
    if (dnr == 0) {
        return type_in(type, { DRIVE_TYPE_2040, DRIVE_TYPE_3040, DRIVE_TYPE_4040, DRIVE_TYPE_8050, DRIVE_TYPE_8250 });
    }
    return type == DRIVE_TYPE_8050 || type == DRIVE_TYPE_8250;  // the dual drive's second half: off
}

// Whether a unit of the type runs as a true drive after reading.
bool unit_runs(unsigned int dnr, unsigned int type)
{
    // This decides three things that must match: which units need a CPU module, which need a clock
    // multiplier of at least 1, and which setup_unit enables.
    if (type == DRIVE_TYPE_NONE) {
        return false;
    }
    return dnr == 0 || !(type == DRIVE_TYPE_8050 || type == DRIVE_TYPE_8250);
}

// ---- The "DRIVE" module -------------------------------------------------------------------

struct unit_record {
    // The widths are those of the module, not of drive_t, whose fields are narrowed when written
    // and widened again in apply_group.
    uint32_t rotation_fraction, attach_clock, rotation_bits;
    uint8_t byte_ready_level, clock_multiplier;
    uint16_t half_track;
    uint32_t detach_clock;
    uint8_t disk_id[2];
    uint8_t extend_policy, rotation_finish_byte;
    uint32_t gcr_head_offset;
    uint8_t gcr_read_value, gcr_write_value, idle_method, rotation_last_mode, parallel_cable, read_only;
    uint32_t rotation_last_clock, table_position, type;
};

// The have_ flags mark the tail of the module, which may be absent. Where a flag is false, the
// unit keeps the value it had before reading.
struct drive_record {
    uint32_t video_standard;
    unit_record unit[SNAP_UNITS];
    bool have_attach_detach[SNAP_UNITS];
    uint32_t attach_detach_clock[SNAP_UNITS];
    bool have_byte_ready[SNAP_UNITS];
    uint8_t byte_ready_edge[SNAP_UNITS], byte_ready_active[SNAP_UNITS];
};

// What a unit's modules carry besides the "DRIVE" record.
struct unit_modules {
    // noimage, image, gcr and rom become true only after their module has been read and checked,
    // and the apply functions look at the flag before the data. With all of them false, the unit's
    // disk and ROM copy are left as they are.
    bool noimage = false;
    bool image = false;
    uint16_t image_type = 0;
    std::vector<uint8_t> image_bytes;
    bool gcr = false;
    std::vector<uint8_t> gcr_data, gcr_zones;
    uint32_t gcr_sizes[GCR_MAX_TRACKS] = {};
    bool rom = false;
    std::vector<uint8_t> rom_bytes;
};

// The order and widths here are the file format, and read_unit must follow them field for field.
// The second unit's record comes straight after the first, so a field added here would shift
// everything behind it; the tail written by write_group is the place that can grow.
int write_unit(snapshot_module_t *m, const drive_t *d, int table_position)
{
    if (snapshot_module_write_dword(m, d->rotation_fraction) < 0 || snapshot_module_write_dword(m, d->attach_clock) < 0
        || snapshot_module_write_dword(m, d->rotation_bits) < 0
        || snapshot_module_write_byte(m, static_cast<uint8_t>(d->byte_ready_level)) < 0
        || snapshot_module_write_byte(m, static_cast<uint8_t>(d->clock_multiplier)) < 0
        || snapshot_module_write_word(m, static_cast<uint16_t>(d->half_track)) < 0
        || snapshot_module_write_dword(m, d->detach_clock) < 0 || snapshot_module_write_byte(m, d->disk_id[0]) < 0
        || snapshot_module_write_byte(m, d->disk_id[1]) < 0
        || snapshot_module_write_byte(m, static_cast<uint8_t>(d->extend_policy)) < 0
        || snapshot_module_write_byte(m, static_cast<uint8_t>(d->rotation_finish_byte)) < 0
        || snapshot_module_write_dword(m, d->gcr_head_offset) < 0 || snapshot_module_write_byte(m, d->gcr_read_value) < 0
        || snapshot_module_write_byte(m, d->gcr_write_value) < 0
        || snapshot_module_write_byte(m, static_cast<uint8_t>(d->idle_method)) < 0
        || snapshot_module_write_byte(m, static_cast<uint8_t>(d->rotation_last_mode)) < 0
        || snapshot_module_write_byte(m, static_cast<uint8_t>(d->parallel_cable)) < 0
        || snapshot_module_write_byte(m, static_cast<uint8_t>(d->read_only)) < 0
        || snapshot_module_write_dword(m, d->rotation_last_clock) < 0
        || snapshot_module_write_dword(m, static_cast<uint32_t>(table_position)) < 0
        || snapshot_module_write_dword(m, d->type) < 0) {
        return -1;
    }
    return 0;
}

// Stops at the first read that fails, which leaves the remaining fields as they were. The caller
// has cleared the record, and refuses it in that case.
int read_unit(snapshot_module_t *m, unit_record *u)
{
    if (snapshot_module_read_dword(m, &u->rotation_fraction) < 0 || snapshot_module_read_dword(m, &u->attach_clock) < 0
        || snapshot_module_read_dword(m, &u->rotation_bits) < 0 || snapshot_module_read_byte(m, &u->byte_ready_level) < 0
        || snapshot_module_read_byte(m, &u->clock_multiplier) < 0 || snapshot_module_read_word(m, &u->half_track) < 0
        || snapshot_module_read_dword(m, &u->detach_clock) < 0 || snapshot_module_read_byte(m, &u->disk_id[0]) < 0
        || snapshot_module_read_byte(m, &u->disk_id[1]) < 0 || snapshot_module_read_byte(m, &u->extend_policy) < 0
        || snapshot_module_read_byte(m, &u->rotation_finish_byte) < 0
        || snapshot_module_read_dword(m, &u->gcr_head_offset) < 0 || snapshot_module_read_byte(m, &u->gcr_read_value) < 0
        || snapshot_module_read_byte(m, &u->gcr_write_value) < 0 || snapshot_module_read_byte(m, &u->idle_method) < 0
        || snapshot_module_read_byte(m, &u->rotation_last_mode) < 0 || snapshot_module_read_byte(m, &u->parallel_cable) < 0
        || snapshot_module_read_byte(m, &u->read_only) < 0 || snapshot_module_read_dword(m, &u->rotation_last_clock) < 0
        || snapshot_module_read_dword(m, &u->table_position) < 0 || snapshot_module_read_dword(m, &u->type) < 0) {
        return -1;
    }
    return 0;
}

// Only the major number decides, the minor ones just appear in the message: a reader at 1.0 takes
// a module marked 1.7 and refuses 2.0.
bool version_newer(uint8_t major, uint8_t minor, uint8_t our_major, uint8_t our_minor)
{
    if (major > our_major) {
        log_error(drive_snapshot_log(), "Snapshot module version (%d.%d) newer than %d.%d.", major, minor, our_major,
                  our_minor);
        return true;
    }
    return false;
}

// Refuses with the message; -1.
int refuse(const char *format, unsigned int unit, unsigned long value)
{
    // The unit prefix is joined to the caller's text at run time, so the compiler cannot check the
    // arguments. Each format passed in must hold exactly one conversion, %lu, for value; the unit
    // is the number the user knows, 8 or 9.
    std::string text = "Unit %u: ";
    text += format;
    log_error(drive_snapshot_log(), text.c_str(), unit, value);
    return -1;
}

int parse_drive_module(snapshot_module_t *m, drive_record *r)
{
    // Clearing by bytes works because the record and its units are plain data; a member with a
    // constructor, such as a vector, would have to be kept out of it. The false flags this leaves
    // stand for a missing tail.
    std::memset(r, 0, sizeof *r);
    if (snapshot_module_read_dword(m, &r->video_standard) < 0 || read_unit(m, &r->unit[0]) < 0
        || read_unit(m, &r->unit[1]) < 0) {
        log_error(drive_snapshot_log(), "The DRIVE module is short.");
        return -1;
    }
    for (unsigned int i = 0; i < SNAP_UNITS; i++) {
        // The tail holds both units' clocks first and then both pairs of byte-ready values. A
        // module that ends earlier is still accepted: the loop stops at the first value that is
        // not there, and the flags from that point on stay false.
        r->have_attach_detach[i] = snapshot_module_read_dword(m, &r->attach_detach_clock[i]) == 0;
        if (!r->have_attach_detach[i]) {
            break;
        }
    }
    for (unsigned int i = 0; i < SNAP_UNITS; i++) {
        r->have_byte_ready[i] = snapshot_module_read_byte(m, &r->byte_ready_edge[i]) == 0
                                && snapshot_module_read_byte(m, &r->byte_ready_active[i]) == 0;
        if (!r->have_byte_ready[i]) {
            break;
        }
    }
    // The setting is signed but goes out as a 32-bit word, so 0xffffffff comes back as -1 and
    // 0xfffffffe as -2.
    const int standard = static_cast<int>(r->video_standard);
    if (standard != -1 && standard != -2) {  // PAL, NTSC
        log_error(drive_snapshot_log(), "Unknown video standard %d in the DRIVE module.", standard);
        return -1;
    }
    for (unsigned int i = 0; i < SNAP_UNITS; i++) {
        const unit_record &u = r->unit[i];
        const unsigned int unit = i + 8;
        if (!unit_takes_type(i, u.type)) {
            return refuse("unknown or impossible drive type %lu.", unit, u.type);
        }
        // A RAM size of 0x800 picks out exactly the types of is_1541_family and is_1571. Their
        // heads start at half-track 2, so 0 and 1 are refused for them, while the other types may
        // stand on 0.
        if (u.half_track > max_half_track(u.type) || (u.type != DRIVE_TYPE_NONE && ram_size(u.type) == 0x800 && u.half_track < 2)) {
            return refuse("head on half-track %lu, out of range.", unit, u.half_track);
        }
        // A first bound that holds without a disk. parse_gcr_module tightens it to the real length
        // of the track under the head when the snapshot brings one.
        if (u.gcr_head_offset >= GCR_MAX_TRACK_SIZE) {
            return refuse("head offset %lu beyond the longest track.", unit, u.gcr_head_offset);
        }
        // A position must be the start of one of four blocks of 4096 entries: 0, 4096, 8192 and
        // 12288 pass, while 4097 and 16384 are refused.
        if (u.table_position % 4096 != 0 || u.table_position / 4096 > 3) {
            return refuse("rotation table position %lu out of range.", unit, u.table_position);
        }
        // A multiplier of 0 is let through only for a unit that will not run; a running one needs
        // 1 or 2.
        if (u.clock_multiplier > 2 || (unit_runs(i, u.type) && u.clock_multiplier < 1)) {
            return refuse("clock multiplier %lu out of range.", unit, u.clock_multiplier);
        }
        // rotation_fraction is stored in 32 bits but must fit in 16. The flags are held to 0 and
        // 1, so that nothing else gets into a drive through a byte-wide field.
        if (u.idle_method > 2 || u.extend_policy > 2 || u.read_only > 1 || u.rotation_finish_byte > 1
            || u.rotation_last_mode > 1 || u.rotation_fraction > 0xffff) {
            return refuse("drive state out of range (idle method %lu).", unit, u.idle_method);
        }
    }
    return 0;
}

// ---- "DRIVECPU%d" --------------------------------------------------------------------------

// Reads the module through without keeping anything: whether it is whole.
int check_cpu_module(snapshot_t *s, unsigned int dnr, unsigned int type)
{
    uint8_t major, minor;
    // Done while parsing, because read_cpu_module resets the drive before it reads. A short module
    // found only there would already have cost the running drive its state.
    snapshot_module_t *m = snapshot_module_open(s, drive_context[dnr]->cpu->snapshot_name, &major, &minor);
    if (m == nullptr) {
        log_error(drive_snapshot_log(), "Unit %u: no DRIVECPU%u module.", dnr + 8, dnr);
        return -1;
    }
    uint8_t bytes[12 + 16 + 16];
    // The RAM length depends on the type in the "DRIVE" module, so a CPU module saved for a drive
    // with less RAM shows up as short: 0x800 bytes do not fill a 1581's 0x2000.
    std::vector<uint8_t> ram(ram_size(type));
    const int rc = snapshot_module_read_byte_array(m, bytes, sizeof bytes) < 0
                           || (!ram.empty() && snapshot_module_read_byte_array(m, ram.data(), static_cast<unsigned int>(ram.size())) < 0)
                       ? -1
                       : 0;
    // The module is closed before the result is looked at, so that it does not stay open on the
    // refusing path.
    snapshot_module_close(m);
    if (rc < 0) {
        log_error(drive_snapshot_log(), "Unit %u: the DRIVECPU%u module is short.", dnr + 8, dnr);
        return -1;
    }
    return 0;
}

int read_cpu_module(drive_context_t *drv, snapshot_t *s)
{
    drivecpu_context_t *cpu = drv->cpu;
    uint8_t major, minor;
    snapshot_module_t *m = snapshot_module_open(s, cpu->snapshot_name, &major, &minor);
    if (m == nullptr) {
        return -1;
    }
    // The reset comes before the registers are stored, since afterwards it would replace the
    // values just read.
    drivecpu_reset(drv);
    uint32_t clock = 0;
    uint8_t a, x, y, sp, status;
    uint16_t pc;
    uint32_t opinfo, last_clk, accum, overrun;
    // Everything goes into locals first, so a module that ends here leaves the clock and the
    // registers as the reset made them, and not half filled.
    if (snapshot_module_read_dword(m, &clock) < 0 || snapshot_module_read_byte(m, &a) < 0
        || snapshot_module_read_byte(m, &x) < 0 || snapshot_module_read_byte(m, &y) < 0
        || snapshot_module_read_byte(m, &sp) < 0 || snapshot_module_read_word(m, &pc) < 0
        || snapshot_module_read_byte(m, &status) < 0 || snapshot_module_read_dword(m, &opinfo) < 0
        || snapshot_module_read_dword(m, &last_clk) < 0 || snapshot_module_read_dword(m, &accum) < 0
        || snapshot_module_read_dword(m, &overrun) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    *drv->clock = clock;
    cpu->last_opcode_info = opinfo;
    cpu->last_clk = last_clk;
    cpu->cycle_accum = accum;
    cpu->overrun = overrun;
    cpu->regs.a = a;
    cpu->regs.x = x;
    cpu->regs.y = y;
    cpu->regs.sp = sp;
    cpu->regs.pc = pc;
    // The CPU keeps N and Z outside p, and the mask 0x7d takes both bits out. For N the whole
    // status byte goes into n, where bit 7 counts; for Z a value of 0 means set. A status of 0xA3
    // becomes p = 0x21, n = 0xA3, z = 0, and writing joins them to 0xA3 again.
    cpu->regs.p = static_cast<uint8_t>(status & 0x7d);
    cpu->regs.n = status;
    cpu->regs.z = (status & 0x02) ? 0 : 1;
    log_message(drv->drive->log, "RESET (For undump).");
    // The interrupt state is cleared before the clocks and counts from the module are put in. The
    // machine's reset hook also has to run here, ahead of the chip modules that apply_group reads
    // next.
    interrupt_status_reset(cpu->int_status);
    const drive_machine_hooks_t *hooks = drive_machine_hooks();
    if (hooks->drive_reset != nullptr) {
        hooks->drive_reset(drv);
    }
    // apply_group has set the drive's type from the same record that check_cpu_module used, so
    // this is the size already found to be in the module.
    const unsigned int ram = ram_size(drv->drive->type);
    // The RAM lies between the interrupt clocks and the interrupt counts, as
    // drivecpu_snapshot_write_module puts it; reading both interrupt parts together would take RAM
    // bytes for counts.
    if (interrupt_snapshot_read_clocks(m, cpu->int_status) < 0
        || (ram != 0 && snapshot_module_read_byte_array(m, drv->cpud->ram, ram) < 0)) {
        snapshot_module_close(m);
        return -1;
    }
    // Called once the program counter and the RAM are those of the snapshot, not those the reset
    // left.
    drivecpu_set_bank_base(drv);
    interrupt_snapshot_read_counts(m, cpu->int_status);
    return snapshot_module_close(m);
}

// ---- The disk and ROM modules ------------------------------------------------------------

int parse_image_modules(snapshot_t *s, unsigned int dnr, unit_modules *u)
{
    uint8_t major, minor;
    char name[24];
    // "NOIMAGE" is looked for first and settles the matter: the unit will be emptied. With neither
    // module present the function succeeds with no flag set, and the unit keeps its disk.
    std::snprintf(name, sizeof name, "NOIMAGE%u", dnr);
    snapshot_module_t *m = snapshot_module_open(s, name, &major, &minor);
    if (m != nullptr) {
        snapshot_module_close(m);
        u->noimage = true;
        return 0;
    }
    std::snprintf(name, sizeof name, "IMAGE%u", dnr);
    m = snapshot_module_open(s, name, &major, &minor);
    if (m == nullptr) {
        return 0;
    }
    if (version_newer(major, minor, IMAGE_MAJOR, IMAGE_MINOR) || snapshot_module_read_word(m, &u->image_type) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    // The size comes from the type, not from the module, which limits how much the loop below can
    // collect.
    const uint32_t size = image_module_size(u->image_type);
    if (size == 0) {
        snapshot_module_close(m);
        log_error(drive_snapshot_log(), "Snapshot of disk image unknown (type %d)", u->image_type);
        return -1;
    }
    uint8_t sector[256];
    // Whole sectors are taken until the type's size is reached or the module ends. An image that
    // stops early is accepted; the sectors that did not come stay zero in the file apply_image
    // makes.
    while (u->image_bytes.size() < size && snapshot_module_read_byte_array(m, sector, sizeof sector) == 0) {
        u->image_bytes.insert(u->image_bytes.end(), sector, sector + sizeof sector);
    }
    uint8_t extra;
    // Trying for one more byte is how an overlong image is noticed: after the full size nothing
    // may be left.
    const bool too_long = snapshot_module_read_byte(m, &extra) == 0;
    snapshot_module_close(m);
    if (too_long) {
        return refuse("the disk image in the snapshot is larger than its type (%lu bytes).", dnr + 8, size);
    }
    u->image = true;
    return 0;
}

int parse_gcr_module(snapshot_t *s, unsigned int dnr, const unit_record &r, unit_modules *u)
{
    uint8_t major, minor;
    char name[24];
    std::snprintf(name, sizeof name, "GCRIMAGE%u", dnr);
    snapshot_module_t *m = snapshot_module_open(s, name, &major, &minor);
    if (m == nullptr) {
        return 0;
    }
    // Both vectors are sized before the reads, which write straight into their memory.
    u->gcr_data.resize(GCR_BYTES);
    u->gcr_zones.resize(GCR_BYTES);
    const bool whole = !version_newer(major, minor, GCR_MAJOR, GCR_MINOR)
                       && snapshot_module_read_byte_array(m, u->gcr_data.data(), GCR_BYTES) == 0
                       && snapshot_module_read_byte_array(m, u->gcr_zones.data(), GCR_BYTES) == 0
                       && snapshot_module_read_dword_array(m, u->gcr_sizes, GCR_MAX_TRACKS) == 0;
    snapshot_module_close(m);
    if (!whole) {
        log_error(drive_snapshot_log(), "Unit %u: the GCR disk in the snapshot is short.", dnr + 8);
        return -1;
    }
    const unsigned int reach = reachable_rows(r.type);
    // A row the head can reach must have a length, since the head's offset runs within it. For a
    // 1541 that is rows 0 to 41; higher rows may be empty, but no row may be longer than its slot
    // in the store.
    for (unsigned int row = 0; row < GCR_MAX_TRACKS; row++) {
        const uint32_t size = u->gcr_sizes[row];
        if (size > GCR_MAX_TRACK_SIZE || (size == 0 && row < reach)) {
            log_error(drive_snapshot_log(), "Unit %u: track %u of the GCR disk is %u bytes long.", dnr + 8, row + 1,
                      size);
            return -1;
        }
    }
    // One zone value belongs to each data byte, so the whole table is searched and not one entry
    // per track. Values 0 to 3 pass.
    for (unsigned int i = 0; i < GCR_BYTES; i++) {
        if (u->gcr_zones[i] > 3) {
            return refuse("speed zone %lu in the GCR disk.", dnr + 8, u->gcr_zones[i]);
        }
    }
    // The offset must lie inside the track under the head: on a track of 7692 bytes 7691 is the
    // last one allowed. On an empty row, which is possible for types without reachable rows, only
    // offset 0 passes.
    const uint32_t head_track = u->gcr_sizes[store_row(r.half_track)];
    if (r.gcr_head_offset >= (head_track != 0 ? head_track : 1)) {
        return refuse("head offset %lu beyond the track under the head.", dnr + 8, r.gcr_head_offset);
    }
    u->gcr = true;
    return 0;
}

int parse_rom_module(snapshot_t *s, unsigned int dnr, unsigned int type, unit_modules *u)
{
    uint8_t major, minor;
    char name[24];
    std::snprintf(name, sizeof name, "DRIVEROM%u", dnr);
    snapshot_module_t *m = snapshot_module_open(s, name, &major, &minor);
    if (m == nullptr) {
        return 0;
    }
    unsigned int offset, size;
    // Refused before the buffer is sized, since for a type without a ROM area size has no value.
    if (!rom_area(type, &offset, &size)) {
        snapshot_module_close(m);
        return refuse("a ROM in the snapshot for drive type %lu, which has none.", dnr + 8, type);
    }
    u->rom_bytes.resize(size);
    const int rc = snapshot_module_read_byte_array(m, u->rom_bytes.data(), size);
    snapshot_module_close(m);
    if (rc < 0) {
        return refuse("the ROM in the snapshot is short of %lu bytes.", dnr + 8, size);
    }
    u->rom = true;
    return 0;
}

// The image sectors into a temporary file of the type's size, attached to the unit; the
// file goes when the image is closed.
int apply_image(unsigned int dnr, const unit_modules &u)
{
    const unsigned int unit = dnr + 8;
    if (u.noimage) {
        file_system_detach_disk(static_cast<int>(unit));
        return 0;
    }
    if (!u.image) {
        return 0;
    }
    // The name is allocated by the call below and belongs to this function, so each path after a
    // successful open ends with lib_free.
    char *name = nullptr;
    FILE *f = sys_open_temp_file(&name, "w");
    if (f == nullptr) {
        log_error(drive_snapshot_log(), "Could not create temporary file!");
        return -1;
    }
    const uint32_t size = image_module_size(u.image_type);
    // Writing the last byte alone gives the file its full size, with zeros in front of it: an
    // image of 819200 bytes gets one byte at offset 819199. The sectors are filled in later
    // through the attached image.
    const bool sized = std::fseek(f, static_cast<long>(size) - 1, SEEK_SET) == 0 && std::fputc(0, f) != EOF;
    // The close stands first in the condition, so the file is also closed when the sizing failed.
    if (std::fclose(f) != 0 || !sized) {
        log_error(drive_snapshot_log(), "Could not create large temporary file");
        std::remove(name);
        lib_free(name);
        return -1;
    }
    // The attach (and the detach before it) would end a transfer and open the disk-change
    // window of the controller, whose state came from its own module: it keeps that state.
    const wd1770_t controller = *wd1770_get(dnr);
    const int attached = file_system_attach_disk(unit, name);
    wd1770_t *wd = wd1770_get(dnr);
    // The image pointer is the one part not put back: the saved copy may point to the disk from
    // before the attach, while this one belongs to the file just attached.
    struct disk_image_s *const taken = wd->image;
    *wd = controller;
    wd->image = taken;
    if (attached < 0) {
        log_error(drive_snapshot_log(), "Invalid Disk Image");
        std::remove(name);
        lib_free(name);
        return -1;
    }
    char *request = string_format("Disk image unit #%d imported from snapshot", static_cast<int>(unit));
    zfile_set_close_action(name, 1, request);
    lib_free(request);
    lib_free(name);

    vdrive_t *vdrive = file_system_get_vdrive(unit);
    disk_image_t *image = vdrive != nullptr ? vdrive->image : nullptr;
    if (image != nullptr) {
        size_t at = 0;
        // The sectors come without any numbers, so the geometry is found by trying: a refused
        // write ends the track and the next one starts at sector 0 with the same bytes. With 40
        // sectors to a track, sector 40 is refused and its data goes to sector 0 of the next. A
        // track that refuses sector 0 ends the disk, which also ends the loop when data is left
        // over.
        for (unsigned int t = 1; at < u.image_bytes.size(); t++) {
            unsigned int sec = 0;
            while (at < u.image_bytes.size() && disk_image_write_sector(image, u.image_bytes.data() + at, t, sec) == 0) {
                at += 256;
                sec++;
            }
            if (sec == 0) {
                break;
            }
        }
    }
    // The attach saw a file of zeros, so the BAM is read again now that the sectors are in place.
    vdrive_bam_reread_bam(unit);
    return 0;
}

void apply_gcr(drive_t *drive, const unit_modules &u)
{
    // A unit without a GCR store has nowhere to put the tracks and is passed over.
    if (!u.gcr || drive->gcr == nullptr) {
        return;
    }
    std::memcpy(drive->gcr->data, u.gcr_data.data(), GCR_BYTES);
    std::memcpy(drive->gcr->speed_zone, u.gcr_zones.data(), GCR_BYTES);
    std::memcpy(drive->gcr->track_size, u.gcr_sizes, sizeof u.gcr_sizes);
    drive->gcr_image_loaded = 1;
    // The tracks now come from the snapshot, not from the image the drive was using, so the link
    // to that image is cut.
    drive->image = nullptr;
}

void apply_rom(unsigned int dnr, drive_t *drive, const unit_modules &u)
{
    unsigned int offset, size;
    if (!u.rom || !rom_area(drive->type, &offset, &size)) {
        return;
    }
    // This replaces the bytes setup_unit took from the loaded image, so it has to run after it;
    // the other way round the snapshot's ROM would be lost.
    std::memcpy(drive->rom + offset, u.rom_bytes.data(), size);
    const drive_machine_hooks_t *hooks = drive_machine_hooks();
    if (hooks->drive_rom_do_checksum != nullptr) {
        hooks->drive_rom_do_checksum(dnr);
    }
}

// ---- The group -------------------------------------------------------------------------------

int write_group(snapshot_t *s, int save_disks, int save_roms)
{
    // Without true drives no "DRIVE" module is written, and its absence is the message: read_group
    // returns 1 for it and the callers switch true emulation off.
    if (!drive_true_emulation) {
        return 0;
    }
    // Tracks changed in the GCR store go back to their images first, so that image modules written
    // below hold the current sectors.
    drive_gcr_data_writeback_all();
    int positions[DRIVE_NUM] = {};
    rotation_table_get(positions);

    // Each unit's disk goes out in one form: as raw tracks when the drive holds a GCR image,
    // otherwise as sectors or as "NOIMAGE".
    bool as_gcr[SNAP_UNITS];
    for (unsigned int i = 0; i < SNAP_UNITS; i++) {
        as_gcr[i] = save_disks && drive_context[i]->drive->gcr_image_loaded == 1;
    }
    snapshot_module_t *m = snapshot_module_create(s, "DRIVE", DRIVE_MAJOR, DRIVE_MINOR);
    if (m == nullptr) {
        return -1;
    }
    // -1 stays in place if the setting cannot be read, and parse_drive_module accepts it.
    int video = -1;
    resources_get_int("MachineVideoStandard", &video);
    bool ok = snapshot_module_write_dword(m, static_cast<uint32_t>(video)) == 0;
    for (unsigned int i = 0; ok && i < SNAP_UNITS; i++) {
        ok = write_unit(m, drive_context[i]->drive, positions[i]) == 0;
    }
    // These two loops write the tail that parse_drive_module treats as optional, so their order,
    // all clocks and then all byte pairs, is part of the format.
    for (unsigned int i = 0; ok && i < SNAP_UNITS; i++) {
        ok = snapshot_module_write_dword(m, drive_context[i]->drive->attach_detach_clock) == 0;
    }
    for (unsigned int i = 0; ok && i < SNAP_UNITS; i++) {
        const drive_t *d = drive_context[i]->drive;
        ok = snapshot_module_write_byte(m, static_cast<uint8_t>(d->byte_ready_edge)) == 0
             && snapshot_module_write_byte(m, static_cast<uint8_t>(d->byte_ready_active)) == 0;
    }
    // The close is called even after a failed write, since it stands before the test of ok;
    // swapping the two would leave the module open.
    if (snapshot_module_close(m) < 0 || !ok) {
        return -1;
    }

    const drive_machine_hooks_t *hooks = drive_machine_hooks();
    for (unsigned int i = 0; i < SNAP_UNITS; i++) {
        drive_context_t *drv = drive_context[i];
        // A disabled unit has no CPU or chip modules. The reader skips the same units by going
        // through unit_runs.
        if (!drv->drive->enabled) {
            continue;
        }
        if (drivecpu_snapshot_write_module(drv, s) < 0
            || (hooks->drive_snapshot_write != nullptr && hooks->drive_snapshot_write(drv, s) < 0)) {
            return -1;
        }
    }
    if (save_disks) {
        // Disks are written for both units, enabled or not, as the virtual drive may have one
        // where no true drive runs.
        for (unsigned int i = 0; i < SNAP_UNITS; i++) {
            const int rc = as_gcr[i] ? drive_snapshot_write_gcrimage_module(s, i) : drive_snapshot_write_image_module(s, i);
            if (rc < 0) {
                return -1;
            }
        }
    }
    if (save_roms) {
        for (unsigned int i = 0; i < SNAP_UNITS; i++) {
            if (drive_context[i]->drive->enabled && drive_snapshot_write_rom_module(s, i) < 0) {
                return -1;
            }
        }
    }
    return 0;
}

// Sets a unit up as the type read (its ROM copy, map, idle method, LED and bus).
void setup_unit(unsigned int dnr, const unit_record &r)
{
    drive_context_t *drv = drive_context[dnr];
    drive_t *drive = drv->drive;
    const drive_machine_hooks_t *hooks = drive_machine_hooks();
    // drive->type is already the type read, set by apply_group before this call.
    if (!unit_runs(dnr, drive->type)) {
        drive_disable(drv);
        if (hooks->bus_status_drivetype_set != nullptr) {
            hooks->bus_status_drivetype_set(dnr + 8, 0);
        }
        return;
    }
    drive->enabled = 1;
    // The unit gets a fresh ROM copy before the traps are set: driverom_initialize_traps saves the
    // bytes it finds as the originals, and on a copy already patched it would save the patches.
    if (hooks->drive_rom_setup_image != nullptr) {
        hooks->drive_rom_setup_image(dnr);
    }
    drivesync_build_table(drv);
    // Builds the map from the new type; the tables still belong to the old type until here.
    drivemem_init(drv, drive->type);
    char *name = string_format("Drive%uIdleMethod", dnr + 8);
    // The idle method must be in force before the traps are set, because on a 1541 they patch the
    // ROM only when it is 2.
    resources_set_int(name, r.idle_method);
    lib_free(name);
    driverom_initialize_traps(drive);
    drive_set_led_color(drive->type, dnr);
    if (hooks->bus_status_drivetype_set != nullptr) {
        hooks->bus_status_drivetype_set(dnr + 8, 1);
    }
}

// Applies a group that parsed; -1 when a chip module refused (the drives then partly
// restored).
int apply_group(snapshot_t *s, const drive_record &r)
{
    // Changed tracks are written back while the drives still have their old type, head and disk;
    // later the store may be overwritten by the snapshot's tracks.
    drive_gcr_data_writeback_all();
    resources_set_int("DriveTrueEmulation", 1);

    int positions[DRIVE_NUM] = {};
    // The current positions of all units are fetched first, because rotation_table_set takes the
    // whole array back and the units other than 8 and 9 must keep theirs.
    rotation_table_get(positions);
    for (unsigned int i = 0; i < SNAP_UNITS; i++) {
        const unit_record &u = r.unit[i];
        drive_t *d = drive_context[i]->drive;
        d->rotation_fraction = u.rotation_fraction;
        d->rotation_bits = u.rotation_bits;
        d->byte_ready_level = u.byte_ready_level;
        d->half_track = u.half_track;
        d->disk_id[0] = u.disk_id[0];
        d->disk_id[1] = u.disk_id[1];
        d->extend_policy = u.extend_policy;
        d->rotation_finish_byte = u.rotation_finish_byte;
        d->gcr_head_offset = u.gcr_head_offset;
        d->gcr_read_value = u.gcr_read_value;
        d->gcr_write_value = u.gcr_write_value;
        d->idle_method = u.idle_method;
        d->rotation_last_mode = u.rotation_last_mode;
        d->parallel_cable = u.parallel_cable;
        d->read_only = u.read_only;
        d->rotation_last_clock = u.rotation_last_clock;
        // The comparison needs the old type, so it comes before the assignment below.
        if (d->type != u.type) {
            drivesync_clock_frequency(u.type, d);
        }
        d->type = u.type;
        d->clock_multiplier = u.clock_multiplier;
        if (r.have_byte_ready[i]) {
            d->byte_ready_edge = r.byte_ready_edge[i];
            d->byte_ready_active = r.byte_ready_active[i];
        }
        positions[i] = static_cast<int>(u.table_position);
    }
    // A second pass, after both units have their new type, head and multiplier, works out what
    // depends on them.
    for (unsigned int i = 0; i < SNAP_UNITS; i++) {
        drive_t *d = drive_context[i]->drive;
        if (d->gcr != nullptr) {
            // The pointer follows from the half-track and is not in the snapshot: half-track 36 is
            // row 17, so it points to data + 17 * GCR_MAX_TRACK_SIZE.
            d->gcr_track = d->gcr->data + store_row(d->half_track) * GCR_MAX_TRACK_SIZE;
        }
        if (is_1571(d->type) || d->type == DRIVE_TYPE_1570) {
            // The side and the clock of a 1570 or 1571 are the drive's own, not its port's
            // (a port bit set as an input reads 1 whatever the drive does): the head's
            // half-track tells the side, the second side's tracks lying above half-track 70,
            // and the clock multiplier the disk's speed.
            d->side = d->half_track > 70 ? 1 : 0;
            rotation_init_table(d->clock_multiplier == 2 ? 1 : 0, i);
        } else {
            if (d->type == DRIVE_TYPE_1581) {
                rotation_init_table(1, i);
            } else {
                d->side = 0;
                rotation_init_table(0, i);
            }
            resources_set_int("MachineVideoStandard", static_cast<int>(r.video_standard));
        }
    }
    // The positions go in after the rotation tables were initialised above, so that the snapshot's
    // values are the ones that remain.
    rotation_table_set(positions);
    for (unsigned int i = 0; i < SNAP_UNITS; i++) {
        setup_unit(i, r.unit[i]);
    }
    for (unsigned int i = 0; i < SNAP_UNITS; i++) {
        parallel_cable_write(0xff, 0, i);
    }

    const drive_machine_hooks_t *hooks = drive_machine_hooks();
    for (unsigned int i = 0; i < SNAP_UNITS; i++) {
        drive_context_t *drv = drive_context[i];
        if (!drv->drive->enabled) {
            continue;
        }
        // The CPU module must come before the chips: reading it runs the machine's reset hook,
        // which would undo chip state already loaded.
        if (read_cpu_module(drv, s) < 0
            || (hooks->drive_snapshot_read != nullptr && hooks->drive_snapshot_read(drv, s) < 0)) {
            log_error(drive_snapshot_log(), "Unit %u: a chip module of the drive was refused.", i + 8);
            // At this point one unit may be complete and the other not. The -1 becomes -2 in
            // read_group, which tells the caller to go back to the backup.
            return -1;
        }
    }
    return 0;
}

// The second half of applying, which cannot be refused any more: disks, ROMs, clocks.
void finish_group(const drive_record &r, const unit_modules *units)
{
    // The image is attached before the GCR tracks are copied, so that the tracks of the snapshot
    // have the last word over what the attach did to the drive.
    for (unsigned int i = 0; i < SNAP_UNITS; i++) {
        apply_image(i, units[i]);
        apply_gcr(drive_context[i]->drive, units[i]);
    }
    for (unsigned int i = 0; i < SNAP_UNITS; i++) {
        apply_rom(i, drive_context[i]->drive, units[i]);
    }
    // The track size is worked out anew here, after the copies, because apply_gcr may have changed
    // the lengths.
    for (unsigned int i = 0; i < SNAP_UNITS; i++) {
        drive_update_track_size(drive_context[i]->drive);
    }
    for (unsigned int i = 0; i < SNAP_UNITS; i++) {
        drive_context_t *drv = drive_context[i];
        if (drv->drive->type == DRIVE_TYPE_NONE) {
            continue;
        }
        drive_enable(drv);
        // The clocks are stored this late because the disks have been attached and the drive
        // enabled by now; the snapshot's times then stand, and not those of the loading.
        drv->drive->attach_clock = r.unit[i].attach_clock;
        drv->drive->detach_clock = r.unit[i].detach_clock;
        if (r.have_attach_detach[i]) {
            drv->drive->attach_detach_clock = r.attach_detach_clock[i];
        }
    }
    const drive_machine_hooks_t *hooks = drive_machine_hooks();
    if (hooks->bus_update_after_undump != nullptr) {
        hooks->bus_update_after_undump();
    }
    drive_update_ui_status();
}

// Parses the group and, when it all holds, applies it. 1 when there is no "DRIVE"
// module, 0 when applied, -1 refused (nothing changed) or -2 refused while applying.
int read_group(snapshot_t *s)
{
    uint8_t major, minor;
    snapshot_module_t *m = snapshot_module_open(s, "DRIVE", &major, &minor);
    if (m == nullptr) {
        return 1;
    }
    drive_record r;
    // The version is tested first, so a module of a newer major is not parsed with this layout.
    const int parsed = version_newer(major, minor, DRIVE_MAJOR, DRIVE_MINOR) ? -1 : parse_drive_module(m, &r);
    snapshot_module_close(m);
    if (parsed < 0) {
        return -1;
    }
    unit_modules units[SNAP_UNITS];
    for (unsigned int i = 0; i < SNAP_UNITS; i++) {
        const unsigned int type = r.unit[i].type;
        // All modules of both units are looked at before anything is applied, which is what lets
        // -1 promise unchanged drives. The CPU module is asked for only where the unit will run,
        // as the writer leaves it out for a disabled one.
        if ((unit_runs(i, type) && check_cpu_module(s, i, type) < 0) || parse_image_modules(s, i, &units[i]) < 0
            || parse_gcr_module(s, i, r.unit[i], &units[i]) < 0 || parse_rom_module(s, i, type, &units[i]) < 0) {
            return -1;
        }
    }
    if (apply_group(s, r) < 0) {
        return -2;
    }
    finish_group(r, units);
    return 0;
}

// A temporary snapshot of the drives as they are (no disks, no ROMs), to go back to.
char *save_backup(void)
{
    char *name = nullptr;
    // The file is opened just to get a name of its own and closed at once; snapshot_create then
    // writes to that name.
    FILE *f = sys_open_temp_file(&name, "w");
    if (f == nullptr) {
        return nullptr;
    }
    std::fclose(f);
    snapshot_t *s = snapshot_create(name, 1, 0, "DRIVES");
    // Without disks the group has neither "IMAGE" nor "NOIMAGE", so going back leaves the attached
    // disks alone. On failure the half-written file is removed and the caller gets a null name.
    if (s == nullptr || write_group(s, 0, 0) < 0) {
        if (s != nullptr) {
            snapshot_close(s);
        }
        std::remove(name);
        lib_free(name);
        return nullptr;
    }
    snapshot_close(s);
    return name;
}

void restore_backup(char *name)
{
    uint8_t major, minor;
    snapshot_t *s = snapshot_open(name, &major, &minor, "DRIVES");
    if (s != nullptr) {
        const int rc = read_group(s);
        // No "DRIVE" module in the backup means true emulation was off when it was made.
        // apply_group has switched it on since, so it is switched off again.
        if (rc == 1) {
            resources_set_int("DriveTrueEmulation", 0);
        }
        snapshot_close(s);
    }
}

// Takes a null name, so the caller need not know whether a backup was made. It removes the file
// and releases the name, which must not be used afterwards.
void drop_backup(char *name)
{
    if (name != nullptr) {
        std::remove(name);
        lib_free(name);
    }
}

} // namespace
// ---- The modules one by one ----------------------------------------------------------------

int drivecpu_snapshot_write_module(drive_context_t *drv, snapshot_t *s)
{
    drivecpu_context_t *cpu = drv->cpu;
    snapshot_module_t *m = snapshot_module_create(s, cpu->snapshot_name, CPU_MAJOR, CPU_MINOR);
    if (m == nullptr) {
        return -1;
    }
    const drivecpu_regs_t &r = cpu->regs;
    // Joins the flags the CPU keeps apart: bit 7 of n, a zero z as bit 1, and bit 5, which a 6502
    // status byte shows as set. With p = 0x21, n = 0xA3 and z = 0 the byte is 0xA3.
    const uint8_t status = static_cast<uint8_t>(r.p | (r.n & 0x80) | 0x20 | (r.z == 0 ? 0x02 : 0));
    const unsigned int ram = ram_size(drv->drive->type);
    // read_cpu_module reads in this same order, and check_cpu_module counts the bytes, so a change
    // to the layout has to be made in all three. The chain stops at the first failed write.
    const bool ok = snapshot_module_write_dword(m, *drv->clock) == 0 && snapshot_module_write_byte(m, r.a) == 0
                    && snapshot_module_write_byte(m, r.x) == 0 && snapshot_module_write_byte(m, r.y) == 0
                    && snapshot_module_write_byte(m, r.sp) == 0
                    && snapshot_module_write_word(m, static_cast<uint16_t>(r.pc)) == 0
                    && snapshot_module_write_byte(m, status) == 0
                    && snapshot_module_write_dword(m, cpu->last_opcode_info) == 0
                    && snapshot_module_write_dword(m, cpu->last_clk) == 0
                    && snapshot_module_write_dword(m, cpu->cycle_accum) == 0
                    && snapshot_module_write_dword(m, cpu->overrun) == 0
                    && interrupt_snapshot_write_clocks(m, cpu->int_status) == 0
                    && (ram == 0 || snapshot_module_write_byte_array(m, drv->cpud->ram, ram) == 0)
                    && interrupt_snapshot_write_counts(m, cpu->int_status) == 0;
    return snapshot_module_close(m) < 0 || !ok ? -1 : 0;
}

// Only the image types the reader takes go out as "IMAGE%i"; a unit with none has
// "NOIMAGE%i", and one whose image is of another type (a disk the drive cannot read, kept
// for the virtual drive) has neither, so reading leaves that unit's disk alone.
int drive_snapshot_write_image_module(snapshot_t *s, unsigned int dnr)
{
    const unsigned int unit = dnr + 8;
    vdrive_t *vdrive = file_system_get_vdrive(unit);
    disk_image_t *image = vdrive != nullptr ? vdrive->image : nullptr;
    char name[24];
    if (image != nullptr && image_module_size(image->type) == 0) {
        return 0;
    }
    // "NOIMAGE" is an empty module whose presence says it all. It differs from writing nothing: on
    // reading it detaches the disk.
    std::snprintf(name, sizeof name, image != nullptr ? "IMAGE%u" : "NOIMAGE%u", dnr);
    snapshot_module_t *m = snapshot_module_create(s, name, IMAGE_MAJOR, IMAGE_MINOR);
    if (m == nullptr) {
        return -1;
    }
    bool ok = true;
    if (image != nullptr) {
        ok = snapshot_module_write_word(m, static_cast<uint16_t>(image->type)) == 0;
        uint8_t sector[256];
        // The same walk as in apply_image: a sector that cannot be read ends the track, and a
        // track without a sector 0 ends the disk. Both sides must go through the sectors in the
        // same order, since the module has no track or sector numbers.
        for (unsigned int t = 1; ok; t++) {
            unsigned int sec = 0;
            while (ok && disk_image_read_sector(image, sector, t, sec) == 0) {
                ok = snapshot_module_write_byte_array(m, sector, sizeof sector) == 0;
                sec++;
            }
            if (sec == 0) {
                break;
            }
        }
    }
    return snapshot_module_close(m) < 0 || !ok ? -1 : 0;
}

int drive_snapshot_write_gcrimage_module(snapshot_t *s, unsigned int dnr)
{
    const gcr_t *gcr = drive_context[dnr]->drive->gcr;
    char name[24];
    std::snprintf(name, sizeof name, "GCRIMAGE%u", dnr);
    // A missing store is an error and fails the whole snapshot, so write_group asks for this
    // module only when the drive holds a GCR image.
    if (gcr == nullptr) {
        return -1;
    }
    snapshot_module_t *m = snapshot_module_create(s, name, GCR_MAJOR, GCR_MINOR);
    if (m == nullptr) {
        return -1;
    }
    const bool ok = snapshot_module_write_byte_array(m, gcr->data, GCR_BYTES) == 0
                    && snapshot_module_write_byte_array(m, gcr->speed_zone, GCR_BYTES) == 0
                    && snapshot_module_write_dword_array(m, gcr->track_size, GCR_MAX_TRACKS) == 0;
    return snapshot_module_close(m) < 0 || !ok ? -1 : 0;
}

int drive_snapshot_write_rom_module(snapshot_t *s, unsigned int dnr)
{
    const drive_t *drive = drive_context[dnr]->drive;
    unsigned int offset, size;
    // A type without a ROM area fails here as well; write_group calls this only for enabled units.
    if (!rom_area(drive->type, &offset, &size)) {
        return -1;
    }
    char name[24];
    std::snprintf(name, sizeof name, "DRIVEROM%u", dnr);
    snapshot_module_t *m = snapshot_module_create(s, name, ROM_MAJOR, ROM_MINOR);
    if (m == nullptr) {
        return -1;
    }
    // This is the unit's own copy as it stands, with the bytes the idle traps have replaced in it.
    const bool ok = snapshot_module_write_byte_array(m, drive->rom + offset, size) == 0;
    return snapshot_module_close(m) < 0 || !ok ? -1 : 0;
}

// ---- The group as the machine writes and reads it ----------------------------------------------

int drive_snapshot_write_module(snapshot_t *s, int save_disks, int save_roms)
{
    // The virtual drives' module takes 10 when the true drives cover units 8 and 9, otherwise 8.
    // It is written ahead of the group, but read after it.
    if (vdrive_snapshot_module_write(s, drive_true_emulation ? 10 : 8) < 0) {
        return -1;
    }
    return write_group(s, save_disks, save_roms);
}

int drive_snapshot_read_module(snapshot_t *s)
{
    // The backup has to be made before read_group, which may change the drives. If it could not be
    // made, reading goes on without a way back.
    char *backup = save_backup();
    const int rc = read_group(s);
    if (rc == 1) {
        resources_set_int("DriveTrueEmulation", 0);
    } else if (rc == -2 && backup != nullptr) {
        restore_backup(backup);
    }
    drop_backup(backup);
    if (rc < 0) {
        return -1;
    }
    // read_group or the branch above has set true emulation to what the snapshot had by now, so
    // this picks the same number the writer used.
    return vdrive_snapshot_module_read(s, drive_true_emulation ? 10 : 8);
}
