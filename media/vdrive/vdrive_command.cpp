// Channel 15 of the virtual drive: the error text with its rule that the first error after an
// OK wins, the DOS commands collected on the channel (new, scratch, rename, copy, initialize,
// validate, the block commands, memory read, the user commands and the REL position), and the
// snapshot modules that record which units had an image.
//
// Every command starts from OK, as opening a file does, so it reports its own result and not
// the one of an earlier command nobody read.
#include "media/vdrive/vdrive.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/lib.h"
#include "framework/log.h"
#include "framework/snapshot.h"
#include "media/attach.h"
#include "media/cbmdos.h"
#include "media/serial/serial.h"

namespace {

// LOG_ERR marks a log not yet opened, which lets vdrive_command_init be called repeatedly and open
// it just once.
log_t vdrive_command_log = LOG_ERR;

// Counts a trailing carriage return too. The local copy in vdrive_command_execute has one byte
// more, for the terminator.
constexpr unsigned int max_command_length = 128;
constexpr unsigned int memory_read_reply = 4;  // not an error: the memory-read reply
constexpr unsigned int channel_count = 16;
constexpr unsigned int buffer_size = 256;

// Stands in until a machine supplies its own hook. It fails for every address, so a memory read
// from 0x8000 upward then returns 0x55 bytes.
int no_rom_read(unsigned int, uint16_t, uint8_t *) { return -1; }
const vdrive_machine_hooks_t no_machine_hooks = {
    .drive_rom_read = no_rom_read,
};
// Never null, since vdrive_set_machine_hooks turns a null into the default table; the memory read
// can call through it without a test.
const vdrive_machine_hooks_t *machine_hooks = &no_machine_hooks;

void set_error(vdrive_t *vdrive, unsigned int code, unsigned int track = 0, unsigned int sector = 0)
{
    vdrive_command_set_error(vdrive, code, track, sector);
}

// Tracks count from 1, so 0 is refused here. Validation also uses this as the end condition of its
// track loop.
bool track_valid(const vdrive_t *vdrive, unsigned int track)
{
    return track >= 1 && track <= vdrive->num_tracks;
}

// False without an image as well. Callers test for the image first, so that an empty drive is
// answered with NOT_READY and not as writable.
bool read_only(const vdrive_t *vdrive)
{
    return vdrive->image != nullptr && vdrive->image->read_only;
}

// A PETSCII or ASCII letter, shifted or not.
bool is_letter(uint8_t c)
{
    // Setting bit 0x20 folds 'A' (0x41) onto 'a' (0x61). The shifted letters from 0xc1 to 0xda
    // would become 0xe1 and up, outside that range, so they need the second test.
    const uint8_t lower = static_cast<uint8_t>(c | 0x20);
    return (lower >= 'a' && lower <= 'z') || (c >= 0xc1 && c <= 0xda);
}

bool is_digit(uint8_t c)
{
    return c >= '0' && c <= '9';
}

// The command's text as a C string for the log.
std::string printable(const uint8_t *text, unsigned int length)
{
    return std::string(reinterpret_cast<const char *>(text), length);
}

void log_wrong_command(const uint8_t *text, unsigned int length)
{
    log_error(vdrive_command_log, "Wrong command `%s'.", printable(text, length).c_str());
}

// ---- Validate ------------------------------------------------------------------------------

struct changed_sector_t {
    // A directory sector waiting to be written: its address and a full 256-byte copy, with the
    // type byte of each dropped entry already zeroed.
    unsigned int track, sector;
    std::vector<uint8_t> data;
};

// Walks every entry of the directory: entries not closed are dropped, closed files get their
// blocks allocated. The directory sectors that drop an entry are only collected: nothing is
// written until the whole walk has succeeded. 0 or the first error.
int validate_directory(vdrive_t *vdrive, std::vector<changed_sector_t> *changed)
{
    uint8_t buffer[256];
    unsigned int track = vdrive->dir_track;
    unsigned int sector = vdrive->dir_sector;
    unsigned int walked = 0;
    while (track != 0) {
        // More sectors than the disk has blocks can only mean links that run in a circle; without
        // this limit the walk would not end.
        if (++walked > vdrive->num_blocks) {
            vdrive_chain_loop(vdrive, "directory", track, sector);
            return CBMDOS_IPE_ILLEGAL_TRACK_OR_SECTOR;
        }
        const int read = vdrive_read_sector(vdrive, buffer, track, sector);
        if (read != 0) {
            return read;
        }
        bool dropped = false;
        for (unsigned int slot = 0; slot < 8; slot++) {
            uint8_t *entry = buffer + SLOT_SIZE * slot;
            // Type 0 is an unused slot. Its other bytes may be left over from an old file and must
            // not be followed as a chain.
            if (entry[SLOT_TYPE_OFFSET] == 0) {
                continue;
            }
            // Clearing the type is enough to drop the entry. Its blocks are not walked, so they
            // stay free in the BAM being rebuilt.
            if (!(entry[SLOT_TYPE_OFFSET] & CBMDOS_FT_CLOSED)) {
                entry[SLOT_TYPE_OFFSET] = 0;
                dropped = true;
                continue;
            }
            int result = vdrive_bam_allocate_chain(vdrive, entry[SLOT_FIRST_TRACK], entry[SLOT_FIRST_SECTOR]);
            // The side sectors form a chain of their own, separate from the data, and would be
            // left free if only the first chain were marked.
            if (result == 0 && entry[SLOT_SIDE_TRACK] != 0) {
                result = vdrive_bam_allocate_chain(vdrive, entry[SLOT_SIDE_TRACK], entry[SLOT_SIDE_SECTOR]);
            }
            if (result != 0) {
                return result;
            }
        }
        if (dropped) {
            // The copy is needed because the same buffer takes the next sector of the directory.
            changed->push_back({ track, sector, std::vector<uint8_t>(buffer, buffer + 256) });
        }
        track = buffer[0];
        sector = buffer[1];
    }
    return 0;
}

// ---- Rename, scratch, copy -------------------------------------------------------------------

// One name of a command parsed as for channel 0: the name (cut to 16 bytes) and its type. 0,
// or 30 when it does not parse.
int parse_name(const uint8_t *text, unsigned int length, std::vector<uint8_t> *name, unsigned int *type)
{
    // The parser hands back the name in memory that must be released, so it is copied out first
    // and freed on both the good and the failing path.
    cbmdos_cmd_parse_t cmd{};
    cmd.cmd = text;
    cmd.cmdlength = length;
    cmd.secondary = 0;
    const unsigned int parsed = cbmdos_parse_file_name(&cmd);
    if (parsed != 0 || cmd.parsecmd == nullptr || cmd.parselength == 0) {
        lib_free(cmd.parsecmd);
        return CBMDOS_IPE_SYNTAX;
    }
    // Names have 16 bytes in a directory entry. The cut is also what lets command_rename copy the
    // new name into the entry without checking its length again.
    const unsigned int n = cmd.parselength > 16 ? 16 : cmd.parselength;
    name->assign(cmd.parsecmd, cmd.parsecmd + n);
    *type = cmd.filetype;
    lib_free(cmd.parsecmd);
    return 0;
}

// R:new=old
int command_rename(vdrive_t *vdrive, const uint8_t *text, unsigned int length)
{
    // The '=' is searched only from the ':' on, so one before it does not count. In "R:NEW=OLD"
    // the colon is at 1 and the equals sign at 5: the new name is parsed from the four bytes
    // ":NEW", the old one from "OLD".
    const uint8_t *colon = static_cast<const uint8_t *>(std::memchr(text, ':', length));
    if (colon == nullptr) {
        return CBMDOS_IPE_SYNTAX;
    }
    const uint8_t *end = text + length;
    const uint8_t *equals = static_cast<const uint8_t *>(std::memchr(colon, '=', static_cast<size_t>(end - colon)));
    if (equals == nullptr) {
        return CBMDOS_IPE_SYNTAX;
    }
    std::vector<uint8_t> new_name, old_name;
    unsigned int new_type = 0, old_type = 0;
    if (parse_name(colon, static_cast<unsigned int>(equals - colon), &new_name, &new_type) != 0
        || parse_name(equals + 1, static_cast<unsigned int>(end - equals - 1), &old_name, &old_type) != 0) {
        return CBMDOS_IPE_SYNTAX;
    }
    if (vdrive->image == nullptr) {
        return CBMDOS_IPE_NOT_READY;
    }
    if (read_only(vdrive)) {
        return CBMDOS_IPE_WRITE_PROTECT_ON;
    }
    // The new name is looked up first, and the old one last on purpose: the later search leaves
    // dir_buffer, its track and sector, and slot_number at the entry that is edited below.
    vdrive_dir_find_first_slot(vdrive, new_name.data(), static_cast<int>(new_name.size()), new_type);
    if (vdrive_dir_find_next_slot(vdrive) != nullptr) {
        return CBMDOS_IPE_FILE_EXISTS;
    }
    vdrive_dir_find_first_slot(vdrive, old_name.data(), static_cast<int>(old_name.size()), old_type);
    if (vdrive_dir_find_next_slot(vdrive) == nullptr) {
        return CBMDOS_IPE_NOT_FOUND;
    }
    uint8_t *entry = vdrive->dir_buffer + SLOT_SIZE * vdrive->slot_number;
    // The whole name field is filled before the copy, or the tail of a longer old name would
    // remain behind a shorter new one.
    std::memset(entry + SLOT_NAME_OFFSET, 0xa0, 16);
    std::memcpy(entry + SLOT_NAME_OFFSET, new_name.data(), new_name.size());
    if (new_type != 0) {
        // The new type keeps the entry closed (and locked) as it was.
        entry[SLOT_TYPE_OFFSET] = static_cast<uint8_t>((entry[SLOT_TYPE_OFFSET] & 0xc0u) | new_type);
    }
    // The rename touches just this one directory sector. The file's blocks do not move, so the BAM
    // is not written.
    if (vdrive_write_sector(vdrive, vdrive->dir_buffer, vdrive->dir_buffer_track, vdrive->dir_buffer_sector) != 0) {
        return CBMDOS_IPE_WRITE_ERROR_VER;
    }
    return CBMDOS_IPE_OK;
}

// S:pattern. Each pass removes the first entry the pattern finds; a removal that fails ends
// the command with its error.
int command_scratch(vdrive_t *vdrive, const uint8_t *text, unsigned int length, unsigned int seen_length)
{
    const uint8_t *colon = static_cast<const uint8_t *>(std::memchr(text, ':', length));
    if (colon == nullptr) {
        return CBMDOS_IPE_NO_NAME;
    }
    // Parsing starts at the colon, so digits between the S and the colon do not become part of the
    // pattern.
    cbmdos_cmd_parse_t cmd{};
    cmd.cmd = colon;
    cmd.cmdlength = static_cast<unsigned int>(text + length - colon);
    cmd.secondary = 0;
    if (cbmdos_parse_file_name(&cmd) != 0 || cmd.parsecmd == nullptr || cmd.parselength == 0) {
        lib_free(cmd.parsecmd);
        return CBMDOS_IPE_NO_NAME;
    }
    const unsigned int name_length = cmd.parselength > 16 ? 16 : cmd.parselength;
    // The pattern gets its own copy because the parsed text is freed before the search loop, right
    // after the log line that still uses it.
    std::vector<uint8_t> pattern(cmd.parsecmd, cmd.parsecmd + name_length);
    log_message(LOG_DEFAULT, "remove name= '%s' len=%u (%u) type= %u.", cmd.parsecmd, cmd.parselength, seen_length,
                cmd.filetype);
    lib_free(cmd.parsecmd);
    if (vdrive->image == nullptr) {
        return CBMDOS_IPE_NOT_READY;
    }
    if (read_only(vdrive)) {
        return CBMDOS_IPE_WRITE_PROTECT_ON;
    }

    // The error text shows this counter in place of the track, so it has to start from 0 for every
    // scratch.
    vdrive->deleted_files = 0;
    // Every pass takes one entry off the directory, which holds at most 8 a block.
    const unsigned int most = vdrive->num_blocks * 8;
    for (unsigned int pass = 0; pass < most; pass++) {
        // The search starts over from the top after each removal. Type 0 is passed, so the command
        // itself names no file type to look for.
        vdrive_dir_find_first_slot(vdrive, pattern.data(), static_cast<int>(pattern.size()), 0);
        const uint8_t *entry = vdrive_dir_find_next_slot(vdrive);
        if (entry == nullptr) {
            break;
        }
        const int removed = vdrive_dir_remove_entry(vdrive, entry);
        if (removed != 0) {
            // Recorded here and also returned. Entries removed in earlier passes stay removed.
            set_error(vdrive, static_cast<unsigned int>(removed));
            return removed;
        }
        vdrive->deleted_files++;
    }
    if (vdrive->deleted_files != 0) {
        // The track given here is not shown for this code: vdrive_command_set_error puts
        // deleted_files there, so three scratched files read as 03. The caller records the result
        // again, but that second error is ignored because the first one stands.
        set_error(vdrive, CBMDOS_IPE_DELETED, 1, 0);
        return CBMDOS_IPE_DELETED;
    }
    set_error(vdrive, CBMDOS_IPE_NOT_FOUND, 1, 0);
    return CBMDOS_IPE_NOT_FOUND;
}

// A name of the copy command without its drive part ("0:").
std::vector<uint8_t> copy_name(const uint8_t *from, const uint8_t *to)
{
    // "0:NAME" becomes "NAME", and a part without a colon is taken whole. An empty part gives an
    // empty name, which command_copy refuses.
    const uint8_t *colon = static_cast<const uint8_t *>(std::memchr(from, ':', static_cast<size_t>(to - from)));
    if (colon != nullptr) {
        from = colon + 1;
    }
    return std::vector<uint8_t>(from, to);
}

// C:new=old1,old2,... The new file takes the type of the first old one.
int command_copy(vdrive_t *vdrive, const uint8_t *text, unsigned int length)
{
    const uint8_t *colon = static_cast<const uint8_t *>(std::memchr(text, ':', length));
    if (colon == nullptr) {
        return CBMDOS_IPE_SYNTAX;
    }
    const uint8_t *end = text + length;
    const uint8_t *equals = static_cast<const uint8_t *>(std::memchr(colon, '=', static_cast<size_t>(end - colon)));
    if (equals == nullptr) {
        return CBMDOS_IPE_SYNTAX;
    }
    std::vector<std::vector<uint8_t>> sources;
    // Running while p is at or before the end makes an empty last part count as a name. "C:A=B,"
    // gives "B" and an empty name, and "C:A=" one empty name; both end in a syntax error in the
    // check below instead of being passed over.
    for (const uint8_t *p = equals + 1; p <= end;) {
        const uint8_t *comma = static_cast<const uint8_t *>(std::memchr(p, ',', static_cast<size_t>(end - p)));
        const uint8_t *stop = comma != nullptr ? comma : end;
        sources.push_back(copy_name(p, stop));
        p = stop + 1;
    }
    std::vector<uint8_t> target = copy_name(colon + 1, equals);
    if (target.empty()) {
        return CBMDOS_IPE_SYNTAX;
    }
    if (vdrive->image == nullptr) {
        return CBMDOS_IPE_NOT_READY;
    }

    // Every old file must be there before the new one is made.
    unsigned int type = CBMDOS_FT_PRG;
    // Looks up every source without opening any, so a missing one is noticed before a target file
    // exists. The type is taken from the entry at once, as the pointer belongs to the current
    // search.
    for (size_t i = 0; i < sources.size(); i++) {
        if (sources[i].empty()) {
            return CBMDOS_IPE_SYNTAX;
        }
        vdrive_dir_find_first_slot(vdrive, sources[i].data(), static_cast<int>(sources[i].size()), 0);
        const uint8_t *found = vdrive_dir_find_next_slot(vdrive);
        if (found == nullptr) {
            return CBMDOS_IPE_NOT_FOUND;
        }
        if (i == 0) {
            type = found[SLOT_TYPE_OFFSET] & 7u;
        }
    }
    // The type travels as a suffix of the name: a sequential source turns the target "NEW" into
    // "NEW,S". Other types get no suffix.
    if (type == CBMDOS_FT_SEQ || type == CBMDOS_FT_USR) {
        target.push_back(',');
        target.push_back(type == CBMDOS_FT_SEQ ? 'S' : 'U');
    }

    constexpr unsigned int in = 0, out = 1;
    // The target stays open on channel 1 while the sources are read one after another through
    // channel 0, which is what joins them into one file.
    if (vdrive_iec_open(vdrive, target.data(), static_cast<unsigned int>(target.size()), out, nullptr) != 0) {
        return CBMDOS_IPE_FILE_EXISTS;
    }
    for (const std::vector<uint8_t> &source : sources) {
        if (vdrive_iec_open(vdrive, source.data(), static_cast<unsigned int>(source.size()), in, nullptr) != 0) {
            vdrive_iec_close(vdrive, out);
            return CBMDOS_IPE_NOT_FOUND;
        }
        int status = 0;
        // The end mark arrives together with the last byte, so the byte is written before the loop
        // tests for it; testing first would lose the final byte of each source. A status with the
        // error bit carries no byte to write.
        while (!(status & SERIAL_ST_EOF)) {
            uint8_t byte = 0;
            status = vdrive_iec_read(vdrive, &byte, in);
            if (status & SERIAL_ST_ERROR) {
                break;
            }
            // A failed write closes both channels before returning, so neither stays occupied by
            // the broken copy.
            if (vdrive_iec_write(vdrive, byte, out) != 0) {
                vdrive_iec_close(vdrive, in);
                vdrive_iec_close(vdrive, out);
                return CBMDOS_IPE_DISK_FULL;
            }
        }
        vdrive_iec_close(vdrive, in);
    }
    vdrive_iec_close(vdrive, out);
    return CBMDOS_IPE_OK;
}

// ---- Block commands ----------------------------------------------------------------------------

// Up to four decimal parameters. 0, or 30 for a letter among them or a letter or digit after
// the fourth. *count is the number of parameters found.
int parse_block_parameters(const uint8_t *text, unsigned int length, int parameters[4], unsigned int *count)
{
    unsigned int n = 0;
    for (unsigned int i = 0; i < length;) {
        const uint8_t c = text[i];
        // Separators are skipped in any number and order, so "2,0,18,1" and "2 0 18 1" give the
        // same four values.
        if (c == ' ' || c == ')' || c == ',' || c == '#' || c == 0x1d) {
            i++;
            continue;
        }
        // With four values found, further punctuation is harmless, but a letter or digit would be
        // a fifth parameter and is refused.
        if (n == 4) {
            if (is_letter(c) || is_digit(c)) {
                *count = n;
                return CBMDOS_IPE_SYNTAX;
            }
            i++;
            continue;
        }
        if (is_letter(c)) {
            *count = n;
            return CBMDOS_IPE_SYNTAX;
        }
        if (is_digit(c)) {
            int value = 0;
            while (i < length && is_digit(text[i])) {
                // Growth stops once the value reaches 100000, so it never exceeds 999999 and
                // cannot overflow. Further digits are still consumed, or they would be read as
                // another parameter.
                value = value < 100000 ? value * 10 + (text[i] - '0') : value;
                i++;
            }
            parameters[n++] = value;
        } else {
            // Such a character takes up a place of its own: "-5" yields the two parameters 0 and
            // 5, not a negative number. Parsed values are therefore never below 0.
            parameters[n++] = 0;  // a character that is not a number
            i++;
        }
    }
    *count = n;
    return 0;
}

// The direct-access buffer of a channel named by a block command: 0, 30 for a number that is
// no channel, 70 for a channel that is not a "#" buffer.
int direct_channel(vdrive_t *vdrive, int channel, vdrive_channel_t **p)
{
    // The number comes from the command text and indexes the channel array, so it is limited to 0
    // to 15 before use.
    if (channel < 0 || channel >= static_cast<int>(channel_count)) {
        return CBMDOS_IPE_SYNTAX;
    }
    *p = &vdrive->channels[channel];
    return (*p)->mode == BUFFER_DIRECT ? 0 : CBMDOS_IPE_NO_CHANNEL;
}

// Serves B-R and U1 with the parameters channel, drive, track and sector; the drive number is not
// looked at. The sector goes straight into the channel's own buffer, from which the program then
// reads.
int block_read(vdrive_t *vdrive, uint8_t letter, const int *parameters)
{
    vdrive_channel_t *p = nullptr;
    const int channel = direct_channel(vdrive, parameters[0], &p);
    if (channel != 0) {
        return channel;
    }
    const auto track = static_cast<unsigned int>(parameters[2]);
    const auto sector = static_cast<unsigned int>(parameters[3]);
    if (vdrive->image == nullptr) {
        return CBMDOS_IPE_NOT_READY;
    }
    if (disk_image_check_sector(vdrive->image, track, sector) < 0) {
        // Recorded here because only this place knows the address. The plain code returned
        // afterwards cannot replace it, as the first error wins.
        set_error(vdrive, CBMDOS_IPE_ILLEGAL_TRACK_OR_SECTOR, track, sector);
        return CBMDOS_IPE_ILLEGAL_TRACK_OR_SECTOR;
    }
    const int result = vdrive_read_sector(vdrive, p->buffer, track, sector);
    if (result != 0) {
        set_error(vdrive, static_cast<unsigned int>(result), track, sector);
        return result;
    }
    p->track = track;
    p->sector = sector;
    // B-R treats byte 0 of the sector as the index of the last valid byte: a 5 gives length 6 with
    // the pointer at 1, so bytes 1 to 5 are read. U1, passed as 0xd2, keeps the length and starts
    // at byte 0.
    if (letter == 'R') {
        p->length = p->buffer[0] + 1u;
        p->bufptr = 1;
    } else {
        p->bufptr = 0;
    }
    return CBMDOS_IPE_OK;
}

// The counterpart of block_read for B-W and U2. The protection test comes before the address test,
// so a protected disk is reported even for an impossible sector.
int block_write(vdrive_t *vdrive, uint8_t letter, const int *parameters)
{
    vdrive_channel_t *p = nullptr;
    const int channel = direct_channel(vdrive, parameters[0], &p);
    if (channel != 0) {
        return channel;
    }
    const auto track = static_cast<unsigned int>(parameters[2]);
    const auto sector = static_cast<unsigned int>(parameters[3]);
    if (vdrive->image == nullptr) {
        return CBMDOS_IPE_NOT_READY;
    }
    if (read_only(vdrive)) {
        return CBMDOS_IPE_WRITE_PROTECT_ON;
    }
    if (disk_image_check_sector(vdrive->image, track, sector) < 0) {
        set_error(vdrive, CBMDOS_IPE_ILLEGAL_TRACK_OR_SECTOR, track, sector);
        return CBMDOS_IPE_ILLEGAL_TRACK_OR_SECTOR;
    }
    // B-W stores the index of the last byte written into byte 0, the form B-R expects. A pointer
    // of 6 stores 5; a pointer of 0 or 1 stores 1. U2 writes the buffer untouched.
    if (letter == 'W') {
        p->buffer[0] = static_cast<uint8_t>(p->bufptr > 1 ? p->bufptr - 1 : 1);
    }
    if (vdrive_write_sector(vdrive, p->buffer, track, sector) != 0) {
        return CBMDOS_IPE_NOT_READY;
    }
    p->track = track;
    p->sector = sector;
    p->bufptr = letter == 'W' ? 1 : 0;
    return CBMDOS_IPE_OK;
}

// B-A and B-F: 0, 30 for missing numbers, 66 for a sector outside the disk.
int bam_parameters(vdrive_t *vdrive, unsigned int count, const int *parameters, unsigned int *track,
                   unsigned int *sector)
{
    // The numbers are drive, track and sector, without a channel, so track and sector sit one
    // place earlier than in block_read. The drive number must be present but is not used.
    if (count < 3) {
        return CBMDOS_IPE_SYNTAX;
    }
    if (vdrive->image == nullptr) {
        return CBMDOS_IPE_NOT_READY;
    }
    *track = static_cast<unsigned int>(parameters[1]);
    *sector = static_cast<unsigned int>(parameters[2]);
    if (!track_valid(vdrive, *track) || disk_image_check_sector(vdrive->image, *track, *sector) < 0) {
        set_error(vdrive, CBMDOS_IPE_ILLEGAL_TRACK_OR_SECTOR, *track, *sector);
        return CBMDOS_IPE_ILLEGAL_TRACK_OR_SECTOR;
    }
    return 0;
}

// Marks one sector in the BAM buffer and does not write the BAM to the disk itself.
int block_allocate(vdrive_t *vdrive, unsigned int count, const int *parameters)
{
    unsigned int track = 0, sector = 0;
    const int checked = bam_parameters(vdrive, count, parameters, &track, &sector);
    if (checked != 0) {
        return checked;
    }
    if (vdrive_bam_allocate_sector(vdrive->image_format, vdrive->bam, track, sector)) {
        return CBMDOS_IPE_OK;
    }
    // Taken: the answer names the sector a file would get next, which stays free.
    if (vdrive_bam_alloc_next_free_sector(vdrive, vdrive->bam, &track, &sector) == 0) {
        // The search really allocates what it finds, so the sector is freed again at once; the BAM
        // ends up as it was before the command.
        vdrive_bam_free_sector(vdrive->image_format, vdrive->bam, track, sector);
    } else {
        // A failed search leaves the requested address in these variables. They are zeroed so that
        // the answer does not offer a sector that is taken.
        track = 0;
        sector = 0;
    }
    set_error(vdrive, CBMDOS_IPE_NO_BLOCK, track, sector);
    return CBMDOS_IPE_NO_BLOCK;
}

int block_free(vdrive_t *vdrive, unsigned int count, const int *parameters)
{
    unsigned int track = 0, sector = 0;
    const int checked = bam_parameters(vdrive, count, parameters, &track, &sector);
    if (checked != 0) {
        return checked;
    }
    // The result is ignored, so freeing a sector that is free already is also answered with OK.
    vdrive_bam_free_sector(vdrive->image_format, vdrive->bam, track, sector);
    return CBMDOS_IPE_OK;
}

int block_position(vdrive_t *vdrive, unsigned int count, const int *parameters)
{
    if (count < 1) {
        return CBMDOS_IPE_SYNTAX;
    }
    vdrive_channel_t *p = nullptr;
    const int channel = direct_channel(vdrive, parameters[0], &p);
    if (channel != 0) {
        return channel;
    }
    // Without a second number the pointer returns to 0. The range check keeps it within the 256
    // bytes of the buffer.
    const int position = count >= 2 ? parameters[1] : 0;
    if (position < 0 || position >= static_cast<int>(buffer_size)) {
        return CBMDOS_IPE_SYNTAX;
    }
    p->bufptr = static_cast<unsigned int>(position);
    return CBMDOS_IPE_OK;
}

// ---- Memory and user commands -----------------------------------------------------------------

// The drive type of the layout, for reading its DOS ROM.
unsigned int rom_type(unsigned int image_format)
{
    // Layouts without a case of their own use the number 1541. The value is handed unchanged to
    // the machine's ROM hook.
    switch (image_format) {
        case VDRIVE_IMAGE_FORMAT_1571: return 1571;
        case VDRIVE_IMAGE_FORMAT_1581: return 1581;
        case VDRIVE_IMAGE_FORMAT_8050: return 8050;
        case VDRIVE_IMAGE_FORMAT_8250: return 8250;
        case VDRIVE_IMAGE_FORMAT_2040: return 2040;
        default: return 1541;
    }
}

int command_memory(vdrive_t *vdrive, const uint8_t *text, unsigned int length)
{
    // Without the dash this is no memory command and the answer is INVAL; a dash followed by
    // anything but R is answered with SYNTAX.
    if (length < 2 || text[1] != '-') {
        return CBMDOS_IPE_INVAL;
    }
    if (length <= 2 || text[2] != 'R') {
        return CBMDOS_IPE_SYNTAX;
    }
    // The bytes after "M-R" are raw values, not digits: 0x00 and 0xc0 form the address 0xc000. A
    // missing address byte counts as 0 and a missing count as 1.
    const unsigned int low = length > 3 ? text[3] : 0;
    const unsigned int high = length > 4 ? text[4] : 0;
    const unsigned int count = length > 5 ? text[5] : 1;
    return vdrive_command_memory_read(vdrive, static_cast<uint16_t>(low | high << 8), count);
}

// U0 .. U:, by the low four bits of the character after the U.
int command_user(vdrive_t *vdrive, const uint8_t *text, unsigned int length)
{
    if (length < 2) {
        return CBMDOS_IPE_NOT_READY;
    }
    const uint8_t c = text[1];
    // Must be caught before the switch, whose default would answer NOT_READY.
    if (c == '0') {
        return CBMDOS_IPE_OK;
    }
    const uint8_t *colon = static_cast<const uint8_t *>(std::memchr(text, ':', length));
    // In "U:" the colon is the command character itself, not a separator, so only a later colon
    // marks the start of the parameters. Without one they begin right after the second character.
    const uint8_t *parameters = colon != nullptr && colon > text + 1 ? colon + 1 : text + 2;
    const auto parameters_length = static_cast<unsigned int>(text + length - parameters);
    // The low four bits make digits and letters equal: '1' (0x31) and 'A' (0x41) both give 1, 'I'
    // (0x49) gives 9, 'J' (0x4a) and ':' (0x3a) give 10.
    switch (c & 0x0f) {
        case 1:
            // The shifted codes 0xd2 and 0xd7 stand for R and W but keep U1 and U2 apart from B-R
            // and B-W, which treat byte 0 of the sector as a length.
            return vdrive_command_block(vdrive, 0xd2, parameters, parameters_length);
        case 2:
            return vdrive_command_block(vdrive, 0xd7, parameters, parameters_length);
        case 9:
            // "UI+" and "UI-" are accepted and change nothing; in particular the open channels
            // survive.
            if (length > 2 && (text[2] == '+' || text[2] == '-')) {
                return CBMDOS_IPE_OK;
            }
            vdrive_close_all_channels(vdrive);
            return CBMDOS_IPE_DOS_VERSION;
        case 10:
            vdrive_close_all_channels(vdrive);
            return CBMDOS_IPE_DOS_VERSION;
        default:
            return CBMDOS_IPE_NOT_READY;
    }
}

// P, channel, record low, record high, position.
int command_position(vdrive_t *vdrive, const uint8_t *text, unsigned int length)
{
    if (length < 2) {
        return CBMDOS_IPE_NO_CHANNEL;
    }
    // The mask keeps the index within the 16 channels whatever byte was sent, so a secondary
    // address such as 0x62 names channel 2.
    const unsigned int channel = text[1] & 0x0fu;
    if (vdrive->channels[channel].mode != BUFFER_RELATIVE) {
        return CBMDOS_IPE_NO_CHANNEL;
    }
    // Whatever is left off falls back to record 1, position 1.
    const unsigned int record_low = length > 2 ? text[2] : 1;
    const unsigned int record_high = length > 3 ? text[3] : 0;
    const unsigned int position = length > 4 ? text[4] : 1;
    return vdrive_rel_position(vdrive, channel, record_low, record_high, position);
}

} // namespace

