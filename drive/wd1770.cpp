// The WD1770 floppy controller at register level. Commands take effect at once: a command
// reads as busy for its first 100 cycles and the motor spins up in 51; reads and writes
// move whole sectors between the transfer buffer and a D81 image, physical sector S (1-10)
// of a side being the two image sectors 2(S-1) and 2(S-1)+1, plus 20 on side 1, of the
// image track one above the track register. Read track returns no data; the 1570/1571
// never find an MFM disk, so read address fails there.
#include "drive/wd1770.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "drive/drivecpu.h"
#include "framework/clkguard.h"
#include "framework/log.h"
#include "framework/snapshot.h"
#include "media/diskimage/diskimage.h"

namespace {

constexpr CLOCK BUSY_CYCLES = 100;         // busy while fewer have passed
constexpr CLOCK SPIN_UP_CYCLES = 50;       // spun up once more have passed
// How long wd1770_disk_change goes on reporting a change after an attach.
constexpr CLOCK DISK_CHANGE_CYCLES = 1800000;
constexpr int SECTORS_PER_SIDE = 10;       // physical 512-byte sectors
constexpr int SECTOR_SIZE = 512;
constexpr int HALF_SIZE = 256;
constexpr int LAST_TRACK = 79;
constexpr int ADDRESS_BYTES = 6;
constexpr uint8_t DATA_MARK = 0xfb;
// The last buffer position of a data mark whose sector still fits behind it.
constexpr int LAST_MARK = WD1770_BUFFER_SIZE - SECTOR_SIZE - 1;

// LOG_ERR doubles as the mark for a log that is not open yet.
log_t wd1770_log = LOG_ERR;
// Indexed by the unit counted from 0, while attach and detach are given 8 and up and subtract 8.
wd1770_t wd1770[DRIVE_NUM];

// Called from every path that may log first, since an image can be attached independently of
// wd1770_init. Later calls find the log open and do nothing.
void open_log(void)
{
    if (wd1770_log == LOG_ERR) {
        wd1770_log = log_open("WD1770");
    }
}

wd1770_t &of(const drive_context_t *drv)
{
    return wd1770[drv->unit % DRIVE_NUM];
}

CLOCK now(const drive_context_t *drv)
{
    return *drv->clock;
}

bool is_1571_family(unsigned int type)
{
    return type == DRIVE_TYPE_1570 || type == DRIVE_TYPE_1571 || type == DRIVE_TYPE_1571CR;
}

// No alarm ends these delays. They are worked out when the status register is read, so wd.busy may
// stay set in the record long after its time is up. At a difference of 99 cycles the command is
// still busy, at 100 it is not; spin-up is not done at 50 and is done at 51.
void update_timers(wd1770_t &wd, CLOCK clk)
{
    if (wd.busy && clk - wd.busy_clk >= BUSY_CYCLES) {
        wd.busy = 0;
        wd.busy_clk = 0;
    }
    if (wd.motor && !wd.spin_up_done && clk - wd.spin_up_clk > SPIN_UP_CYCLES) {
        wd.spin_up_done = 1;
    }
}

// Bit 3 of a command: the motor starts (when off) or stops.
void motor_by_bit3(wd1770_t &wd, uint8_t command, CLOCK clk)
{
    if (command & 0x08) {
        // A motor that is already running keeps its spin-up state, so a series of commands does
        // not restart the delay.
        if (!wd.motor) {
            wd.motor = 1;
            wd.spin_up_done = 0;
            wd.spin_up_clk = clk;
        }
    } else {
        wd.motor = 0;
        wd.spin_up_done = 0;
        wd.spin_up_clk = 0;
    }
}

int image_write_protect(const wd1770_t &wd)
{
    return wd.image != nullptr && wd.image->read_only ? 1 : 0;
}

// count is the number of bytes left minus one, so -1 means no transfer and 0 means one byte to go.
// index is the buffer position of the next byte. pending_write holds the command byte of a write;
// 0 can stand for none because no write command is 0.
void end_transfer(wd1770_t &wd)
{
    wd.pending_write = 0;
    wd.count = -1;
    wd.index = 0;
}

// The image track and sector of half `half` (0 or 1) of physical sector s.
unsigned int image_track(const wd1770_t &wd)
{
    return static_cast<unsigned int>(wd.track) + 1;
}

unsigned int image_sector(const wd1770_t &wd, int s, int half)
{
    // Sector 3 on side 1 gives image sectors 24 and 25: 2 * (3 - 1) is 4, plus the half, plus 20.
    return static_cast<unsigned int>(2 * (s - 1) + half + (wd.side ? 2 * SECTORS_PER_SIDE : 0));
}

// The sectors a read or write sector command moves: from the sector register to the last
// of the side (multiple, bit 4) or that one. False when there is no such sector.
bool sector_range(const wd1770_t &wd, uint8_t command, int *first, int *last)
{
    *first = wd.sector;
    *last = (command & 0x10) ? SECTORS_PER_SIDE : wd.sector;
    // Both bounds are filled in even when the result is false. Sector 4 with bit 4 set covers 4 to
    // 10, without it just 4. A sector register of 0 or above 10 is refused, as is a missing image.
    return wd.image != nullptr && *first >= 1 && *first <= SECTORS_PER_SIDE;
}

// ---- Type I: the head ----------------------------------------------------------------------

void place_head(drive_context_t *drv, wd1770_t &wd)
{
    drive_t *drive = drv->drive;
    // Half tracks count from 2 for the outermost track, so head track 0 becomes 2 and 79 becomes
    // 160.
    const int half_track = 2 * wd.head_track + 2;
    if (is_1571_family(drive->type)) {
        // The GCR circuitry shares the head: move its track row with it.
        drive_gcr_data_writeback(drive);
        // The write-back has to come first: once the half track changes, the row the drive holds
        // is no longer the one that was modified.
        drive_set_half_track(half_track, drive);
    } else {
        drive->half_track = half_track;
    }
}

// Common end of the head commands. The target is clamped to 0-79, so stepping past either end
// leaves the head at the stop. The track register follows only when update_track is set; otherwise
// it may differ from the head, and sector transfers go by the register, not by the head.
void type1(drive_context_t *drv, wd1770_t &wd, uint8_t command, int new_head, bool update_track)
{
    wd.status_type = WD1770_STATUS_TYPE1;
    wd.head_track = std::clamp(new_head, 0, LAST_TRACK);
    if (update_track) {
        wd.track = static_cast<uint8_t>(wd.head_track);
    }
    motor_by_bit3(wd, command, now(drv));
    // The flag is sampled here, when the command runs; status_byte reports this stored value, not
    // the image's present state.
    wd.write_protect = image_write_protect(wd);
    place_head(drv, wd);
}

// ---- Type II and III: transfers ----------------------------------------------------------

void read_sector(drive_context_t *drv, wd1770_t &wd, uint8_t command)
{
    wd.status_type = WD1770_STATUS_TYPE2;
    motor_by_bit3(wd, command, now(drv));
    wd.write_protect = 0;
    end_transfer(wd);
    int first, last;
    if (!sector_range(wd, command, &first, &last)) {
        // count is still -1 at this point, so the status shows no data request and the data
        // register delivers nothing from the buffer.
        wd.record_not_found = 1;
        return;
    }
    // All sectors are fetched into the buffer before the first byte is offered. A failure in any
    // of them returns with count at -1, so no partial data reaches the DOS.
    int size = 0;
    for (int s = first; s <= last; s++) {
        for (int half = 0; half < 2; half++) {
            const unsigned int t = image_track(wd);
            const unsigned int is = image_sector(wd, s, half);
            if (disk_image_read_sector(wd.image, wd.buffer + size, t, is) != 0) {
                log_error(wd1770_log, "Cannot read T:%d S:%d from disk image.", static_cast<int>(t),
                          static_cast<int>(is));
                wd.record_not_found = 1;
                return;
            }
            size += HALF_SIZE;
        }
    }
    // A single sector gives 511. A multiple read from sector 9 takes sectors 9 and 10, 1024 bytes,
    // and gives 1023.
    wd.count = size - 1;
}

// Only prepares the transfer. wd1770_store collects the bytes, and the image is touched when the
// last one arrives and complete_write runs.
void write_sector(drive_context_t *drv, wd1770_t &wd, uint8_t command)
{
    wd.status_type = WD1770_STATUS_TYPE2;
    motor_by_bit3(wd, command, now(drv));
    wd.write_protect = image_write_protect(wd);
    end_transfer(wd);
    int first, last;
    if (!sector_range(wd, command, &first, &last)) {
        wd.record_not_found = 1;
        return;
    }
    wd.count = SECTOR_SIZE * (last - first + 1) - 1;
    // The whole command byte is kept, because complete_write needs bit 4 to work out the sector
    // range again and the upper bits to tell a sector write from a track write.
    wd.pending_write = command;
}

void read_address(drive_context_t *drv, wd1770_t &wd, uint8_t command)
{
    wd.status_type = WD1770_STATUS_TYPE3;
    wd.write_protect = 0;
    if (drv->drive->type != DRIVE_TYPE_1581) {
        wd.record_not_found = 1;
        return;
    }
    // The address field as the data register will hand it out: the track, here the head's real
    // position and not the track register, then side, sector and the size code, where 2 means 512
    // bytes.
    wd.buffer[0] = static_cast<uint8_t>(wd.head_track);
    wd.buffer[1] = 0;
    wd.buffer[2] = 1;
    wd.buffer[3] = 2;
    wd.count = ADDRESS_BYTES - 1;
    wd.index = 0;
    motor_by_bit3(wd, command, now(drv));
}

// Takes a full buffer of raw track bytes, marks and gaps included. Nothing is parsed or stored
// until WD1770_BUFFER_SIZE bytes have come in; a missing image is noticed then, in complete_write.
void write_track(drive_context_t *drv, wd1770_t &wd, uint8_t command)
{
    wd.status_type = WD1770_STATUS_TYPE3;
    wd.count = WD1770_BUFFER_SIZE - 1;
    wd.index = 0;
    wd.pending_write = command;
    motor_by_bit3(wd, command, now(drv));
    wd.write_protect = image_write_protect(wd);
}

// Physical sector s from 512 bytes of data; false when a half could not be written.
bool write_physical(wd1770_t &wd, int s, const uint8_t *data)
{
    // A failure in the second half leaves the first already written to the image.
    for (int half = 0; half < 2; half++) {
        const unsigned int t = image_track(wd);
        const unsigned int is = image_sector(wd, s, half);
        if (disk_image_write_sector(wd.image, data + half * HALF_SIZE, t, is) != 0) {
            log_error(wd1770_log, "Cannot write T:%d S:%d to disk image.", static_cast<int>(t),
                      static_cast<int>(is));
            return false;
        }
    }
    return true;
}

// The last data byte of a write has arrived. A sector that could not be written reports
// record not found, so that the DOS does not take the write for done.
void complete_write(wd1770_t &wd)
{
    const uint8_t command = wd.pending_write;
    bool ok = wd.image != nullptr;
    // Sector writes are commands 0xA0 to 0xBF and track writes 0xF0 to 0xFF, so 0xC0 separates
    // them.
    if (ok && command < 0xc0) {
        int first, last;
        sector_range(wd, command, &first, &last);
        for (int s = first; s <= last; s++) {
            // The write stands before ok in the expression, so a failed sector does not keep the
            // later ones from being tried, while the failure itself is remembered. The track
            // branch does the same.
            ok = write_physical(wd, s, wd.buffer + SECTOR_SIZE * (s - first)) && ok;
        }
    } else if (ok) {
        // A formatted track: the 512 bytes after each data mark, in order, as sectors 1, 2, ...
        // The scan goes on behind each sector's data, whose bytes may hold the mark's value.
        int s = 1;
        for (int p = 0; p < WD1770_BUFFER_SIZE && s <= SECTORS_PER_SIDE;) {
            if (wd.buffer[p] != DATA_MARK) {
                p++;
                continue;
            }
            // Fewer than 512 bytes follow this mark. Marks further on would have even less room,
            // so the scan ends.
            if (p > LAST_MARK) {
                break;
            }
            ok = write_physical(wd, s++, wd.buffer + p + 1) && ok;
            // A mark at position 60 has its data at 61 to 572, and the scan goes on at 573.
            p += 1 + SECTOR_SIZE;
        }
    }
    if (!ok) {
        wd.record_not_found = 1;
    }
    // Must come after the writes, which use the buffer and the command. It drops count to -1 and
    // so ends the data request.
    end_transfer(wd);
}

void command(drive_context_t *drv, wd1770_t &wd, uint8_t value)
{
    if ((value & 0xf0) == 0xd0) {  // force interrupt
        wd.status_type = WD1770_STATUS_TYPE1;
        wd.busy = 0;
        wd.busy_clk = 0;
        wd.record_not_found = 0;
        wd.write_protect = 0;
        end_transfer(wd);
        return;
    }
    // A new command ends any transfer still waiting for its bytes, so that no byte meant
    // for one command reaches another's sectors.
    end_transfer(wd);
    // busy falls by time alone, in update_timers. For transfers status_byte also shows busy while
    // bytes remain, however long the DOS takes to move them.
    wd.busy = 1;
    wd.busy_clk = now(drv);
    wd.record_not_found = 0;
    // The top three bits pick the command group. Bit 4 then separates seek from restore and write
    // track from read track, and for the step commands says whether the track register follows the
    // head.
    switch (value >> 5) {
    case 0:
        if (value & 0x10) {
            // The target of a seek is whatever was last in the data register.
            type1(drv, wd, value, wd.data, true);  // seek
        } else {
            type1(drv, wd, value, 0, true);  // restore
        }
        break;
    case 1:
        type1(drv, wd, value, wd.head_track, (value & 0x10) != 0);  // step
        break;
    case 2:
        type1(drv, wd, value, wd.head_track < LAST_TRACK ? wd.head_track + 1 : wd.head_track, (value & 0x10) != 0);
        break;
    case 3:
        type1(drv, wd, value, wd.head_track > 0 ? wd.head_track - 1 : 0, (value & 0x10) != 0);
        break;
    case 4:
        read_sector(drv, wd, value);
        break;
    case 5:
        write_sector(drv, wd, value);
        break;
    case 6:
        read_address(drv, wd, value);
        break;
    default:
        if (value & 0x10) {
            write_track(drv, wd, value);
        } else {  // read track
            // end_transfer has left count at -1, so this command is busy for its time and never
            // requests data.
            wd.status_type = WD1770_STATUS_TYPE3;
            wd.write_protect = 0;
        }
        break;
    }
}

// Two bits depend on the kind of the last command: after a head command they are the index pulse
// and the not-at-track-0 signal, after a transfer the data request takes over. The last three
// flags are reported in both cases.
uint8_t status_byte(const wd1770_t &wd)
{
    uint8_t st = 0;
    if (wd.status_type == WD1770_STATUS_TYPE1) {
        st |= wd.busy ? WD1770_ST_BUSY : 0;
        st |= wd.index_counter == 0 ? WD1770_ST_INDEX : 0;
        st |= wd.head_track != 0 ? WD1770_ST_NOT_TRACK0 : 0;
        st |= wd.spin_up_done ? WD1770_ST_SPIN_UP : 0;
    } else {
        st |= wd.busy || wd.count >= 0 ? WD1770_ST_BUSY : 0;
        st |= wd.count >= 0 ? WD1770_ST_DRQ : 0;
    }
    st |= wd.record_not_found ? WD1770_ST_RECORD_NOT_FOUND : 0;
    st |= wd.write_protect ? WD1770_ST_WRITE_PROTECT : 0;
    st |= wd.motor ? WD1770_ST_MOTOR : 0;
    return st;
}

} // namespace

