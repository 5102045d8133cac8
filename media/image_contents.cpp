// Listings of disk and tape images: a disk's directory read through a temporary virtual
// drive, a tape's files through the tape image layer, and their text in the form of BASIC's
// directory listing.
#include "media/image_contents.h"

#include <cstring>
#include <string>
#include <vector>

#include "framework/lib.h"
#include "media/cbmdos.h"
#include "media/charset.h"
#include "media/diskimage/diskimage.h"
#include "media/tape/tape.h"
#include "media/vdrive/vdrive.h"

namespace {

// Turns a disk or tape image into a linked list of file records, then turns that list into listing
// text or a single file name. The readers for both kinds fill the same zeroed record, so the
// formatter need not know which one ran; only a negative free block count tells it to leave out
// the last line. A disk must have its block map read before its name, id and directory are taken,
// and the drive is closed before the record is handed back. Records belong to the caller, while
// the two convenience calls at the end build and destroy their own.
constexpr unsigned int entries_per_sector = 8;
constexpr unsigned int bytes_per_block = 254;

// Appends a file after the last one.
image_contents_file_t *append_file(image_contents_t *contents)
{
    // The zeroed memory ends the list (next is null) and also terminates the name and type
    // strings, since callers copy in at most the fixed length and leave the last byte alone.
    auto *file = static_cast<image_contents_file_t *>(lib_calloc(1, sizeof(image_contents_file_t)));
    image_contents_file_t *last = contents->file_list;
    if (last == nullptr) {
        contents->file_list = file;
        return file;
    }
    // The list keeps no tail pointer, so each append walks it from the head; this keeps the files
    // in directory order.
    while (last->next != nullptr) {
        last = last->next;
    }
    last->next = file;
    file->prev = last;
    return file;
}

// " PRG ": '*' for a file never closed, the type's name, '<' for a locked file. The types
// 6 and 7 have no name.
void disk_type_text(uint8_t type_byte, uint8_t *text)
{
    // Only the low three bits choose the name; the flags sit above them. With the usual CBM DOS
    // values, $C2 gives " PRG<" and $02 gives "*PRG ".
    const char *name = cbmdos_filetype_get(type_byte & 7u);
    text[0] = (type_byte & CBMDOS_FT_CLOSED) ? ' ' : '*';
    // Exactly three bytes are copied without a terminator, so both flag columns stay at fixed
    // places.
    std::memcpy(text + 1, name != nullptr ? name : "???", 3);
    text[4] = (type_byte & CBMDOS_FT_LOCKED) ? '<' : ' ';
    text[5] = 0;
}

// The directory chain from its first sector, up to the end of the chain, a sector that
// cannot be read or the first sector seen before in this listing (a looped chain).
void read_directory(vdrive_t *vdrive, image_contents_t *contents)
{
    // One bit for each track and sector pair that fits in two bytes: track 18, sector 1 is bit 18
    // * 256 + 1 = 4609. The bounds in the loop condition keep the index below 65536 even for odd
    // start values from the drive.
    std::vector<bool> visited(256 * 256);
    unsigned int track = vdrive->dir_track;
    unsigned int sector = vdrive->dir_sector;
    uint8_t buffer[256];
    while (track != 0 && track < 256 && sector < 256) {
        const unsigned int key = track * 256 + sector;
        if (visited[key]) {
            break;
        }
        visited[key] = true;
        // Entries gathered from earlier sectors are kept when a later one fails, so a damaged
        // directory still gives a partial listing.
        if (disk_image_read_sector(vdrive->image, buffer, track, sector) != 0) {
            break;
        }
        for (unsigned int i = 0; i < entries_per_sector; i++) {
            const uint8_t *entry = buffer + i * SLOT_SIZE;
            // A type byte of zero marks a free slot. The scan goes on past it because used slots
            // may follow.
            if (entry[SLOT_TYPE_OFFSET] == 0) {
                continue;
            }
            image_contents_file_t *file = append_file(contents);
            std::memcpy(file->name, entry + SLOT_NAME_OFFSET, IMAGE_CONTENTS_NAME_LEN);
            // Low byte first: the bytes 16 and 1 give 16 + 256 = 272 blocks.
            file->size = entry[SLOT_NR_BLOCKS] | entry[SLOT_NR_BLOCKS + 1] << 8;
            disk_type_text(entry[SLOT_TYPE_OFFSET], file->type);
        }
        // The first two bytes of a directory sector link to the next one; track 0 ends the chain.
        track = buffer[0];
        sector = buffer[1];
    }
}

// A tape program's blocks as a drive would store its data bytes (end - start): a file of
// 254 bytes takes one block, one of 255 two; even an empty one takes a block.
unsigned int tape_blocks(uint16_t start, uint16_t end)
{
    // The cast keeps the difference within 16 bits, so an end address that wrapped to 0 still
    // works: start $C000 and end $0000 give 16384 bytes, which is 65 blocks.
    const unsigned int bytes = static_cast<uint16_t>(end - start);
    return bytes == 0 ? 1 : (bytes + bytes_per_block - 1) / bytes_per_block;
}

// The name as a listing line shows it: up to its first $A0 (or its end), 16 bytes at most.
size_t shown_length(const uint8_t *name)
{
    // The limit is tested before the byte is read, so a name that fills all 16 bytes needs no
    // terminator. "GAME" followed by twelve $A0 bytes gives 4.
    size_t n = 0;
    while (n < IMAGE_CONTENTS_NAME_LEN && name[n] != 0 && name[n] != 0xa0) {
        n++;
    }
    return n;
}

} // namespace