// The table is kept by pointer and not copied, so it must live as long as commands can run. Null
// restores the default.
void vdrive_set_machine_hooks(const vdrive_machine_hooks_t *hooks)
{
    machine_hooks = hooks != nullptr ? hooks : &no_machine_hooks;
}

void vdrive_command_init(void)
{
    if (vdrive_command_log == LOG_ERR) {
        vdrive_command_log = log_open("VDriveCommand");
    }
}

void vdrive_command_set_error(vdrive_t *vdrive, unsigned int code, unsigned int track, unsigned int sector)
{
    // OK always gets through, and that is how a new command clears the old error. Until then any
    // further error is dropped, which preserves the track and sector recorded closest to the
    // cause.
    if (code != CBMDOS_IPE_OK && vdrive->last_error != CBMDOS_IPE_OK) {
        return;
    }
    vdrive->last_error = code;
    vdrive_channel_t *p = &vdrive->channels[15];
    if (p->buffer == nullptr) {
        return;  // not set up
    }
    // The reply consists of raw bytes left in mem_read_reply by vdrive_command_memory_read, so
    // that must have run before this code is set. The length stored is the index of the last byte:
    // a one-byte reply stores 0.
    if (code == memory_read_reply) {
        std::memcpy(p->buffer, vdrive->mem_read_reply, vdrive->mem_read_length);
        p->length = vdrive->mem_read_length > 0 ? vdrive->mem_read_length - 1 : 0;
    } else {
        char text[256];
        const unsigned int shown_track = code == CBMDOS_IPE_DELETED ? vdrive->deleted_files : track;
        std::snprintf(text, sizeof text, "%02u,%s,%02u,%02u\r", code, cbmdos_errortext(code), shown_track, sector);
        const size_t length = std::strlen(text);
        std::memcpy(p->buffer, text, length);
        // The text is copied without its terminator, and the length is the index of the closing
        // carriage return.
        p->length = static_cast<unsigned int>(length - 1);
        // OK and the version message are normal answers and would only fill the log.
        if (code != CBMDOS_IPE_OK && code != CBMDOS_IPE_DOS_VERSION) {
            log_message(vdrive_command_log, "ERR = %02u, %s, %02u, %02u", code, cbmdos_errortext(code), shown_track,
                        sector);
        }
    }
    // Reading starts again from the first byte, however much of the previous text had been
    // fetched.
    p->bufptr = 0;
    p->readmode = 0;
}