wd1770_t *wd1770_get(unsigned int unit)
{
    return unit < DRIVE_NUM ? &wd1770[unit] : nullptr;
}

// ---- Life cycle ----------------------------------------------------------------------------

void wd1770_init(drive_context_t *drv)
{
    open_log();
    // The callback's data argument carries the unit number itself, cast to a pointer;
    // wd1770_clk_overflow casts it back. It points to nothing and must not be dereferenced.
    clk_guard_add_callback(drv->cpu->clk_guard, wd1770_clk_overflow,
                           reinterpret_cast<void *>(static_cast<uintptr_t>(drv->unit % DRIVE_NUM)));
}

void wd1770_reset(drive_context_t *drv)
{
    wd1770_t &wd = of(drv);
    // The image belongs to the attach, not to the controller's state, so it is carried over the
    // clearing of the record. The disk-change window is cleared with the rest.
    disk_image_t *image = wd.image;
    std::memset(&wd, 0, sizeof(wd));
    wd.image = image;
    wd.head_track = 20;
    // Zero from the memset would mean that one byte is still waiting.
    wd.count = -1;
    wd.status_type = WD1770_STATUS_TYPE1;
}

// When the clock is set back by amount, the start times must go back by the same amount, or the
// elapsed times computed from them would be wrong. Start times of delays that are not running are
// left alone.
void wd1770_clk_overflow(CLOCK amount, void *data)
{
    wd1770_t &wd = wd1770[reinterpret_cast<uintptr_t>(data) % DRIVE_NUM];
    if (wd.busy) {
        wd.busy_clk -= amount;
    }
    if (wd.motor && !wd.spin_up_done) {
        wd.spin_up_clk -= amount;
    }
    if (wd.attach_running) {
        wd.attach_clk -= amount;
    }
}

