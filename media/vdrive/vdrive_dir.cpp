// The virtual drive's directory as it lies on the disk: a chain of sectors of eight 32-byte
// entries from the drive's first directory sector. Searches by pattern and type, empty slots
// (growing the directory when it is full), freeing the chains of removed files, and the
// listing that LOAD"$" returns as a BASIC program.
#include "media/vdrive/vdrive.h"

#include <cstring>

#include "framework/lib.h"
#include "framework/log.h"
#include "media/cbmdos.h"

namespace {

log_t vdrive_dir_log = LOG_ERR;

// The copy of the entry that the last successful search found.
uint8_t found_entry[SLOT_SIZE];

// The check runs before an entry is written, so the buffer must hold more than this. With
// three-character type names the heading, each file line and the closing line take 32 bytes
// apiece: the last entry let through starts at 10144 and ends at 10176, and the closing line
// brings the total to 10208 bytes. One more match after that gives up.
constexpr unsigned int listing_limit = 10175;  // a longer listing gives up

// Points into the sector held in memory, for slots 0 to 7. A change made through it reaches the
// disk only when dir_buffer is written back.
uint8_t *entry_at(vdrive_t *vdrive, int slot)
{
    return vdrive->dir_buffer + SLOT_SIZE * slot;
}

// Every hit overwrites the same copy, so a caller must save what it needs before the next search.
// Changing the copy does not change the directory; that takes entry_at() with slot_number.
uint8_t *found(const uint8_t *entry)
{
    std::memcpy(found_entry, entry, SLOT_SIZE);
    return found_entry;
}

// A negative find_length asks for empty slots and ignores name and type. Otherwise empty slots
// never match, and a find_type of 0 accepts every type. Only the low three bits are compared, so
// an entry with type byte 0xC2 matches a search for type 2 whatever its flags.
bool matches(const vdrive_t *vdrive, const uint8_t *entry)
{
    if (vdrive->find_length < 0) {
        return entry[SLOT_TYPE_OFFSET] == 0;
    }
    if (entry[SLOT_TYPE_OFFSET] == 0) {
        return false;
    }
    if (vdrive->find_type != 0 && vdrive->find_type != (entry[SLOT_TYPE_OFFSET] & 7u)) {
        return false;
    }
    return cbmdos_match_wildcard(vdrive->find_name, entry + SLOT_NAME_OFFSET) != 0;
}

// Follows the current sector's link. False at the end of the chain, on a sector that cannot
// be read and on a chain longer than the disk; *proper_end tells the first case.
bool next_directory_sector(vdrive_t *vdrive, bool *proper_end)
{
    *proper_end = false;
    const unsigned int track = vdrive->dir_buffer[0];
    const unsigned int sector = vdrive->dir_buffer[1];
    if (track == 0) {
        *proper_end = true;
        return false;
    }
    // Counts links followed since the search began. A chain without a loop cannot have more links
    // than the disk has blocks.
    if (++vdrive->dir_sectors_read > vdrive->num_blocks) {
        vdrive_chain_loop(vdrive, "directory", track, sector);
        vdrive->dir_chain_looped = true;
        return false;
    }
    // Read aside first, so that after a failed read dir_buffer still agrees with dir_buffer_track
    // and dir_buffer_sector.
    uint8_t buffer[256];
    if (vdrive_read_sector(vdrive, buffer, track, sector) != 0) {
        return false;
    }
    std::memcpy(vdrive->dir_buffer, buffer, 256);
    vdrive->dir_buffer_track = track;
    vdrive->dir_buffer_sector = sector;
    // The caller's loop increments before it looks, so this makes it start at slot 0.
    vdrive->slot_number = -1;
    return true;
}

// The sectors an empty-slot search tries, in order, when the directory is full.
struct sector_range_t {
    // Both first and last are included.
    unsigned int track, first, last;
};

unsigned int growth_ranges(unsigned int image_format, const sector_range_t **ranges)
{
    static const sector_range_t ranges_1541[] = { { 18, 1, 18 } };
    static const sector_range_t ranges_1571[] = { { 18, 1, 18 }, { 53, 0, 18 } };
    static const sector_range_t ranges_1581[] = { { 40, 3, 39 } };
    static const sector_range_t ranges_8050[] = { { 39, 1, 28 } };
    switch (image_format) {
        case VDRIVE_IMAGE_FORMAT_1571: *ranges = ranges_1571; return 2;
        case VDRIVE_IMAGE_FORMAT_1581: *ranges = ranges_1581; return 1;
        case VDRIVE_IMAGE_FORMAT_8050:
        case VDRIVE_IMAGE_FORMAT_8250: *ranges = ranges_8050; return 1;
        default: *ranges = ranges_1541; return 1;
    }
}

// Takes the first sector that can be both allocated and linked, in ascending order. Null means
// that none of them could be.
uint8_t *grow_directory(vdrive_t *vdrive)
{
    const sector_range_t *ranges;
    const unsigned int n = growth_ranges(vdrive->image_format, &ranges);
    for (unsigned int r = 0; r < n; r++) {
        for (unsigned int s = ranges[r].first; s <= ranges[r].last; s++) {
            uint8_t *slot = vdrive_dir_new_sector(vdrive, ranges[r].track, s);
            if (slot != nullptr) {
                return slot;
            }
        }
    }
    return nullptr;
}

// ---- The listing --------------------------------------------------------------------------------

struct listing_t {
    // Belongs to the caller. Nothing below checks its size.
    uint8_t *buffer;
    unsigned int length;