int vdrive_command_execute(vdrive_t *vdrive, const uint8_t *buf, unsigned int length)
{
    if (length == 0) {
        return CBMDOS_IPE_OK;
    }
    if (length > max_command_length) {
        // Clearing first is necessary here too, or an older unread error would suppress LONG_LINE.
        set_error(vdrive, CBMDOS_IPE_OK);
        set_error(vdrive, CBMDOS_IPE_LONG_LINE);
        return CBMDOS_IPE_LONG_LINE;
    }
    // The bytes may lie in channel 15's buffer, which the error text overwrites.
    uint8_t command[max_command_length + 1];
    std::memcpy(command, buf, length);
    set_error(vdrive, CBMDOS_IPE_OK);
    // Only one trailing carriage return is removed. A command made of nothing else has already
    // reset the status to OK and ends below.
    if (command[length - 1] == '\r') {
        length--;
    }
    // The format command reads its argument as a C string and depends on this terminator.
    command[length] = 0;
    if (length == 0) {
        return CBMDOS_IPE_OK;
    }
    // What the commands see of the length: from the first ':' on, when there is one.
    const uint8_t *colon = static_cast<const uint8_t *>(std::memchr(command, ':', length));
    // Used only for the scratch log line: "S:A*" has length 4, and 3 bytes are seen from the colon
    // on.
    const unsigned int seen = colon != nullptr ? static_cast<unsigned int>(command + length - colon) : length;

    int result;
    switch (command[0]) {
        case 'B': {
            if (length < 2 || command[1] != '-') {
                result = CBMDOS_IPE_INVAL;
                log_wrong_command(command, length);
                break;
            }
            const uint8_t letter = length > 2 ? command[2] : 0;
            // Without a colon the parameters begin after three characters, so "B-P 2,5" passes "
            // 2,5". A shorter command gives an empty text instead of a start beyond its end.
            const uint8_t *parameters = colon != nullptr ? colon + 1 : command + (length > 3 ? 3 : length);
            result = vdrive_command_block(vdrive, letter, parameters,
                                          static_cast<unsigned int>(command + length - parameters));
            if (result == CBMDOS_IPE_INVAL) {
                log_wrong_command(command, length);
            }
            break;
        }
        case 'C':
            result = command_copy(vdrive, command, length);
            break;
        case 'I':
            result = vdrive_command_initialize(vdrive);
            break;
        case 'M':
            // The address and count are bytes, which may well be a ':'.
            result = command_memory(vdrive, command, length);
            break;
        case 'N':
            if (colon == nullptr) {
                result = CBMDOS_IPE_SYNTAX;
            } else {
                result = vdrive_command_format(vdrive, reinterpret_cast<const char *>(colon + 1));
            }
            break;
        case 'P':
            result = command_position(vdrive, command, length);
            break;
        case 'R':
            result = command_rename(vdrive, command, length);
            break;
        case 'S':
            result = command_scratch(vdrive, command, length, seen);
            break;
        case 'U':
            result = command_user(vdrive, command, length);
            break;
        case 'V':
            result = vdrive_command_validate(vdrive);
            break;
        default:
            log_wrong_command(command, length);
            result = CBMDOS_IPE_INVAL;
            break;
    }
    // An error already recorded by the handler with its track and sector stands, since this one is
    // then ignored. A result of OK, in contrast, clears whatever was recorded during the command.
    set_error(vdrive, static_cast<unsigned int>(result));
    return result;
}

