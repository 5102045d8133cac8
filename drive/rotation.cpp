// The rotating GCR disk of a true drive. The bits that pass the head come from one table
// per speed zone (whole bits and a 16-bit fraction per number of drive cycles), so that
// bringing the disk up to date costs a look-up and no division; whole bytes move the head
// over the track row, latching the byte under it in read mode and storing the drive's
// write value in write mode, and each byte outside a SYNC raises byte-ready.
#include "drive/rotation.h"

#include <bit>
#include <cstdint>

namespace {

constexpr int TABLE_SIZE = 4096;

// The bit rates of the four zones at 1 MHz; the 2 MHz tables take half of each.
constexpr uint64_t zone_rate[4] = { 250000, 266667, 285714, 307692 };

// Delays after a disk change, in drive cycles.
constexpr CLOCK DETACH_DELAY = 600000;
constexpr CLOCK ATTACH_DETACH_DELAY = 1200000;
constexpr CLOCK ATTACH_DELAY = 1800000;

struct rotation_t {
    // Per zone and number of cycles: (whole bits << 16) | fraction in 1/65536 bits.
    uint32_t table[4][TABLE_SIZE];
    unsigned int zone;      // the table in use
    uint32_t accum;         // bits passed and not consumed as whole bytes
    uint32_t fraction;      // the carried part of a bit
    uint32_t bit_counter;   // the bits as last counted (the SYNC test's run behind the head)
    int finish_byte;        // the next boundary completes a byte in last_mode
    int last_mode;          // 1 read, 0 write
    CLOCK last_clock;       // the drive clock the position is accounted up to
};

rotation_t rotation[DRIVE_NUM];

uint8_t track_byte(const drive_t *drive, uint32_t offset)
{
    return drive->gcr_track[offset % drive->gcr_track_size];
}

// Moves the head by one byte in the mode given.
void pass_one_byte(drive_t *drive, int read)
{
    if (read) {
        drive->gcr_head_offset = (drive->gcr_head_offset + 1) % drive->gcr_track_size;
        drive->gcr_read_value = drive->gcr_track[drive->gcr_head_offset];
    } else {
        drive->gcr_dirty = 1;
        drive->gcr_track[drive->gcr_head_offset] = drive->gcr_write_value;
        drive->gcr_head_offset = (drive->gcr_head_offset + 1) % drive->gcr_track_size;
    }
}

// 0 inside a SYNC, 0x80 outside: ten or more one-bits in a row under the head, counting
// the bits of the byte before and, of the byte after, those that have passed already.
uint8_t sync_test(const drive_t *drive, const rotation_t &rot)
{
    if (!rot.last_mode || drive->attach_clock != 0 || drive->gcr_track_size == 0) {
        return 0x80;
    }
    const uint32_t size = drive->gcr_track_size;
    const uint32_t offset = drive->gcr_head_offset % size;
    const uint8_t c = drive->gcr_track[offset];
    const uint8_t p = track_byte(drive, offset + size - 1);
    const uint8_t n = track_byte(drive, offset + 1);
    const int across = std::countr_one(p) + std::countl_one(c);
    if (across >= 10) {
        return 0;
    }
    const int r = c == 0xff ? across : std::countr_one(c);
    const int ahead = std::countl_one(n);
    const int m = static_cast<int>(rot.bit_counter) < ahead ? static_cast<int>(rot.bit_counter) : ahead;
    return r + m >= 10 ? 0 : 0x80;
}

} // namespace

void rotation_init_table(int speed, unsigned int unit)
{
    if (unit >= DRIVE_NUM) {
        return;
    }
    rotation_t &rot = rotation[unit];
    for (int zone = 0; zone < 4; zone++) {
        const uint64_t rate = speed ? zone_rate[zone] / 2 : zone_rate[zone];
        for (int n = 0; n < TABLE_SIZE; n++) {
            const uint64_t bits_x1m = rate * static_cast<uint64_t>(n);
            const uint64_t whole = bits_x1m / 1000000;
            const uint64_t frac = (bits_x1m % 1000000) * 65536 / 1000000;
            rot.table[zone][n] = static_cast<uint32_t>((whole << 16) | frac);
        }
    }
}

