// REL files of the virtual drive: records of a fixed length, reached by number through the P
// command and read and written with INPUT# and PRINT#. On the disk the records follow each
// other without gaps through the file's data blocks (254 bytes each); side sectors list the
// data blocks, 120 each, in groups of six, and on the 1581 and 8250 layouts a super side sector
// lists the first side sector of every group. A record never written holds $FF and then $00.
//
// The channel keeps every side sector in memory and the two data blocks a record can span;
// growing the file writes new blocks at once, the side sectors, the BAM and the entry after
// the last new block. A byte position in a record's tail of $00 bytes reads as that one $00
// byte with the end-of-file status, as the end of the record.
#include "media/vdrive/vdrive.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/lib.h"
#include "framework/log.h"
#include "media/cbmdos.h"
#include "media/serial/serial.h"

namespace {

log_t vdrive_rel_log = LOG_ERR;

constexpr unsigned int block_data = 254;        // record bytes in a data block
constexpr unsigned int pointers_per_side = 120;  // data blocks a side sector lists
constexpr unsigned int sides_per_group = 6;
constexpr unsigned int most_groups = 126;        // in a super side sector
constexpr uint8_t super_mark = 0xfe;

struct side_sector_t {
    uint8_t data[256];
    unsigned int track, sector;
    bool dirty;
};

struct cached_block_t {
    uint8_t data[256];
    unsigned int index;  // the data block's place in the file
    unsigned int track, sector;
    bool valid, dirty;
};

} // namespace

struct vdrive_rel_s {
    unsigned int record_length;
    unsigned int record;        // the current record, 0 for record 1
    unsigned int position;      // the next byte of it, 0 for the first
    unsigned int last;          // the last byte of it that a read delivers
    unsigned int record_count;  // records in the file
    unsigned int data_blocks;   // data blocks the side sectors list
    std::vector<side_sector_t> side;  // every side sector, group after group
    uint8_t super[256];
    unsigned int super_track, super_sector;  // 0 and 0 while it has no place on the disk
    bool super_dirty;
    cached_block_t cache[2];
    unsigned int victim;        // the cache entry to reuse next
    bool partial;               // the current record was written only in part
    bool written;               // the current record was written
};