// Shared by the B commands and by U1 and U2. The text is parsed before the letter is examined, and
// an unknown letter returns INVAL, which makes vdrive_command_execute log the whole command.
int vdrive_command_block(vdrive_t *vdrive, uint8_t letter, const uint8_t *text, unsigned int length)
{
    int parameters[4] = {};
    unsigned int count = 0;
    const int parsed = parse_block_parameters(text, length, parameters, &count);
    switch (letter) {
        case 'R':
        case 'W':
        case 0xd2:
        case 0xd7:
            // A read or write with unusable parameters is logged and answered with OK, while P, A
            // and F pass the syntax error on. One number is enough to continue; the missing ones
            // are 0.
            if (parsed != 0 || count == 0) {
                log_error(vdrive_command_log, "B-R/W invalid parameter C:%i D:%i T:%i S:%i.", parameters[0],
                          parameters[1], parameters[2], parameters[3]);
                return CBMDOS_IPE_OK;
            }
            return (letter == 'R' || letter == 0xd2) ? block_read(vdrive, letter, parameters)
                                                      : block_write(vdrive, letter, parameters);
        case 'P':
            return parsed != 0 ? parsed : block_position(vdrive, count, parameters);
        case 'A':
            return parsed != 0 ? parsed : block_allocate(vdrive, count, parameters);
        case 'F':
            return parsed != 0 ? parsed : block_free(vdrive, count, parameters);
        default:
            return CBMDOS_IPE_INVAL;
    }
}