void rotation_init(int speed, unsigned int unit)
{
    if (unit >= DRIVE_NUM) {
        return;
    }
    rotation_init_table(speed, unit);
    rotation[unit].accum = 0;
    rotation[unit].fraction = 0;
}

void rotation_reset(drive_t *drive)
{
    rotation_t &rot = rotation[drive->unit];
    rot.zone = 0;
    rot.finish_byte = 0;
    rot.last_mode = 1;
    rot.accum = 0;
    rot.bit_counter = 0;
    rot.fraction = 0;
    rot.last_clock = *drive->clock;
}

void rotation_speed_zone_set(unsigned int zone, unsigned int unit)
{
    if (unit < DRIVE_NUM) {
        rotation[unit].zone = zone & 3;
    }
}

void rotation_change_mode(unsigned int unit)
{
    if (unit < DRIVE_NUM) {
        rotation[unit].finish_byte = 1;
    }
}

void rotation_overflow_callback(CLOCK amount, unsigned int unit)
{
    if (unit < DRIVE_NUM) {
        rotation[unit].last_clock -= amount;
    }
}

void rotation_rotate_disk(drive_t *drive)
{
    rotation_t &rot = rotation[drive->unit];
    const CLOCK delta = *drive->clock - rot.last_clock;
    const uint32_t *table = rot.table[rot.zone];

    // Whole pieces of 4095 cycles, then the rest; the fractions carry into whole bits.
    const uint64_t pieces = delta / (TABLE_SIZE - 1);
    const uint32_t full = table[TABLE_SIZE - 1];
    const uint32_t rest = table[delta % (TABLE_SIZE - 1)];
    const uint64_t fraction = rot.fraction + pieces * (full & 0xffff) + (rest & 0xffff);
    const uint64_t bits = pieces * (full >> 16) + (rest >> 16) + (fraction >> 16);

    const uint64_t total = rot.accum + bits;
    rot.bit_counter = static_cast<uint32_t>(total);
    if (total < 8) {
        return;  // the same cycles count again, whole, next time
    }
    rot.fraction = static_cast<uint32_t>(fraction & 0xffff);
    rot.last_clock = *drive->clock;
    uint64_t accum = total;

    if (drive->gcr_track_size == 0) {
        // No track under the head: the bits pass without bytes.
        rot.accum = static_cast<uint32_t>(accum & 7);
        rot.bit_counter = rot.accum;
        rot.finish_byte = 0;
        rot.last_mode = drive->read_mode ? 1 : 0;
        return;
    }

    if (rot.finish_byte) {
        pass_one_byte(drive, rot.last_mode);
        rot.finish_byte = 0;
        accum -= 8;
        rot.last_mode = drive->read_mode ? 1 : 0;
    }

    const uint32_t size = drive->gcr_track_size;
    if (rot.last_mode) {
        drive->gcr_head_offset = static_cast<uint32_t>((drive->gcr_head_offset + accum / 8) % size);
        drive->gcr_read_value = drive->gcr_track[drive->gcr_head_offset];
        rot.accum = static_cast<uint32_t>(accum & 7);
        rot.bit_counter = rot.accum;
        if (sync_test(drive, rot) == 0x80) {
            drive->byte_ready_level = 1;
            drive->byte_ready_edge = 1;
        }
    } else {
        drive->gcr_dirty = 1;
        // Only the last turn of the disk matters when more than a turn has passed.
        uint64_t bytes = accum / 8;
        if (bytes > size) {
            drive->gcr_head_offset = static_cast<uint32_t>((drive->gcr_head_offset + (bytes - size)) % size);
            bytes = size;
        }
        for (uint64_t i = 0; i < bytes; i++) {
            drive->gcr_track[drive->gcr_head_offset] = drive->gcr_write_value;
            drive->gcr_head_offset = (drive->gcr_head_offset + 1) % size;
        }
        rot.accum = static_cast<uint32_t>(accum & 7);
        rot.bit_counter = rot.accum;
        drive->byte_ready_level = 1;
        drive->byte_ready_edge = 1;
    }
}