    void byte(uint8_t b) { buffer[length++] = b; }
    void bytes(const uint8_t *p, unsigned int n)
    {
        for (unsigned int i = 0; i < n; i++) {
            // Shifted spaces, which pad names on the disk, are listed as plain blanks.
            byte(p[i] == 0xa0 ? ' ' : p[i]);
        }
    }
    void text(const char *s)
    {
        while (*s != 0) {
            byte(static_cast<uint8_t>(*s++));
        }
    }
    void blanks(unsigned int n)
    {
        while (n-- > 0) {
            byte(' ');
        }
    }
    // A line's link and line number.
    void line(unsigned int number)
    {
        // The link only has to be nonzero here, since a zero link would end the program; BASIC
        // works out the real links after loading.
        byte(1);
        byte(1);
        // Low byte first: 300 blocks become 0x2c, 0x01.
        byte(static_cast<uint8_t>(number & 0xff));
        byte(static_cast<uint8_t>(number >> 8));
    }
};

void file_line(listing_t *l, const uint8_t *entry)
{
    const unsigned int start = l->length;
    const unsigned int blocks = entry[SLOT_NR_BLOCKS] | (entry[SLOT_NR_BLOCKS + 1] << 8);
    l->line(blocks);
    // Keeps the opening quotes in one column up to 999 blocks, as BASIC prints the number without
    // padding: 7 gets three blanks, 42 two and 664 one.
    l->blanks(blocks < 10 ? 3 : blocks < 100 ? 2 : 1);
    l->byte('"');
    const uint8_t *name = entry + SLOT_NAME_OFFSET;
    unsigned int n = 0;
    while (n < 16 && name[n] != 0xa0) {
        n++;
    }
    l->bytes(name, n);
    l->byte('"');
    // The closing quote follows the name directly, and the blanks after it make up the 16
    // characters so that the types line up. A five-letter name gets 11.
    l->blanks(16 - n);
    const uint8_t type = entry[SLOT_TYPE_OFFSET];
    // An asterisk marks a file that was never closed.
    l->byte((type & CBMDOS_FT_CLOSED) ? ' ' : '*');
    const char *type_name = cbmdos_filetype_get(type & 7u);
    l->text(type_name != nullptr ? type_name : "???");
    l->byte((type & CBMDOS_FT_LOCKED) ? '<' : ' ');
    // Evens out the blanks put before the name: a one-digit block count has used 30 bytes by now
    // and gets one more, a three-digit count 28 and gets three. With the final zero each line is
    // 32 bytes.
    while (l->length - start < 31) {
        l->byte(' ');
    }
    l->byte(0);
}

} // namespace

void vdrive_dir_init(void)
{
    if (vdrive_dir_log == LOG_ERR) {
        vdrive_dir_log = log_open("VDriveDIR");
    }
}

// Sets up a search and loads the first directory sector, but looks at no entry;
// vdrive_dir_find_next_slot() does that and must follow. A positive length sets a new pattern, a
// negative one asks for empty slots, and zero keeps the pattern of an earlier search. A failed
// read is not reported here: it makes the next call return null.
void vdrive_dir_find_first_slot(vdrive_t *vdrive, const uint8_t *name, int length, unsigned int type)
{
    if (length > 0) {
        uint8_t *pattern = cbmdos_pad_name(name, static_cast<unsigned int>(length));
        std::memcpy(vdrive->find_name, pattern, 16);
        lib_free(pattern);
        vdrive->find_length = length;
    } else if (length < 0) {
        vdrive->find_length = -1;
    } else if (vdrive->find_length < 0) {
        // An empty name after an empty-slot search matches by the last pattern.
        vdrive->find_length = 0;
    }
    vdrive->find_type = type;
    vdrive->slot_number = -1;
    vdrive->dir_sectors_read = 0;
    vdrive->dir_chain_looped = false;
    vdrive->dir_buffer_track = vdrive->dir_track;
    vdrive->dir_buffer_sector = vdrive->dir_sector;
    vdrive->dir_search_ended = vdrive_read_sector(vdrive, vdrive->dir_buffer, vdrive->dir_track,
                                                  vdrive->dir_sector) != 0;
}