// ---- Registers -----------------------------------------------------------------------------

uint8_t wd1770_read(drive_context_t *drv, uint16_t address)
{
    wd1770_t &wd = of(drv);
    switch (address & 3) {
    case 0:
        // The timers have to be settled first, since status_byte only looks at the flags.
        update_timers(wd, now(drv));
        wd.status = status_byte(wd);
        return wd.status;
    case 1:
        return wd.track;
    case 2:
        return wd.sector;
    default:
        // Bytes are taken from the buffer only during a read; a read of this register during a
        // write must not use up the write's count. Without a transfer the last data value comes
        // back unchanged. Taking the final byte moves count from 0 to -1.
        if (wd.count >= 0 && !wd.pending_write && wd.index < WD1770_BUFFER_SIZE) {
            wd.data = wd.buffer[wd.index++];
            wd.count--;
        }
        return wd.data;
    }
}

void wd1770_store(drive_context_t *drv, uint16_t address, uint8_t value)
{
    wd1770_t &wd = of(drv);
    switch (address & 3) {
    case 0:
        command(drv, wd, value);
        break;
    case 1:
        wd.track = value;
        break;
    case 2:
        wd.sector = value;
        break;
    default:
        if (wd.pending_write && wd.count >= 0 && wd.index < WD1770_BUFFER_SIZE) {
            wd.buffer[wd.index++] = value;
            // The final byte moves count from 0 to -1 and the image is written within this same
            // register access.
            if (--wd.count < 0) {
                complete_write(wd);
            }
        }
        // The register keeps the value whether or not a transfer took it, because a seek reads its
        // target from here.
        wd.data = value;
        break;
    }
}