int vdrive_command_memory_read(vdrive_t *vdrive, uint16_t address, unsigned int count)
{
    // A count byte of 0 asks for the whole 256-byte reply, as the byte counter wraps.
    const unsigned int n = count == 0 || count > sizeof vdrive->mem_read_reply ? sizeof vdrive->mem_read_reply : count;
    const unsigned int type = rom_type(vdrive->image_format);
    for (unsigned int i = 0; i < n; i++) {
        // The cast makes the address wrap from 0xffff to 0 within one reply.
        const auto at = static_cast<uint16_t>(address + i);
        uint8_t value = 0;
        // Only the upper half of the address space asks the ROM hook. Addresses below 0x8000 read
        // as 0, and a failing hook gives 0x55.
        if (at >= 0x8000 && machine_hooks->drive_rom_read(type, at, &value) != 0) {
            value = 0x55;
        }
        vdrive->mem_read_reply[i] = value;
    }
    vdrive->mem_read_length = n;
    // The return value is a code for vdrive_command_set_error, which moves the bytes into channel
    // 15; this function does not touch the channel itself.
    return static_cast<int>(memory_read_reply);
}

// Closes every channel, then loads the BAM from the disk over the one in memory. The result of the
// read is not passed on, so the answer is OK even with an empty drive.
int vdrive_command_initialize(vdrive_t *vdrive)
{
    vdrive_close_all_channels(vdrive);
    if (vdrive->image != nullptr) {
        vdrive_bam_read_bam(vdrive);
    }
    return CBMDOS_IPE_OK;
}