// Goes on behind the previous hit, so repeated calls walk through all matches. On a hit dir_buffer
// and slot_number still give the entry's place, which is what a caller needs to change it on the
// disk. Once the search has ended, further calls return null until a new search is started.
uint8_t *vdrive_dir_find_next_slot(vdrive_t *vdrive)
{
    if (vdrive->dir_search_ended) {
        return nullptr;
    }
    for (;;) {
        for (vdrive->slot_number++; vdrive->slot_number < 8; vdrive->slot_number++) {
            const uint8_t *entry = entry_at(vdrive, vdrive->slot_number);
            if (matches(vdrive, entry)) {
                return found(entry);
            }
        }
        bool proper_end = false;
        if (!next_directory_sector(vdrive, &proper_end)) {
            vdrive->slot_number = 8;
            vdrive->dir_search_ended = true;
            // Only a directory that ends properly grows: relinking a sector in front of one
            // that cannot be read, or of a loop, would cut the files behind it off.
            if (vdrive->find_length < 0 && proper_end) {
                // The new sector continues the search: later calls offer its slots 1 to 7.
                vdrive->dir_search_ended = false;
                uint8_t *slot = grow_directory(vdrive);
                if (slot == nullptr) {
                    vdrive->dir_search_ended = true;
                }
                return slot;
            }
            return nullptr;
        }
    }
}

// Prepares the entry in the channel's memory only; nothing is written to the disk here. The
// channel owns both the slot and the buffer, and the previous ones are freed.
void vdrive_dir_new_entry(vdrive_t *vdrive, unsigned int channel, const uint8_t *name, unsigned int length,
                          unsigned int type)
{
    vdrive_channel_t *p = &vdrive->channels[channel];
    lib_free(p->slot);
    p->slot = static_cast<uint8_t *>(lib_calloc(1, SLOT_SIZE));
    std::memset(p->slot + SLOT_NAME_OFFSET, 0xa0, 16);
    std::memcpy(p->slot + SLOT_NAME_OFFSET, name, length < 16 ? length : 16);
    // The closed flag is left out, so an entry stored like this is listed with an asterisk.
    p->slot[SLOT_TYPE_OFFSET] = static_cast<uint8_t>(type & 7u);
    lib_free(p->buffer);
    p->buffer = static_cast<uint8_t *>(lib_calloc(1, 256));
    p->mode = BUFFER_SEQUENTIAL;
    // The first two bytes of a block are its link, so data starts at 2.
    p->bufptr = 2;
}

// Expects dir_buffer to hold the last sector of the chain, because the link goes into it. Only
// that old sector is written; the new one exists just in dir_buffer, and the allocation just in
// the block map in memory, until the caller writes them.
uint8_t *vdrive_dir_new_sector(vdrive_t *vdrive, unsigned int track, unsigned int sector)
{
    if (!vdrive_bam_allocate_sector(vdrive->image_format, vdrive->bam, track, sector)) {
        return nullptr;
    }
    vdrive->dir_buffer[0] = static_cast<uint8_t>(track);
    vdrive->dir_buffer[1] = static_cast<uint8_t>(sector);
    if (vdrive_write_sector(vdrive, vdrive->dir_buffer, vdrive->dir_buffer_track, vdrive->dir_buffer_sector) != 0) {
        // Track 0 marks the end of the chain again, and the sector is given back, so that the next
        // candidate can be tried.
        vdrive->dir_buffer[0] = 0;
        vdrive->dir_buffer[1] = 0xff;
        vdrive_bam_free_sector(vdrive->image_format, vdrive->bam, track, sector);
        return nullptr;
    }
    std::memset(vdrive->dir_buffer, 0, 256);
    vdrive->dir_buffer[1] = 0xff;
    vdrive->dir_buffer_track = track;
    vdrive->dir_buffer_sector = sector;
    vdrive->slot_number = 0;
    return found(entry_at(vdrive, 0));
}