// ---- The disk ------------------------------------------------------------------------------

int wd1770_attach_image(disk_image_t *image, unsigned int unit)
{
    // Anything but a D81 image is declined with -1, as is a unit outside the drive range. The
    // range check also keeps unit - 8 a valid index below.
    if (image == nullptr || image->type != DISK_IMAGE_TYPE_D81 || unit < 8 || unit >= 8 + DRIVE_NUM) {
        return -1;
    }
    open_log();
    wd1770_t &wd = wd1770[unit - 8];
    // Only the pointer is kept, so the image must stay alive until it is detached.
    wd.image = image;
    wd.attach_clk = *drive_context[unit - 8]->clock;
    wd.attach_running = 1;
    disk_image_attach_log(image, wd1770_log, unit, "D81");
    return 0;
}

int wd1770_detach_image(disk_image_t *image, unsigned int unit)
{
    // The order of the tests matters: the unit is checked before it indexes the array. An image
    // that is not the one in this unit is declined.
    if (image == nullptr || image->type != DISK_IMAGE_TYPE_D81 || unit < 8 || unit >= 8 + DRIVE_NUM
        || wd1770[unit - 8].image != image) {
        return -1;
    }
    open_log();
    wd1770_t &wd = wd1770[unit - 8];
    disk_image_detach_log(image, wd1770_log, unit, "D81");
    wd.image = nullptr;
    wd.attach_running = 0;
    // A write still waiting for bytes is dropped here, so it cannot complete on an image attached
    // later.
    end_transfer(wd);
    return 0;
}