image_contents_t *image_contents_new(void)
{
    auto *contents = static_cast<image_contents_t *>(lib_calloc(1, sizeof(image_contents_t)));
    // Zero would mean a full disk, so -1 stands for no count.
    contents->blocks_free = -1;
    return contents;
}

void image_contents_destroy(image_contents_t *contents)
{
    if (contents == nullptr) {
        return;
    }
    image_contents_file_t *file = contents->file_list;
    while (file != nullptr) {
        // The link is saved first because the record holding it is freed on the next line.
        image_contents_file_t *next = file->next;
        lib_free(file);
        file = next;
    }
    lib_free(contents);
}

image_contents_t *image_contents_read_disk(const char *file_name, unsigned int unit)
{
    vdrive_t *vdrive = vdrive_internal_open_fsimage(file_name, unit, 1);
    if (vdrive == nullptr) {
        return nullptr;
    }
    // The name, id and free count below come from the block map, so a drive without an image or a
    // readable map is closed here, before any record is allocated.
    if (vdrive->image == nullptr || vdrive_bam_read_bam(vdrive) != 0) {
        vdrive_internal_close_disk_image(vdrive);
        return nullptr;
    }
    image_contents_t *contents = image_contents_new();
    std::memcpy(contents->name, vdrive->bam + vdrive->bam_name, IMAGE_CONTENTS_NAME_LEN);
    std::memcpy(contents->id, vdrive->bam + vdrive->bam_id, IMAGE_CONTENTS_ID_LEN);
    contents->blocks_free = vdrive_bam_free_block_count(vdrive);
    read_directory(vdrive, contents);
    vdrive_internal_close_disk_image(vdrive);
    return contents;
}

image_contents_t *image_contents_read_tape(const char *file_name)
{
    tape_image_t *tape = tape_image_new(file_name, 1);
    if (tape == nullptr) {
        return nullptr;
    }
    image_contents_t *contents = image_contents_new();
    tape_image_get_header(tape, contents->name);
    // The header call fills the name directly, so the terminator is set afterwards.
    contents->name[IMAGE_CONTENTS_NAME_LEN] = 0;
    // The seek runs in the loop condition, so skipping a record with continue still moves on; a
    // negative result ends the tape.
    while (tape_image_seek_next(tape, 0) >= 0) {
        const tape_file_record_t *record = tape_image_current_file_record(tape);
        if (record == nullptr || record->type == 0) {
            continue;
        }
        image_contents_file_t *file = append_file(contents);
        std::memcpy(file->name, record->name, IMAGE_CONTENTS_NAME_LEN);
        const bool seq = record->type == TAPE_CBM_HEADER_SEQ;
        std::memcpy(file->type, record->encoding == TAPE_ENCODING_TURBO ? "T" : " ", 1);
        // Five bytes take the terminator along with the four characters, filling the type field to
        // its end.
        std::memcpy(file->type + 1, seq ? "SEQ " : "PRG ", 5);
        // Sequential files are listed with size 0; only the others get a size from their address
        // range.
        file->size = seq ? 0 : tape_blocks(record->start_addr, record->end_addr);
    }
    tape_image_free(tape);
    return contents;
}