// Rebuilds the BAM from what the disk really uses: everything is freed, then the system sectors
// and each closed file are marked again. The work happens in the buffer, and the disk is written
// only after every chain has been followed without error.
int vdrive_command_validate(vdrive_t *vdrive)
{
    vdrive_command_initialize(vdrive);
    if (vdrive->image == nullptr) {
        return CBMDOS_IPE_NOT_READY;
    }
    if (vdrive->image->read_only) {
        return CBMDOS_IPE_WRITE_PROTECT_ON;
    }
    // Taken after the initialize, so it holds the BAM as read from the disk. Each failure up to
    // the directory writes returns to it.
    uint8_t saved[VDRIVE_BAM_SIZE];
    std::memcpy(saved, vdrive->bam, VDRIVE_BAM_SIZE);

    // Clearing first lets each successful free add 1 to a count that starts from 0. A track of 21
    // sectors ends with a count of 21 and the bitmap bytes 0xff, 0xff, 0x1f; the bits past its
    // last sector stay marked as used.
    vdrive_bam_clear_all(vdrive->image_format, vdrive->bam);
    for (unsigned int t = 1; track_valid(vdrive, t); t++) {
        const int max = vdrive_get_max_sectors(vdrive, t);
        for (int s = 0; s < max; s++) {
            vdrive_bam_free_sector(vdrive->image_format, vdrive->bam, t, static_cast<unsigned int>(s));
        }
    }
    // The links lead from the BAM header on into the directory, so this walk also marks the
    // directory's own sectors; validate_directory deals only with the files.
    int result = vdrive_bam_allocate_chain(vdrive, vdrive->bam_track, vdrive->bam_sector);
    if (result == 0 && vdrive->image_format == VDRIVE_IMAGE_FORMAT_1571) {
        const int max = vdrive_get_max_sectors(vdrive, 53);
        // The chain from the header does not reach the second side's BAM, so all of track 53 is
        // reserved here.
        for (int s = 0; s < max; s++) {
            vdrive_bam_allocate_sector(vdrive->image_format, vdrive->bam, 53, static_cast<unsigned int>(s));
        }
    } else if (result == 0 && vdrive->image_format == VDRIVE_IMAGE_FORMAT_1581) {
        // The 1581 header links directly to the directory, past the two BAM sectors that follow it
        // on the same track.
        vdrive_bam_allocate_sector(vdrive->image_format, vdrive->bam, vdrive->bam_track, vdrive->bam_sector + 1);
        vdrive_bam_allocate_sector(vdrive->image_format, vdrive->bam, vdrive->bam_track, vdrive->bam_sector + 2);
    }
    std::vector<changed_sector_t> changed;
    if (result == 0) {
        result = validate_directory(vdrive, &changed);
    }
    if (result != 0) {
        std::memcpy(vdrive->bam, saved, VDRIVE_BAM_SIZE);
        return result;
    }
    // Directory first, BAM last: a failed directory write then leaves the BAM on the disk
    // unchanged. Sectors written before the failure are not taken back.
    for (const changed_sector_t &c : changed) {
        if (vdrive_write_sector(vdrive, c.data.data(), c.track, c.sector) != 0) {
            std::memcpy(vdrive->bam, saved, VDRIVE_BAM_SIZE);
            return CBMDOS_IPE_WRITE_ERROR_VER;
        }
    }
    return vdrive_bam_write_bam(vdrive) == 0 ? CBMDOS_IPE_OK : CBMDOS_IPE_WRITE_ERROR_VER;
}