// Changes only the block map in memory; the caller writes it. A start track of 0 frees nothing,
// which covers files without side sectors.
void vdrive_dir_free_chain(vdrive_t *vdrive, unsigned int track, unsigned int sector)
{
    uint8_t buffer[256];
    unsigned int blocks = 0;
    while (track != 0 && disk_image_check_sector(vdrive->image, track, sector) >= 0) {
        if (++blocks > vdrive->num_blocks) {
            vdrive_chain_loop(vdrive, "block", track, sector);
            return;
        }
        // A block that cannot be freed ends the walk before its link is read, so a chain that runs
        // into free blocks is not followed further.
        if (!vdrive_bam_free_sector(vdrive->image_format, vdrive->bam, track, sector)) {
            return;
        }
        if (vdrive_read_sector(vdrive, buffer, track, sector) != 0) {
            return;
        }
        track = buffer[0];
        sector = buffer[1];
    }
}

int vdrive_dir_remove_entry(vdrive_t *vdrive, const uint8_t *entry)
{
    uint8_t copy[SLOT_SIZE];
    std::memcpy(copy, entry, SLOT_SIZE);  // the entry may be the shared copy a search overwrites
    unsigned int length = 0;
    while (length < 16 && copy[SLOT_NAME_OFFSET + length] != 0xa0) {
        length++;
    }
    // An empty name would search with the last pattern: look for the exact field instead.
    vdrive_dir_find_first_slot(vdrive, copy + SLOT_NAME_OFFSET, length > 0 ? static_cast<int>(length) : 16,
                               copy[SLOT_TYPE_OFFSET] & 7u);
    const uint8_t *slot = vdrive_dir_find_next_slot(vdrive);
    if (slot == nullptr) {
        return CBMDOS_IPE_NOT_FOUND;
    }
    // The walk reads into a buffer of its own, so dir_buffer still holds the sector with this
    // entry when it is written below.
    vdrive_dir_free_chain(vdrive, slot[SLOT_FIRST_TRACK], slot[SLOT_FIRST_SECTOR]);
    vdrive_dir_free_chain(vdrive, slot[SLOT_SIDE_TRACK], slot[SLOT_SIDE_SECTOR]);
    // Set in the sector itself, as slot is only the copy.
    entry_at(vdrive, vdrive->slot_number)[SLOT_TYPE_OFFSET] = 0;
    if (vdrive_write_sector(vdrive, vdrive->dir_buffer, vdrive->dir_buffer_track, vdrive->dir_buffer_sector) != 0) {
        vdrive_bam_read_bam(vdrive);  // the blocks stay the file's
        return CBMDOS_IPE_WRITE_ERROR_VER;
    }
    // Written after the directory: if this fails, blocks stay marked as used without a file,
    // rather than a listed file having blocks that could be given to another.
    if (vdrive_bam_write_bam(vdrive) != 0) {
        return CBMDOS_IPE_WRITE_ERROR_VER;
    }
    return 0;
}

// Returns the number of bytes put into buffer, or -1. Both "$A*" and "$:A*" list by "A*", and "$"
// alone lists everything.
int vdrive_dir_create_directory(vdrive_t *vdrive, const char *pattern, int length, unsigned int type,
                                uint8_t *buffer)
{
    if (length > 0 && pattern != nullptr && pattern[0] == '$') {
        pattern++;
        length--;
        if (length > 0 && pattern[0] == ':') {
            pattern++;
            length--;
        }
    }
    if (pattern == nullptr || length <= 0 || pattern[0] == 0) {
        pattern = "*";
        length = 1;
    }

    listing_t l{ buffer, 0 };
    // The load address, $0401, low byte first.
    l.byte(0x01);
    l.byte(0x04);
    l.line(0);
    // Switches reverse video on for the disk name.
    l.byte(0x12);
    l.byte('"');
    l.bytes(vdrive->bam + vdrive->bam_name, 16);
    l.byte('"');
    l.byte(' ');
    l.bytes(vdrive->bam + vdrive->bam_id, 5);
    l.byte(0);

    vdrive_dir_find_first_slot(vdrive, reinterpret_cast<const uint8_t *>(pattern), length, type);
    for (const uint8_t *entry = vdrive_dir_find_next_slot(vdrive); entry != nullptr;
         entry = vdrive_dir_find_next_slot(vdrive)) {
        if (l.length > listing_limit) {
            log_error(vdrive_dir_log, "Directory too long: giving up.");
            return -1;
        }
        if (entry[SLOT_TYPE_OFFSET] != 0) {
            file_line(&l, entry);
        }
    }

    // A looped chain fails the whole listing, although its entries were collected; a sector that
    // cannot be read merely ends the list early.
    if (vdrive->dir_chain_looped) {
        return -1;
    }
    l.line(static_cast<unsigned int>(vdrive_bam_free_block_count(vdrive)));
    l.text("BLOCKS FREE.");
    l.blanks(13);
    // The first zero ends the line, and the other two are the empty link that ends the program.
    l.byte(0);
    l.byte(0);
    l.byte(0);
    return static_cast<int>(l.length);
}