image_contents_t *image_contents_read(unsigned int kind, const char *file_name, unsigned int unit)
{
    switch (kind) {
        case IMAGE_CONTENTS_DISK:
            return image_contents_read_disk(file_name, unit);
        case IMAGE_CONTENTS_TAPE:
            return image_contents_read_tape(file_name);
        case IMAGE_CONTENTS_AUTO: {
            // A failed disk attempt has already closed its drive and left no record, so the tape
            // reader starts fresh on the same file.
            image_contents_t *contents = image_contents_read_disk(file_name, unit);
            return contents != nullptr ? contents : image_contents_read_tape(file_name);
        }
        default:
            return nullptr;
    }
}

char *image_contents_to_string(const image_contents_t *contents, int lower_case)
{
    std::string text = "0 \"";
    text += reinterpret_cast<const char *>(contents->name);
    text += "\" ";
    text += reinterpret_cast<const char *>(contents->id);
    if (contents->file_list == nullptr) {
        text += lower_case ? "\n(eMPTY IMAGE.)" : "\n(EMPTY IMAGE.)";
    }
    for (const image_contents_file_t *file = contents->file_list; file != nullptr; file = file->next) {
        // Left-aligned in five columns, so 12 becomes "12" and three spaces and the opening quotes
        // line up.
        char *blocks = string_format("%-5u", file->size);
        const size_t length = shown_length(file->name);
        text += "\n";
        text += blocks;
        text += " \"";
        text.append(reinterpret_cast<const char *>(file->name), length);
        text += "\" ";
        // The padding goes after the closing quote: a 4-character name gets 12 spaces, so the
        // types start in the same column.
        text.append(IMAGE_CONTENTS_NAME_LEN - length, ' ');
        text += reinterpret_cast<const char *>(file->type);
        lib_free(blocks);
    }
    if (contents->blocks_free >= 0) {
        char *line = string_format(lower_case ? "\n%d blocks free." : "\n%d BLOCKS FREE.", contents->blocks_free);
        text += line;
        lib_free(line);
    }
    text += "\n";
    char *result = lib_strdup(text.c_str());
    // The conversion runs in place over the finished text, so the fixed words are converted along
    // with the names.
    if (lower_case) {
        charset_convert_string(result, CONVERT_TO_ASCII);
    }
    return result;
}

char *image_contents_read_string(unsigned int kind, const char *file_name, unsigned int unit, int lower_case)
{
    image_contents_t *contents = image_contents_read(kind, file_name, unit);
    if (contents == nullptr) {
        return nullptr;
    }
    char *text = image_contents_to_string(contents, lower_case);
    image_contents_destroy(contents);
    return text;
}

char *image_contents_filename_by_number(unsigned int kind, const char *file_name, unsigned int unit,
                                        unsigned int file_index)
{
    // The automatic kind is refused here although the reader accepts it, so the caller must know
    // which kind it has.
    if (file_index == 0 || (kind != IMAGE_CONTENTS_DISK && kind != IMAGE_CONTENTS_TAPE)) {
        return nullptr;
    }
    image_contents_t *contents = image_contents_read(kind, file_name, unit);
    if (contents == nullptr) {
        return nullptr;
    }
    char *name = nullptr;
    const image_contents_file_t *file = contents->file_list;
    // Counting starts at the head as file 1, so index 3 takes two steps; running off the list
    // leaves null and so no name. The count covers every listed file, whatever its type.
    for (unsigned int i = 1; file != nullptr && i < file_index; i++) {
        file = file->next;
    }
    if (file != nullptr) {
        // The copy must be made before the record is destroyed, as the name lives inside it.
        name = lib_strdup(reinterpret_cast<const char *>(file->name));
    }
    image_contents_destroy(contents);
    return name;
}