namespace {

typedef struct vdrive_rel_s rel_t;

void set_error(vdrive_t *vdrive, unsigned int code, unsigned int track = 0, unsigned int sector = 0)
{
    vdrive_command_set_error(vdrive, code, track, sector);
}

bool has_super(const vdrive_t *vdrive)
{
    return vdrive->image_format == VDRIVE_IMAGE_FORMAT_1581 || vdrive->image_format == VDRIVE_IMAGE_FORMAT_8250;
}

// The largest file in blocks of the entry's count.
unsigned int block_limit(const vdrive_t *vdrive)
{
    switch (vdrive->image_format) {
        case VDRIVE_IMAGE_FORMAT_8050: return 725;
        case VDRIVE_IMAGE_FORMAT_1581: return 3025;
        case VDRIVE_IMAGE_FORMAT_8250: return 4125;
        default: return 705;
    }
}

unsigned int slot_blocks(const uint8_t *slot)
{
    return slot[SLOT_NR_BLOCKS] | (slot[SLOT_NR_BLOCKS + 1] << 8);
}

// What a record never written holds at a place of the record stream.
uint8_t fresh_byte(const rel_t *rel, unsigned int offset)
{
    return offset % rel->record_length == 0 ? 0xff : 0x00;
}

// Data block pointers listed by a side sector: all 120 but in the last one.
unsigned int pointers_in(const side_sector_t &s)
{
    if (s.data[0] != 0) {
        return pointers_per_side;
    }
    const int n = (static_cast<int>(s.data[1]) - 15) / 2;
    return n < 0 ? 0 : n > static_cast<int>(pointers_per_side) ? pointers_per_side : static_cast<unsigned int>(n);
}

void data_pointer(const rel_t *rel, unsigned int index, unsigned int *track, unsigned int *sector)
{
    const side_sector_t &s = rel->side[index / pointers_per_side];
    const unsigned int at = 16 + 2 * (index % pointers_per_side);
    *track = s.data[at];
    *sector = s.data[at + 1];
}

bool write_block(vdrive_t *vdrive, const uint8_t *data, unsigned int track, unsigned int sector)
{
    if (vdrive_write_sector(vdrive, data, track, sector) != 0) {
        set_error(vdrive, CBMDOS_IPE_WRITE_ERROR_VER, track, sector);
        return false;
    }
    return true;
}

bool flush_block(vdrive_t *vdrive, cached_block_t *c)
{
    if (!c->valid || !c->dirty) {
        return true;
    }
    c->dirty = false;
    return write_block(vdrive, c->data, c->track, c->sector);
}

bool flush_cache(vdrive_t *vdrive, rel_t *rel)
{
    const bool first = flush_block(vdrive, &rel->cache[0]);
    const bool second = flush_block(vdrive, &rel->cache[1]);
    return first && second;
}

// The data block at a place of the file, in the cache; NULL (with error 66) when it cannot be
// read.
cached_block_t *data_block(vdrive_t *vdrive, rel_t *rel, unsigned int index)
{
    for (cached_block_t &c : rel->cache) {
        if (c.valid && c.index == index) {
            rel->victim = static_cast<unsigned int>(&c == &rel->cache[0] ? 1 : 0);
            return &c;
        }
    }
    if (index >= rel->data_blocks) {
        set_error(vdrive, CBMDOS_IPE_NO_RECORD);
        return nullptr;
    }
    cached_block_t *c = &rel->cache[rel->victim];
    flush_block(vdrive, c);
    c->valid = false;
    unsigned int track, sector;
    data_pointer(rel, index, &track, &sector);
    if (disk_image_check_sector(vdrive->image, track, sector) < 0
        || vdrive_read_sector(vdrive, c->data, track, sector) != 0) {
        log_error(vdrive_rel_log, "Cannot read track %u sector %u.", track, sector);
        set_error(vdrive, CBMDOS_IPE_ILLEGAL_TRACK_OR_SECTOR, track, sector);
        return nullptr;
    }
    c->index = index;
    c->track = track;
    c->sector = sector;
    c->valid = true;
    c->dirty = false;
    rel->victim ^= 1u;
    return c;
}

bool stream_read(vdrive_t *vdrive, rel_t *rel, unsigned int offset, uint8_t *byte)
{
    cached_block_t *c = data_block(vdrive, rel, offset / block_data);
    if (c == nullptr) {
        return false;
    }
    *byte = c->data[2 + offset % block_data];
    return true;
}

bool stream_write(vdrive_t *vdrive, rel_t *rel, unsigned int offset, uint8_t byte)
{
    cached_block_t *c = data_block(vdrive, rel, offset / block_data);
    if (c == nullptr) {
        return false;
    }
    c->data[2 + offset % block_data] = byte;
    c->dirty = true;
    return true;
}

// The last byte a read of the current record delivers: the last one that is not $00, from
// the current position on (the current byte when nothing but $00 follows).
void trim_record(vdrive_t *vdrive, rel_t *rel)
{
    const unsigned int start = rel->record * rel->record_length;
    rel->last = rel->position;
    for (unsigned int i = rel->record_length; i-- > rel->position;) {
        uint8_t byte = 0;
        if (!stream_read(vdrive, rel, start + i, &byte)) {
            return;
        }
        if (byte != 0) {
            rel->last = i;
            return;
        }
    }
}

// Fills up a record written in part with $00 bytes.
void commit(vdrive_t *vdrive, rel_t *rel)
{
    if (rel->partial) {
        const unsigned int start = rel->record * rel->record_length;
        for (unsigned int i = rel->position; i < rel->record_length; i++) {
            if (!stream_write(vdrive, rel, start + i, 0)) {
                break;
            }
        }
    }
    rel->partial = false;
    rel->written = false;
}

void next_record(vdrive_t *vdrive, rel_t *rel)
{
    rel->record++;
    rel->position = 0;
    if (rel->record < rel->record_count) {
        trim_record(vdrive, rel);
    }
}

// ---- Growing the file ---------------------------------------------------------------------------

void update_group_tables(rel_t *rel, unsigned int group)
{
    const unsigned int first = group * sides_per_group;
    const unsigned int end = std::min<unsigned int>(first + sides_per_group, static_cast<unsigned int>(rel->side.size()));
    for (unsigned int i = first; i < end; i++) {
        side_sector_t &s = rel->side[i];
        std::memset(s.data + 4, 0, 12);
        for (unsigned int k = first; k < end; k++) {
            s.data[4 + 2 * (k - first)] = static_cast<uint8_t>(rel->side[k].track);
            s.data[5 + 2 * (k - first)] = static_cast<uint8_t>(rel->side[k].sector);
        }
        s.dirty = true;
    }
}

void free_sectors(vdrive_t *vdrive, const unsigned int (*sectors)[2], unsigned int n)
{
    for (unsigned int i = 0; i < n; i++) {
        vdrive_bam_free_sector(vdrive->image_format, vdrive->bam, sectors[i][0], sectors[i][1]);
    }
}

// Adds one data block (and the side sector, and for a new file the super side sector, it
// needs). false with the error set when the file cannot grow.
bool grow_one_block(vdrive_t *vdrive, unsigned int channel)
{
    vdrive_channel_t *p = &vdrive->channels[channel];
    rel_t *rel = p->rel;
    const unsigned int limit = block_limit(vdrive);
    const unsigned int blocks = static_cast<unsigned int>(rel->data_blocks + rel->side.size()) + (has_super(vdrive) ? 1 : 0);
    if (slot_blocks(p->slot) > limit || blocks > limit) {
        set_error(vdrive, CBMDOS_IPE_TOOLARGE);
        return false;
    }

    unsigned int taken[3][2];
    unsigned int n_taken = 0;
    unsigned int track, sector;
    if (rel->data_blocks == 0) {
        if (vdrive_bam_alloc_first_free_sector(vdrive, vdrive->bam, &track, &sector) < 0) {
            set_error(vdrive, CBMDOS_IPE_DISK_FULL);
            return false;
        }
    } else {
        data_pointer(rel, rel->data_blocks - 1, &track, &sector);
        if (vdrive_bam_alloc_next_free_sector(vdrive, vdrive->bam, &track, &sector) < 0) {
            set_error(vdrive, CBMDOS_IPE_DISK_FULL);
            return false;
        }
    }
    taken[n_taken][0] = track;
    taken[n_taken++][1] = sector;
    const unsigned int data_track = track, data_sector = sector;

    const bool new_side = rel->side.empty() || pointers_in(rel->side.back()) == pointers_per_side;
    const unsigned int side_index = static_cast<unsigned int>(rel->side.size());
    if (new_side && (side_index >= (has_super(vdrive) ? most_groups * sides_per_group : sides_per_group))) {
        free_sectors(vdrive, taken, n_taken);
        set_error(vdrive, CBMDOS_IPE_TOOLARGE);
        return false;
    }
    unsigned int side_track = 0, side_sector = 0;
    if (new_side) {
        side_track = data_track;
        side_sector = data_sector;
        if (vdrive_bam_alloc_next_free_sector(vdrive, vdrive->bam, &side_track, &side_sector) < 0) {
            free_sectors(vdrive, taken, n_taken);
            set_error(vdrive, CBMDOS_IPE_DISK_FULL);
            return false;
        }
        taken[n_taken][0] = side_track;
        taken[n_taken++][1] = side_sector;
    }
    const bool new_file = rel->data_blocks == 0;
    unsigned int super_track = 0, super_sector = 0;
    if (new_file && has_super(vdrive)) {
        super_track = side_track;
        super_sector = side_sector;
        if (vdrive_bam_alloc_next_free_sector(vdrive, vdrive->bam, &super_track, &super_sector) < 0) {
            free_sectors(vdrive, taken, n_taken);
            set_error(vdrive, CBMDOS_IPE_DISK_FULL);
            return false;
        }
        taken[n_taken][0] = super_track;
        taken[n_taken++][1] = super_sector;
    }

    const unsigned int index = rel->data_blocks;
    if (!new_file) {
        // The last block links to the new one; its tail after the used part starts the
        // record that the new block completes.
        cached_block_t *last = data_block(vdrive, rel, index - 1);
        if (last == nullptr) {
            free_sectors(vdrive, taken, n_taken);
            return false;
        }
        const unsigned int used = last->data[0] == 0 && last->data[1] >= 1 ? last->data[1] - 1u : block_data;
        for (unsigned int i = used; i < block_data; i++) {
            last->data[2 + i] = fresh_byte(rel, (index - 1) * block_data + i);
        }
        last->data[0] = static_cast<uint8_t>(data_track);
        last->data[1] = static_cast<uint8_t>(data_sector);
        last->dirty = true;
    } else {
        p->slot[SLOT_FIRST_TRACK] = static_cast<uint8_t>(data_track);
        p->slot[SLOT_FIRST_SECTOR] = static_cast<uint8_t>(data_sector);
        std::memset(rel->super, 0, sizeof rel->super);
        rel->super[0] = static_cast<uint8_t>(side_track);
        rel->super[1] = static_cast<uint8_t>(side_sector);
        rel->super[2] = super_mark;
        rel->super[3] = static_cast<uint8_t>(side_track);
        rel->super[4] = static_cast<uint8_t>(side_sector);
        rel->super_track = super_track;
        rel->super_sector = super_sector;
        rel->super_dirty = true;
        const bool super = has_super(vdrive);
        p->slot[SLOT_SIDE_TRACK] = static_cast<uint8_t>(super ? super_track : side_track);
        p->slot[SLOT_SIDE_SECTOR] = static_cast<uint8_t>(super ? super_sector : side_sector);
    }

    // The new block: the record stream goes on; byte 1 marks the end of the last record that
    // ends in it.
    uint8_t block[256];
    for (unsigned int i = 0; i < block_data; i++) {
        block[2 + i] = fresh_byte(rel, index * block_data + i);
    }
    const unsigned int incomplete = ((index + 1) * block_data) % rel->record_length;
    block[0] = 0;
    block[1] = static_cast<uint8_t>(255 - incomplete);
    if (!write_block(vdrive, block, data_track, data_sector)) {
        free_sectors(vdrive, taken, n_taken);
        if (!new_file) {
            cached_block_t *last = data_block(vdrive, rel, index - 1);
            if (last != nullptr) {
                last->data[0] = 0;
                last->data[1] = static_cast<uint8_t>(255 - (index * block_data) % rel->record_length);
            }
        }
        return false;
    }

    if (new_side) {
        side_sector_t s{};
        s.track = side_track;
        s.sector = side_sector;
        s.data[0] = 0;
        s.data[1] = 17;
        s.data[2] = static_cast<uint8_t>(side_index % sides_per_group);
        s.data[3] = static_cast<uint8_t>(rel->record_length);
        s.data[16] = static_cast<uint8_t>(data_track);
        s.data[17] = static_cast<uint8_t>(data_sector);
        s.dirty = true;
        if (!rel->side.empty()) {
            side_sector_t &previous = rel->side.back();
            previous.data[0] = static_cast<uint8_t>(side_track);
            previous.data[1] = static_cast<uint8_t>(side_sector);
            previous.dirty = true;
        }
        rel->side.push_back(s);
        const unsigned int group = side_index / sides_per_group;
        if (side_index % sides_per_group == 0 && group > 0) {
            rel->super[3 + 2 * group] = static_cast<uint8_t>(side_track);
            rel->super[4 + 2 * group] = static_cast<uint8_t>(side_sector);
            rel->super_dirty = true;
        }
        update_group_tables(rel, group);
    } else {
        side_sector_t &s = rel->side.back();
        const unsigned int n = pointers_in(s);
        s.data[16 + 2 * n] = static_cast<uint8_t>(data_track);
        s.data[17 + 2 * n] = static_cast<uint8_t>(data_sector);
        s.data[1] = static_cast<uint8_t>(2 * (n + 1) + 15);
        s.dirty = true;
    }
    rel->data_blocks++;
    rel->record_count = rel->data_blocks * block_data / rel->record_length;
    return true;
}

// Grows the file until the record (0 for record 1) exists; the side sectors, the BAM and the
// entry go to the disk afterwards, also when a pass failed. false when the record does not
// exist at the end.
bool grow(vdrive_t *vdrive, unsigned int channel, unsigned int record)
{
    vdrive_channel_t *p = &vdrive->channels[channel];
    rel_t *rel = p->rel;
    bool grown = false;
    bool ok = true;
    while (rel->record_count <= record) {
        if (!grow_one_block(vdrive, channel)) {
            ok = false;
            break;
        }
        grown = true;
    }
    if (!grown) {
        return ok;
    }
    if (!flush_cache(vdrive, rel)) {
        ok = false;
    }
    if (rel->super_dirty && rel->super_track != 0) {
        if (write_block(vdrive, rel->super, rel->super_track, rel->super_sector)) {
            rel->super_dirty = false;
        } else {
            ok = false;
        }
    }
    for (side_sector_t &s : rel->side) {
        if (s.dirty) {
            if (write_block(vdrive, s.data, s.track, s.sector)) {
                s.dirty = false;
            } else {
                ok = false;
            }
        }
    }
    if (vdrive_bam_write_bam(vdrive) != 0) {
        set_error(vdrive, CBMDOS_IPE_WRITE_ERROR_VER, vdrive->bam_track, vdrive->bam_sector);
        ok = false;
    }
    const unsigned int blocks =
        rel->data_blocks + static_cast<unsigned int>(rel->side.size()) + (has_super(vdrive) ? 1u : 0u);
    p->slot[SLOT_NR_BLOCKS] = static_cast<uint8_t>(blocks & 0xff);
    p->slot[SLOT_NR_BLOCKS + 1] = static_cast<uint8_t>(blocks >> 8);
    if (vdrive_iec_update_dirent(vdrive, channel) != 0) {
        set_error(vdrive, CBMDOS_IPE_WRITE_ERROR_VER, p->dir_track, p->dir_sector);
        ok = false;
    }
    return ok && rel->record_count > record;
}

// ---- Opening --------------------------------------------------------------------------------

rel_t *new_rel(unsigned int record_length)
{
    rel_t *rel = new rel_t{};
    rel->record_length = record_length;
    return rel;
}

void release(vdrive_channel_t *p)
{
    delete p->rel;
    p->rel = nullptr;
    lib_free(p->slot);
    p->slot = nullptr;
    lib_free(p->buffer);
    p->buffer = nullptr;
    p->mode = BUFFER_NOT_IN_USE;
}

// Reads the side sectors of an existing file, group by group; false (logged, error 66) when
// one cannot be read or does not carry its number in the group.
bool read_side_sectors(vdrive_t *vdrive, rel_t *rel, unsigned int track, unsigned int sector)
{
    uint8_t block[256];
    if (disk_image_check_sector(vdrive->image, track, sector) < 0
        || vdrive_read_sector(vdrive, block, track, sector) != 0) {
        log_error(vdrive_rel_log, "Cannot read side sector.");
        set_error(vdrive, CBMDOS_IPE_ILLEGAL_TRACK_OR_SECTOR, track, sector);
        return false;
    }
    if (block[2] == super_mark) {
        std::memcpy(rel->super, block, 256);
        rel->super_track = track;
        rel->super_sector = sector;
    } else {
        std::memset(rel->super, 0, sizeof rel->super);
        rel->super[0] = static_cast<uint8_t>(track);
        rel->super[1] = static_cast<uint8_t>(sector);
        rel->super[2] = super_mark;
        rel->super[3] = static_cast<uint8_t>(track);
        rel->super[4] = static_cast<uint8_t>(sector);
        rel->super_track = 0;
        rel->super_sector = 0;
    }
    const unsigned int groups = rel->super_track != 0 ? most_groups : 1;
    for (unsigned int g = 0; g < groups; g++) {
        unsigned int t = rel->super[3 + 2 * g];
        unsigned int s = rel->super[4 + 2 * g];
        if (t == 0) {
            break;
        }
        for (unsigned int k = 0; k < sides_per_group; k++) {
            side_sector_t side{};
            side.track = t;
            side.sector = s;
            if (disk_image_check_sector(vdrive->image, t, s) < 0 || vdrive_read_sector(vdrive, side.data, t, s) != 0) {
                log_error(vdrive_rel_log, "Cannot read side sector.");
                set_error(vdrive, CBMDOS_IPE_ILLEGAL_TRACK_OR_SECTOR, t, s);
                return false;
            }
            if (side.data[2] != k) {
                log_error(vdrive_rel_log, "Side sector number do not match.");
                set_error(vdrive, CBMDOS_IPE_ILLEGAL_TRACK_OR_SECTOR, t, s);
                return false;
            }
            rel->side.push_back(side);
            if (side.data[0] == 0) {
                return true;  // the last side sector of the file
            }
            t = side.data[0];
            s = side.data[1];
        }
    }
    return true;
}

int open_existing(vdrive_t *vdrive, unsigned int channel, const uint8_t *entry)
{
    vdrive_channel_t *p = &vdrive->channels[channel];
    const unsigned int record_length = entry[SLOT_RECORD_LENGTH];
    char name[17];
    const uint8_t *field = entry + SLOT_NAME_OFFSET;
    unsigned int n = 0;
    while (n < 16 && field[n] != 0xa0) {
        name[n] = static_cast<char>(field[n]);
        n++;
    }
    name[n] = 0;
    if (record_length == 0 || record_length > block_data) {
        // No record fits such a length: the entry is not a REL file this drive can use.
        log_error(vdrive_rel_log, "REL file '%s' has the record length %u.", name, record_length);
        set_error(vdrive, CBMDOS_IPE_BAD_TYPE);
        return SERIAL_ST_ERROR;
    }
    log_message(LOG_DEFAULT, "Open existing REL file '%s' with record length %u on channel %u.", name, record_length,
                channel);
    rel_t *rel = new_rel(record_length);
    p->rel = rel;
    p->mode = BUFFER_RELATIVE;
    lib_free(p->slot);
    p->slot = static_cast<uint8_t *>(lib_malloc(SLOT_SIZE));
    std::memcpy(p->slot, entry, SLOT_SIZE);
    if (!read_side_sectors(vdrive, rel, entry[SLOT_SIDE_TRACK], entry[SLOT_SIDE_SECTOR])) {
        release(p);
        return SERIAL_ST_ERROR;
    }
    for (const side_sector_t &s : rel->side) {
        rel->data_blocks += pointers_in(s);
    }
    if (rel->data_blocks > 0) {
        cached_block_t *last = data_block(vdrive, rel, rel->data_blocks - 1);
        if (last == nullptr) {
            log_error(vdrive_rel_log, "Cannot read relative file data sector.");
            release(p);
            return SERIAL_ST_ERROR;
        }
        const unsigned int used = last->data[0] == 0 ? (last->data[1] >= 1 ? last->data[1] - 1u : 0u) : block_data;
        rel->record_count = ((rel->data_blocks - 1) * block_data + used) / record_length;
    }
    rel->record = 0;
    rel->position = 0;
    if (rel->record_count > 0) {
        trim_record(vdrive, rel);
    }
    return 0;
}

int open_new(vdrive_t *vdrive, unsigned int channel, const cbmdos_cmd_parse_t *cmd)
{
    vdrive_channel_t *p = &vdrive->channels[channel];
    const unsigned int record_length = cmd->recordlength;
    if (record_length == 0) {
        // ",L" without a length: there is no record to make.
        set_error(vdrive, CBMDOS_IPE_SYNTAX);
        return SERIAL_ST_ERROR;
    }
    log_message(LOG_DEFAULT, "Open new REL file '%s' with record length %u on channel %u.", cmd->parsecmd,
                record_length, channel);
    if (vdrive->image->read_only) {
        set_error(vdrive, CBMDOS_IPE_WRITE_PROTECT_ON);
        return SERIAL_ST_ERROR;
    }
    vdrive_dir_find_first_slot(vdrive, nullptr, -1, 0);
    if (vdrive_dir_find_next_slot(vdrive) == nullptr) {
        set_error(vdrive, CBMDOS_IPE_DISK_FULL);
        return SERIAL_ST_ERROR;
    }
    uint8_t *entry = vdrive->dir_buffer + SLOT_SIZE * vdrive->slot_number;
    std::memset(entry + SLOT_TYPE_OFFSET, 0, SLOT_SIZE - SLOT_TYPE_OFFSET);
    entry[SLOT_TYPE_OFFSET] = CBMDOS_FT_REL | CBMDOS_FT_CLOSED;
    std::memset(entry + SLOT_NAME_OFFSET, 0xa0, 16);
    std::memcpy(entry + SLOT_NAME_OFFSET, cmd->parsecmd, cmd->parselength < 16 ? cmd->parselength : 16);
    entry[SLOT_RECORD_LENGTH] = static_cast<uint8_t>(record_length);
    if (vdrive_write_sector(vdrive, vdrive->dir_buffer, vdrive->dir_buffer_track, vdrive->dir_buffer_sector) != 0) {
        set_error(vdrive, CBMDOS_IPE_WRITE_ERROR_VER, vdrive->dir_buffer_track, vdrive->dir_buffer_sector);
        return SERIAL_ST_ERROR;
    }
    p->dir_track = vdrive->dir_buffer_track;
    p->dir_sector = vdrive->dir_buffer_sector;
    p->dir_slot = static_cast<unsigned int>(vdrive->slot_number);
    lib_free(p->slot);
    p->slot = static_cast<uint8_t *>(lib_malloc(SLOT_SIZE));
    std::memcpy(p->slot, entry, SLOT_SIZE);
    p->rel = new_rel(record_length);
    p->mode = BUFFER_RELATIVE;

    if (!grow(vdrive, channel, 0)) {
        // A file that could not get its first record is taken off the directory again.
        p->slot[SLOT_TYPE_OFFSET] = 0;
        vdrive_iec_update_dirent(vdrive, channel);
        release(p);
        return SERIAL_ST_ERROR;
    }
    p->rel->record = 0;
    p->rel->position = 0;
    trim_record(vdrive, p->rel);
    return 0;
}

} // namespace