// Gives 1 while there is no disk or the window opened by the last attach is running, and 0 once
// the disk has settled. The first call after the window closes it for good, so later calls skip
// the clock comparison.
int wd1770_disk_change(drive_context_t *drv)
{
    wd1770_t &wd = of(drv);
    if (wd.image == nullptr) {
        return 1;
    }
    if (wd.attach_running) {
        if (now(drv) - wd.attach_clk < DISK_CHANGE_CYCLES) {
            return 1;
        }
        wd.attach_running = 0;
        wd.attach_clk = 0;
    }
    return 0;
}

void wd1770_set_side(drive_context_t *drv, int side)
{
    // Reduced to 0 or 1, the values the snapshot reader accepts.
    of(drv).side = side ? 1 : 0;
}

void wd1770_vsync_hook(void)
{
    for (unsigned int i = 0; i < DRIVE_NUM; i++) {
        if (drive_context[i]->drive->type == DRIVE_TYPE_1581) {
            // Runs 0 to 10 and wraps, so status_byte shows the index pulse during one of every
            // eleven calls.
            wd1770[i].index_counter = wd1770[i].index_counter >= 10 ? 0 : wd1770[i].index_counter + 1;
        }
    }
}

// ---- Snapshot ------------------------------------------------------------------------------
// "WD1770D%d" 1.0: the registers, the status type, busy and spin-up with their clocks, the
// flags, head track and side, the transfer (count, index, pending write, the buffer), the
// index counter and the disk-change window. The image stays with the attach.