uint8_t rotation_sync_found(drive_t *drive)
{
    return sync_test(drive, rotation[drive->unit]);
}

uint8_t rotation_sync_peek(const drive_t *drive)
{
    return sync_test(drive, rotation[drive->unit]);
}

void rotation_byte_read(drive_t *drive)
{
    const CLOCK now = *drive->clock;
    if (drive->attach_clock != 0) {
        if (now - drive->attach_clock > ATTACH_DELAY - 1) {
            drive->attach_clock = 0;
            return;
        }
        drive->gcr_read_value = 0;
        return;
    }
    if (drive->attach_detach_clock != 0) {
        if (now - drive->attach_detach_clock < ATTACH_DETACH_DELAY) {
            drive->gcr_read_value = 0;
            return;
        }
        drive->attach_detach_clock = 0;
    }
    if (drive->byte_ready_active == 6) {
        rotation_rotate_disk(drive);
    }
}

uint8_t drive_writeprotect_sense(drive_t *drive)
{
    const CLOCK now = *drive->clock;
    if (drive->detach_clock != 0) {
        if (now - drive->detach_clock < DETACH_DELAY) {
            return 0;
        }
        drive->detach_clock = 0;
    }
    if (drive->attach_detach_clock != 0) {
        if (now - drive->attach_detach_clock < ATTACH_DETACH_DELAY) {
            return 0x10;
        }
        drive->attach_detach_clock = 0;
    }
    if (drive->attach_clock != 0) {
        if (now - drive->attach_clock < ATTACH_DELAY) {
            return 0;
        }
        drive->attach_clock = 0;
    }
    if (!drive->gcr_image_loaded) {
        return 0x10;
    }
    return drive->read_only ? 0 : 0x10;
}

uint8_t drive_writeprotect_peek(const drive_t *drive)
{
    const CLOCK now = *drive->clock;
    if (drive->detach_clock != 0 && now - drive->detach_clock < DETACH_DELAY) {
        return 0;
    }
    if (drive->attach_detach_clock != 0 && now - drive->attach_detach_clock < ATTACH_DETACH_DELAY) {
        return 0x10;
    }
    if (drive->attach_clock != 0 && now - drive->attach_clock < ATTACH_DELAY) {
        return 0;
    }
    if (!drive->gcr_image_loaded) {
        return 0x10;
    }
    return drive->read_only ? 0 : 0x10;
}

void rotation_table_get(int *rotation_table_ptr)
{
    for (drive_context_t *drv : drive_context) {
        const unsigned int unit = drv->unit;
        const rotation_t &rot = rotation[unit];
        drive_t *drive = drv->drive;
        rotation_table_ptr[unit] = static_cast<int>(rot.zone * TABLE_SIZE);
        drive->rotation_bits = rot.accum;
        drive->rotation_fraction = rot.fraction;
        drive->rotation_finish_byte = rot.finish_byte;
        drive->rotation_last_mode = rot.last_mode;
        drive->rotation_last_clock = rot.last_clock;
    }
}

void rotation_table_set(const int *rotation_table_ptr)
{
    for (drive_context_t *drv : drive_context) {
        const unsigned int unit = drv->unit;
        rotation_t &rot = rotation[unit];
        const drive_t *drive = drv->drive;
        const int position = rotation_table_ptr[unit];
        rot.zone = position >= 0 ? static_cast<unsigned int>(position / TABLE_SIZE) & 3 : 0;
        rot.accum = drive->rotation_bits;
        rot.bit_counter = rot.accum;
        rot.fraction = drive->rotation_fraction & 0xffff;
        rot.finish_byte = drive->rotation_finish_byte;
        rot.last_mode = drive->rotation_last_mode;
        rot.last_clock = drive->rotation_last_clock;
    }
}