void vdrive_rel_init(void)
{
    if (vdrive_rel_log == LOG_ERR) {
        vdrive_rel_log = log_open("VDriveREL");
    }
}

void vdrive_rel_free(vdrive_channel_t *channel)
{
    delete channel->rel;
    channel->rel = nullptr;
}

int vdrive_rel_open(vdrive_t *vdrive, unsigned int secondary, const cbmdos_cmd_parse_t *cmd, const uint8_t *entry)
{
    const unsigned int channel = secondary & 0x0fu;
    vdrive_channel_t *p = &vdrive->channels[channel];
    p->readmode = CBMDOS_FAM_READ;
    p->replace = 0;
    return entry != nullptr ? open_existing(vdrive, channel, entry) : open_new(vdrive, channel, cmd);
}

int vdrive_rel_position(vdrive_t *vdrive, unsigned int secondary, unsigned int record_low, unsigned int record_high,
                        unsigned int byte)
{
    const unsigned int channel = secondary & 0x0fu;
    rel_t *rel = vdrive->channels[channel].rel;
    if (rel == nullptr) {
        return CBMDOS_IPE_NO_CHANNEL;
    }
    if (byte == 0) {
        byte = 1;
    }
    if (byte > rel->record_length) {
        log_error(vdrive_rel_log, "Position larger than record!?");
        return CBMDOS_IPE_OVERFLOW;
    }
    commit(vdrive, rel);
    unsigned int record = record_low | (record_high << 8);
    if (record == 0) {
        record = 1;
    }
    rel->record = record - 1;
    rel->position = byte - 1;
    log_message(LOG_DEFAULT, "Requested position %u, %u on channel %u.", record, byte, channel);
    if (rel->record >= rel->record_count) {
        return rel->record == 0 ? CBMDOS_IPE_OK : CBMDOS_IPE_NO_RECORD;
    }
    if (data_block(vdrive, rel, rel->record * rel->record_length / block_data) == nullptr) {
        return CBMDOS_IPE_ILLEGAL_TRACK_OR_SECTOR;
    }
    trim_record(vdrive, rel);
    return CBMDOS_IPE_OK;
}