namespace {

constexpr uint8_t WD_SNAP_MAJOR = 1, WD_SNAP_MINOR = 0;

void module_name(const drive_context_t *drv, char *name, size_t size)
{
    std::snprintf(name, size, "WD1770D%u", drv->unit);
}

} // namespace

int wd1770_snapshot_write_module(drive_context_t *drv, struct snapshot_s *s)
{
    const wd1770_t &wd = of(drv);
    char name[16];
    module_name(drv, name, sizeof name);
    snapshot_module_t *m = snapshot_module_create(s, name, WD_SNAP_MAJOR, WD_SNAP_MINOR);
    if (m == nullptr) {
        return -1;
    }
    // The order and widths here are the module's format and must match
    // wd1770_snapshot_read_module. The chain stops at the first failed write. Signed values go out
    // as dwords, so a count of -1 is stored as 0xFFFFFFFF and cast back on reading.
    const bool ok = snapshot_module_write_byte(m, wd.status) == 0 && snapshot_module_write_byte(m, wd.track) == 0
                    && snapshot_module_write_byte(m, wd.sector) == 0 && snapshot_module_write_byte(m, wd.data) == 0
                    && snapshot_module_write_byte(m, static_cast<uint8_t>(wd.status_type)) == 0
                    && snapshot_module_write_byte(m, static_cast<uint8_t>(wd.busy)) == 0
                    && snapshot_module_write_dword(m, wd.busy_clk) == 0
                    && snapshot_module_write_byte(m, static_cast<uint8_t>(wd.motor)) == 0
                    && snapshot_module_write_byte(m, static_cast<uint8_t>(wd.spin_up_done)) == 0
                    && snapshot_module_write_dword(m, wd.spin_up_clk) == 0
                    && snapshot_module_write_byte(m, static_cast<uint8_t>(wd.record_not_found)) == 0
                    && snapshot_module_write_byte(m, static_cast<uint8_t>(wd.write_protect)) == 0
                    && snapshot_module_write_dword(m, static_cast<uint32_t>(wd.head_track)) == 0
                    && snapshot_module_write_byte(m, static_cast<uint8_t>(wd.side)) == 0
                    && snapshot_module_write_dword(m, static_cast<uint32_t>(wd.count)) == 0
                    && snapshot_module_write_dword(m, static_cast<uint32_t>(wd.index)) == 0
                    && snapshot_module_write_byte(m, wd.pending_write) == 0
                    && snapshot_module_write_byte_array(m, wd.buffer, WD1770_BUFFER_SIZE) == 0
                    && snapshot_module_write_byte(m, static_cast<uint8_t>(wd.index_counter)) == 0
                    && snapshot_module_write_byte(m, static_cast<uint8_t>(wd.attach_running)) == 0
                    && snapshot_module_write_dword(m, wd.attach_clk) == 0;
    // The close is evaluated first, so the module is closed even when a write has failed.
    return snapshot_module_close(m) < 0 || !ok ? -1 : 0;
}