int vdrive_command_format(vdrive_t *vdrive, const char *text)
{
    if (text == nullptr) {
        return CBMDOS_IPE_SYNTAX;
    }
    // The name runs to the first comma, the id's two bytes follow it.
    const char *comma = std::strchr(text, ',');
    // "GAMES,42" gives the name "GAMES" and the id text "42". Without a comma the whole text is
    // the name and the id is null, which later becomes two spaces.
    const size_t name_length = comma != nullptr ? static_cast<size_t>(comma - text) : std::strlen(text);
    const std::string name(text, name_length);
    return vdrive_command_format_named(vdrive, name.c_str(), comma != nullptr ? comma + 1 : nullptr);
}

int vdrive_command_format_named(vdrive_t *vdrive, const char *disk_name, const char *disk_id)
{
    if (disk_name == nullptr) {
        return CBMDOS_IPE_SYNTAX;
    }
    if (vdrive->image == nullptr) {
        return CBMDOS_IPE_NOT_READY;
    }
    if (vdrive->image->read_only) {
        return CBMDOS_IPE_WRITE_PROTECT_ON;
    }
    // An image kept in a file needs its file handle to be open; it is tested before anything is
    // changed.
    if (vdrive->image->device == DISK_IMAGE_DEVICE_FS && disk_image_fsimage_fd_get(vdrive->image) == nullptr) {
        return CBMDOS_IPE_NOT_READY;
    }

    char name[17];
    // The zero at the end matters, because vdrive_bam_create_empty_bam measures the id as a
    // string.
    uint8_t id[3] = { ' ', ' ', 0 };
    const size_t given = std::strlen(disk_name);
    if (given == 0) {
        // An empty name becomes a single space, so the name stored is never empty.
        std::strcpy(name, " ");
    } else {
        const size_t name_length = given > 16 ? 16 : given;
        std::memcpy(name, disk_name, name_length);
        name[name_length] = 0;
    }
    if (disk_id != nullptr && disk_id[0] != 0) {
        id[0] = static_cast<uint8_t>(disk_id[0]);
        // A one-character id is filled up with a space: "7" becomes "7 ".
        id[1] = disk_id[1] != 0 ? static_cast<uint8_t>(disk_id[1]) : ' ';
    }

    // An empty directory of one sector: link track 0 ends the chain, and the eight zero type bytes
    // are unused slots.
    uint8_t directory[256] = {};
    directory[1] = 0xff;
    if (vdrive_write_sector(vdrive, directory, vdrive->dir_track, vdrive->dir_sector) != 0) {
        return CBMDOS_IPE_WRITE_ERROR_VER;
    }
    // The order is fixed. Validation reads the BAM back from the disk and follows its links into
    // the directory, so both must be written before it runs. It then fills the maps that are still
    // zero. Sectors outside the BAM and the directory are not erased.
    vdrive_bam_create_empty_bam(vdrive, name, id);
    if (vdrive_bam_write_bam(vdrive) != 0) {
        return CBMDOS_IPE_WRITE_ERROR_VER;
    }
    return vdrive_command_validate(vdrive);
}