int vdrive_rel_read(vdrive_t *vdrive, uint8_t *data, unsigned int secondary)
{
    const unsigned int channel = secondary & 0x0fu;
    rel_t *rel = vdrive->channels[channel].rel;
    if (rel->record >= rel->record_count) {
        *data = 13;
        set_error(vdrive, CBMDOS_IPE_NO_RECORD);
        return SERIAL_ST_EOF;
    }
    if (!stream_read(vdrive, rel, rel->record * rel->record_length + rel->position, data)) {
        *data = 199;
        return SERIAL_ST_EOF;
    }
    if (rel->position < rel->last) {
        rel->position++;
        return 0;
    }
    next_record(vdrive, rel);
    if (rel->record < rel->record_count) {
        log_message(LOG_DEFAULT, "Forced from read to position %u, 0 on channel %u.", rel->record + 1, channel);
    }
    return SERIAL_ST_EOF;
}

int vdrive_rel_write(vdrive_t *vdrive, uint8_t data, unsigned int secondary)
{
    const unsigned int channel = secondary & 0x0fu;
    rel_t *rel = vdrive->channels[channel].rel;
    if (vdrive->image == nullptr || vdrive->image->read_only) {
        set_error(vdrive, CBMDOS_IPE_WRITE_PROTECT_ON);
        return SERIAL_ST_ERROR;
    }
    if (rel->record >= rel->record_count && !grow(vdrive, channel, rel->record)) {
        return SERIAL_ST_ERROR;
    }
    if (rel->position >= rel->record_length) {
        set_error(vdrive, CBMDOS_IPE_OVERFLOW);
        return 0;
    }
    if (!stream_write(vdrive, rel, rel->record * rel->record_length + rel->position, data)) {
        return SERIAL_ST_ERROR;
    }
    if (rel->position > rel->last) {
        rel->last = rel->position;
    }
    rel->position++;
    rel->written = true;
    rel->partial = rel->position < rel->record_length;
    return 0;
}

void vdrive_rel_listen(vdrive_t *vdrive, unsigned int secondary)
{
    const unsigned int channel = secondary & 0x0fu;
    rel_t *rel = vdrive->channels[channel].rel;
    if (rel == nullptr || !rel->written) {
        return;
    }
    commit(vdrive, rel);
    next_record(vdrive, rel);
    log_message(LOG_DEFAULT, "Forced from write to position %u, 0 on channel %u.", rel->record + 1, channel);
}

int vdrive_rel_close(vdrive_t *vdrive, unsigned int secondary)
{
    const unsigned int channel = secondary & 0x0fu;
    vdrive_channel_t *p = &vdrive->channels[channel];
    log_message(LOG_DEFAULT, "VDrive REL close channel %u.", channel);
    if (p->rel != nullptr) {
        commit(vdrive, p->rel);
        flush_cache(vdrive, p->rel);
    }
    release(p);
    return 0;
}