// Parsed into a copy and applied only when whole and in range.
int wd1770_snapshot_read_module(drive_context_t *drv, struct snapshot_s *s)
{
    char name[16];
    module_name(drv, name, sizeof name);
    uint8_t major, minor;
    snapshot_module_t *m = snapshot_module_open(s, name, &major, &minor);
    if (m == nullptr) {
        return -1;
    }
    // Starting from the live record keeps the image pointer, which the module does not hold.
    wd1770_t wd = of(drv);
    uint8_t status_type, busy, motor, spin_up_done, rnf, wp, side, index_counter, attach_running;
    // These start at 0 because count and index are converted below before whole is tested, even if
    // the reading stopped early.
    uint32_t head_track = 0, count = 0, index = 0;
    const bool whole = major == WD_SNAP_MAJOR && snapshot_module_read_byte(m, &wd.status) == 0
                       && snapshot_module_read_byte(m, &wd.track) == 0 && snapshot_module_read_byte(m, &wd.sector) == 0
                       && snapshot_module_read_byte(m, &wd.data) == 0 && snapshot_module_read_byte(m, &status_type) == 0
                       && snapshot_module_read_byte(m, &busy) == 0 && snapshot_module_read_dword(m, &wd.busy_clk) == 0
                       && snapshot_module_read_byte(m, &motor) == 0 && snapshot_module_read_byte(m, &spin_up_done) == 0
                       && snapshot_module_read_dword(m, &wd.spin_up_clk) == 0 && snapshot_module_read_byte(m, &rnf) == 0
                       && snapshot_module_read_byte(m, &wp) == 0 && snapshot_module_read_dword(m, &head_track) == 0
                       && snapshot_module_read_byte(m, &side) == 0 && snapshot_module_read_dword(m, &count) == 0
                       && snapshot_module_read_dword(m, &index) == 0
                       && snapshot_module_read_byte(m, &wd.pending_write) == 0
                       && snapshot_module_read_byte_array(m, wd.buffer, WD1770_BUFFER_SIZE) == 0
                       && snapshot_module_read_byte(m, &index_counter) == 0
                       && snapshot_module_read_byte(m, &attach_running) == 0
                       && snapshot_module_read_dword(m, &wd.attach_clk) == 0;
    snapshot_module_close(m);
    const int icount = static_cast<int>(count), iindex = static_cast<int>(index);
    // whole is tested first, as the single bytes have no value if the reading broke off. The
    // remaining bytes of a transfer end at position index + count, which must lie inside the
    // buffer: index 0 with count 511 is one sector not yet started.
    if (!whole || status_type < WD1770_STATUS_TYPE1 || status_type > WD1770_STATUS_TYPE3 || head_track > 255
        || side > 1 || icount < -1 || icount >= WD1770_BUFFER_SIZE || iindex < 0 || iindex > WD1770_BUFFER_SIZE
        || (icount >= 0 && iindex + icount >= WD1770_BUFFER_SIZE) || index_counter > 10) {
        open_log();
        log_error(wd1770_log, "Unit %u: the controller's snapshot module is damaged.", drv->unit + 8);
        return -1;
    }
    wd.status_type = status_type;
    wd.busy = busy ? 1 : 0;
    wd.motor = motor ? 1 : 0;
    wd.spin_up_done = spin_up_done ? 1 : 0;
    wd.record_not_found = rnf ? 1 : 0;
    wd.write_protect = wp ? 1 : 0;
    wd.head_track = static_cast<int>(head_track);
    wd.side = side;
    wd.count = icount;
    wd.index = iindex;
    wd.index_counter = index_counter;
    wd.attach_running = attach_running ? 1 : 0;
    // The single point where the live state changes; every failure above leaves the controller as
    // it was.
    of(drv) = wd;
    return 0;
}