// ---- Snapshot -------------------------------------------------------------------------------------

int vdrive_snapshot_module_write(snapshot_t *s, unsigned int first_unit)
{
    // Covers the units up to 11. An image is recorded merely by the presence of a module named
    // after its unit; the module is closed without any contents.
    for (unsigned int unit = first_unit; unit <= 11; unit++) {
        const vdrive_t *vdrive = file_system_get_vdrive(unit);
        if (vdrive == nullptr || vdrive->image == nullptr) {
            continue;
        }
        char name[32];
        std::snprintf(name, sizeof name, "VDRIVEIMAGE%u", unit);
        snapshot_module_t *m = snapshot_module_create(s, name, 1, 0);
        if (m == nullptr) {
            // Modules already created for lower units remain in the snapshot.
            return -1;
        }
        snapshot_module_close(m);
    }
    return 0;
}

int vdrive_snapshot_module_read(snapshot_t *s, unsigned int first_unit)
{
    // Only looks at the modules and their versions; no image is attached here. The walk ends at
    // the first unit without a module, which is not an error.
    for (unsigned int unit = first_unit; unit <= 11; unit++) {
        char name[32];
        std::snprintf(name, sizeof name, "VDRIVEIMAGE%u", unit);
        uint8_t major = 0, minor = 0;
        snapshot_module_t *m = snapshot_module_open(s, name, &major, &minor);
        if (m == nullptr) {
            break;
        }
        // A newer version is mentioned in the log but does not fail the load.
        if (major > 1 || (major == 1 && minor > 0)) {
            log_message(vdrive_get_snapshot_log(), "Snapshot module version (%d.%d) newer than %d.%d.", major, minor,
                        1, 0);
        }
        snapshot_module_close(m);
    }
    return 0;
}
