// The virtual drive's bus handlers: OPEN with its name rules (the listing, "#" buffers,
// reading, writing, replacing and appending files), CLOSE with the write-back of a file being
// written, the byte reads and writes of each channel mode, and the flush that runs a command.
#include "media/vdrive/vdrive.h"

#include <cstring>

#include "framework/lib.h"
#include "framework/log.h"
#include "media/cbmdos.h"
#include "media/serial/serial.h"

namespace {

// Answers serial bus requests for a drive by looking up the channel in the low four bits of the
// secondary address and acting on its mode. An open picks the mode and sets up the buffer, reads
// and writes then move bufptr through that buffer, and a close releases it. For a file being
// written, the channel also holds a copy of the directory entry and its place on the disk;
// write_block() updates the copy, and the close puts it back. Failures reach the caller as a
// serial status, mostly with the drive's error set for the command channel.
log_t vdrive_iec_log = LOG_ERR;

// Lies outside the range of bufptr so that it can't be mistaken for a length: a close may pass 256
// for a last block that is exactly full, and that block must end the chain instead of linking on.
constexpr unsigned int write_full_block = 0x10000;  // write_block: a full block with more to follow
constexpr uint8_t byte_after_end = 199;              // what a read past the end delivers

void set_error(vdrive_t *vdrive, unsigned int code, unsigned int track = 0, unsigned int sector = 0)
{
    vdrive_command_set_error(vdrive, code, track, sector);
}

// Leaves track, sector and the place of the entry untouched, so callers may still name
// p->dir_track and p->dir_sector in an error after this call. Unwritten data in the buffer is
// lost.
void free_channel(vdrive_channel_t *p)
{
    vdrive_rel_free(p);
    lib_free(p->buffer);
    p->buffer = nullptr;
    lib_free(p->slot);
    p->slot = nullptr;
    p->mode = BUFFER_NOT_IN_USE;
}

// Gives the channel a zeroed buffer that it owns until free_channel(). The former buffer is freed,
// so pointers taken from it earlier are dead.
uint8_t *new_buffer(vdrive_channel_t *p, size_t size)
{
    lib_free(p->buffer);
    p->buffer = static_cast<uint8_t *>(lib_calloc(1, size));
    return p->buffer;
}

// The count is stored low byte first: 300 blocks are the bytes 44 and 1, since 44 + 1 * 256 = 300.
unsigned int slot_blocks(const uint8_t *slot)
{
    return slot[SLOT_NR_BLOCKS] | (slot[SLOT_NR_BLOCKS + 1] << 8);
}

void set_slot_blocks(uint8_t *slot, unsigned int blocks)
{
    slot[SLOT_NR_BLOCKS] = static_cast<uint8_t>(blocks & 0xff);
    slot[SLOT_NR_BLOCKS + 1] = static_cast<uint8_t>((blocks >> 8) & 0xff);
}

// A drive without an image doesn't count as read-only, which lets "#" buffers be written with no
// disk in the drive.
bool read_only(const vdrive_t *vdrive)
{
    return vdrive->image != nullptr && vdrive->image->read_only;
}

// Where the last search found its entry becomes the channel's place of the entry.
void remember_entry_place(vdrive_t *vdrive, vdrive_channel_t *p)
{
    // These three fields belong to the drive and not to the channel, so they must be saved before
    // another directory search moves them.
    p->dir_track = vdrive->dir_buffer_track;
    p->dir_sector = vdrive->dir_buffer_sector;
    p->dir_slot = static_cast<unsigned int>(vdrive->slot_number);
}

uint8_t *copy_of(const uint8_t *slot)
{
    auto *copy = static_cast<uint8_t *>(lib_malloc(SLOT_SIZE));
    std::memcpy(copy, slot, SLOT_SIZE);
    return copy;
}

// A sequential read from the block at track/sector.
int open_read_at(vdrive_t *vdrive, unsigned int channel, unsigned int track, unsigned int sector)
{
    vdrive_channel_t *p = &vdrive->channels[channel];
    p->mode = BUFFER_SEQUENTIAL;
    p->readmode = CBMDOS_FAM_READ;
    // Bytes 0 and 1 of a block are the link to the next one; the data starts at 2.
    p->bufptr = 2;
    // The first block is counted here and the others in read_next_block(), which uses the count to
    // stop on a chain that runs in a circle.
    p->chain_blocks = 1;
    uint8_t *buffer = new_buffer(p, 256);
    const int result = vdrive_read_sector(vdrive, buffer, track, sector);
    if (result != 0) {
        set_error(vdrive, static_cast<unsigned int>(result), track, sector);
        free_channel(p);
        return SERIAL_ST_ERROR;
    }
    p->track = track;
    p->sector = sector;
    vdrive_set_last_read(track, sector, buffer);
    return 0;
}

// Appending: the file's chain is read up to its last block, which stays in the buffer.
int open_append(vdrive_t *vdrive, unsigned int channel, const uint8_t *found)
{
    vdrive_channel_t *p = &vdrive->channels[channel];
    p->mode = BUFFER_SEQUENTIAL;
    p->readmode = CBMDOS_FAM_APPEND;
    p->replace = 0;
    lib_free(p->slot);
    p->slot = copy_of(found);
    // The entry goes to the disk without its closed bit while the append is under way;
    // close_written_file() sets the bit again. If the close never happens, the directory shows the
    // file as not properly closed.
    p->slot[SLOT_TYPE_OFFSET] &= static_cast<uint8_t>(~CBMDOS_FT_CLOSED);
    remember_entry_place(vdrive, p);
    uint8_t *buffer = new_buffer(p, 256);

    unsigned int track = p->slot[SLOT_FIRST_TRACK];
    unsigned int sector = p->slot[SLOT_FIRST_SECTOR];
    p->track = 0;
    p->sector = 0;
    // A file without any block: with p->track at 0, write_block() allocates the first block and
    // enters it in the slot.
    if (track == 0) {
        set_slot_blocks(p->slot, 0);
        p->bufptr = 2;
    } else {
        unsigned int blocks = 0xffff;  // the close adds the last block again
        unsigned int walked = 0;
        for (;;) {
            // A chain can't be longer than the disk has blocks, so a higher count means that it
            // loops.
            if (++walked > vdrive->num_blocks) {
                vdrive_chain_loop(vdrive, "file", track, sector);
                free_channel(p);
                return SERIAL_ST_ERROR;
            }
            if (vdrive_read_sector(vdrive, buffer, track, sector) != 0) {
                free_channel(p);
                set_error(vdrive, CBMDOS_IPE_ILLEGAL_TRACK_OR_SECTOR, track, sector);
                return SERIAL_ST_ERROR;
            }
            // Starting from 0xffff, the first block wraps the count to 0 and a chain of three
            // blocks ends at 2. The last block is written once more by write_block(), which brings
            // the count back to 3.
            blocks = (blocks + 1) & 0xffff;
            p->track = track;
            p->sector = sector;
            if (buffer[0] == 0) {
                break;
            }
            track = buffer[0];
            sector = buffer[1];
        }
        set_slot_blocks(p->slot, blocks);
        // Byte 1 of a last block is the index of its last used byte. With 65 there, the next byte
        // goes to 66; with 255, bufptr becomes 256 and the first write sends the block out as a
        // full one.
        p->bufptr = buffer[1] + 1u;
    }
    if (vdrive_iec_update_dirent(vdrive, channel) != 0) {
        free_channel(p);
        set_error(vdrive, CBMDOS_IPE_WRITE_ERROR_VER, p->dir_track, p->dir_sector);
        return SERIAL_ST_ERROR;
    }
    return 0;
}

// A new file: its entry goes into the first empty slot of the directory at once.
int open_new_file(vdrive_t *vdrive, unsigned int channel, const cbmdos_cmd_parse_t *cmd)
{
    vdrive_channel_t *p = &vdrive->channels[channel];
    vdrive_dir_new_entry(vdrive, channel, reinterpret_cast<const uint8_t *>(cmd->parsecmd), cmd->parselength,
                         cmd->filetype);
    p->readmode = cmd->readmode;
    p->replace = 0;
    p->track = 0;
    p->sector = 0;
    // The new entry was prepared in p->slot first; this search for an empty slot then loads the
    // directory block that receives it and sets slot_number.
    vdrive_dir_find_first_slot(vdrive, nullptr, -1, 0);
    if (vdrive_dir_find_next_slot(vdrive) == nullptr) {
        free_channel(p);
        set_error(vdrive, CBMDOS_IPE_DISK_FULL);
        return SERIAL_ST_ERROR;
    }
    // Bytes before the type are left alone: in the first slot of a directory block they hold the
    // link to the next directory block.
    std::memcpy(vdrive->dir_buffer + SLOT_SIZE * vdrive->slot_number + SLOT_TYPE_OFFSET, p->slot + SLOT_TYPE_OFFSET,
                SLOT_SIZE - SLOT_TYPE_OFFSET);
    if (vdrive_write_sector(vdrive, vdrive->dir_buffer, vdrive->dir_buffer_track, vdrive->dir_buffer_sector) != 0) {
        free_channel(p);
        set_error(vdrive, CBMDOS_IPE_WRITE_ERROR_VER, vdrive->dir_buffer_track, vdrive->dir_buffer_sector);
        return SERIAL_ST_ERROR;
    }
    remember_entry_place(vdrive, p);
    return 0;
}

int open_file(vdrive_t *vdrive, unsigned int channel, const uint8_t *name, const cbmdos_cmd_parse_t *cmd)
{
    vdrive_channel_t *p = &vdrive->channels[channel];
    const bool writing = cmd->readmode == CBMDOS_FAM_WRITE;
    // A write searches with type 0, for files of any type, so that a name already taken by another
    // type is found too.
    vdrive_dir_find_first_slot(vdrive, reinterpret_cast<const uint8_t *>(cmd->parsecmd),
                               static_cast<int>(cmd->parselength), writing ? 0 : cmd->filetype);
    const uint8_t *slot = vdrive_dir_find_next_slot(vdrive);
    // Entries whose type bits are 0 are deleted files and don't count as a match.
    while (slot != nullptr && (slot[SLOT_TYPE_OFFSET] & 7u) == 0) {
        slot = vdrive_dir_find_next_slot(vdrive);
    }
    p->readmode = cmd->readmode;

    // REL files branch off before the write protect test below, so an existing one can be read
    // from a read-only image. The REL code tests for protection itself when it creates or writes.
    if (cmd->filetype == CBMDOS_FT_REL || (slot != nullptr && (slot[SLOT_TYPE_OFFSET] & 7u) == CBMDOS_FT_REL)) {
        // A record length given in the name must agree with the entry; a length of 0 means that
        // none was given and the entry's own is taken.
        if (slot != nullptr && cmd->recordlength != 0 && cmd->recordlength != slot[SLOT_RECORD_LENGTH]) {
            set_error(vdrive, CBMDOS_IPE_NO_RECORD);
            return SERIAL_ST_ERROR;
        }
        if (slot == nullptr) {
            // A file of another type under the name is not made a second, REL, one.
            vdrive_dir_find_first_slot(vdrive, reinterpret_cast<const uint8_t *>(cmd->parsecmd),
                                       static_cast<int>(cmd->parselength), 0);
            if (vdrive_dir_find_next_slot(vdrive) != nullptr) {
                set_error(vdrive, CBMDOS_IPE_BAD_TYPE);
                return SERIAL_ST_ERROR;
            }
        } else {
            // The REL code rewrites the entry when the file grows and needs its place for that.
            remember_entry_place(vdrive, p);
        }
        return vdrive_rel_open(vdrive, channel, cmd, slot);
    }

    if (cmd->readmode == CBMDOS_FAM_READ) {
        if (slot == nullptr) {
            set_error(vdrive, CBMDOS_IPE_NOT_FOUND);
            return SERIAL_ST_ERROR;
        }
        return open_read_at(vdrive, channel, slot[SLOT_FIRST_TRACK], slot[SLOT_FIRST_SECTOR]);
    }

    if (read_only(vdrive)) {
        set_error(vdrive, CBMDOS_IPE_WRITE_PROTECT_ON);
        return SERIAL_ST_ERROR;
    }

    if (writing) {
        if (slot == nullptr) {
            return open_new_file(vdrive, channel, cmd);
        }
        // The "@" is looked for in the name as it was sent, not in the parsed name.
        if (name[0] != '@') {
            set_error(vdrive, CBMDOS_IPE_FILE_EXISTS);
            return SERIAL_ST_ERROR;
        }
        // Save with replace: the old file stays as it is until the close.
        new_buffer(p, 256);
        p->bufptr = 2;
        p->mode = BUFFER_SEQUENTIAL;
        lib_free(p->slot);
        p->slot = copy_of(slot);
        p->replace = 1;
        // Track 0 makes the first write_block() start a new chain, so no block of the old file is
        // overwritten.
        p->track = 0;
        p->sector = 0;
        remember_entry_place(vdrive, p);
        return 0;
    }

    if (slot == nullptr) {
        set_error(vdrive, CBMDOS_IPE_NOT_FOUND);
        return SERIAL_ST_ERROR;
    }
    return open_append(vdrive, channel, slot);
}

// The next block of a sequential read; false at the end of the chain (or a broken one).
bool read_next_block(vdrive_t *vdrive, vdrive_channel_t *p, int *status)
{
    const unsigned int track = p->buffer[0];
    const unsigned int sector = p->buffer[1];
    // Counted before the read, so a circular chain ends after as many blocks as the disk has
    // instead of feeding the reader for ever.
    if (++p->chain_blocks > vdrive->num_blocks) {
        vdrive_chain_loop(vdrive, "file", track, sector);
        *status = SERIAL_ST_EOF | SERIAL_ST_ERROR;
        return false;
    }
    const int result = vdrive_read_sector(vdrive, p->buffer, track, sector);
    if (result != 0) {
        set_error(vdrive, static_cast<unsigned int>(result), track, sector);
        // Makes the buffer look like a last block without data: bufptr is past 1, so later reads
        // end at the first test in read_sequential().
        p->buffer[0] = 0;  // nothing more to read
        p->buffer[1] = 1;
        *status = SERIAL_ST_EOF;
        return false;
    }
    p->track = track;
    p->sector = sector;
    vdrive_set_last_read(track, sector, p->buffer);
    p->bufptr = 2;
    return true;
}

int read_sequential(vdrive_t *vdrive, vdrive_channel_t *p, uint8_t *data)
{
    if (p->readmode != CBMDOS_FAM_READ) {
        return SERIAL_ST_ERROR;
    }
    // In a last block, byte 1 is the index of the last used byte. With 0 and 4 in the link, the
    // bytes 2, 3 and 4 are delivered, the last with the end-of-file status, and a further read
    // finds bufptr at 5 and ends here.
    if (p->buffer[0] == 0 && p->bufptr > p->buffer[1]) {
        *data = byte_after_end;
        return SERIAL_ST_EOF;
    }
    // The next block is fetched only when a byte of it is asked for. A last block used up to 255
    // doesn't get here, as the test above has caught it.
    if (p->bufptr > 255) {
        int status = 0;
        if (!read_next_block(vdrive, p, &status)) {
            *data = byte_after_end;
            return status;
        }
    }
    *data = p->buffer[p->bufptr++];
    // The status comes together with the last byte, not after it, so the reader must still take
    // that byte.
    return (p->buffer[0] == 0 && p->bufptr > p->buffer[1]) ? SERIAL_ST_EOF : 0;
}

// Writes the channel's buffer as a block of its file: a full block linked to a newly
// allocated one, or the last block with `length` used bytes. 0 or -1 (the error is set).
int write_block(vdrive_t *vdrive, vdrive_channel_t *p, unsigned int length)
{
    // Nothing is allocated until the first block is written. While a file is being replaced, the
    // start of its new chain is kept in the replace fields, since the first track and sector still
    // lead to the old data.
    if (p->track == 0) {
        unsigned int track, sector;
        if (vdrive_bam_alloc_first_free_sector(vdrive, vdrive->bam, &track, &sector) < 0) {
            set_error(vdrive, CBMDOS_IPE_DISK_FULL);
            return -1;
        }
        p->track = track;
        p->sector = sector;
        p->slot[p->replace ? SLOT_REPLACE_TRACK : SLOT_FIRST_TRACK] = static_cast<uint8_t>(track);
        p->slot[p->replace ? SLOT_REPLACE_SECTOR : SLOT_FIRST_SECTOR] = static_cast<uint8_t>(sector);
        // Drops the old file's count, which the slot copy carries along in a replace.
        set_slot_blocks(p->slot, 0);
    }
    if (length == write_full_block) {
        unsigned int track = p->track;
        unsigned int sector = p->sector;
        // The following block has to be allocated before this one is written, because its address
        // forms the link in bytes 0 and 1. It then becomes the channel's current block.
        if (vdrive_bam_alloc_next_free_sector(vdrive, vdrive->bam, &track, &sector) < 0) {
            set_error(vdrive, CBMDOS_IPE_DISK_FULL);
            return -1;
        }
        p->buffer[0] = static_cast<uint8_t>(track);
        p->buffer[1] = static_cast<uint8_t>(sector);
        if (vdrive_write_sector(vdrive, p->buffer, p->track, p->sector) != 0) {
            set_error(vdrive, CBMDOS_IPE_WRITE_ERROR_VER, p->track, p->sector);
            return -1;
        }
        p->track = track;
        p->sector = sector;
    } else {
        p->buffer[0] = 0;
        // Length counts the two link bytes as well: a bufptr of 66 gives 65 as the last used
        // index, and a file closed without data gives 1.
        p->buffer[1] = static_cast<uint8_t>(length - 1);
        if (vdrive_write_sector(vdrive, p->buffer, p->track, p->sector) != 0) {
            set_error(vdrive, CBMDOS_IPE_WRITE_ERROR_VER, p->track, p->sector);
            return -1;
        }
    }
    set_slot_blocks(p->slot, slot_blocks(p->slot) + 1);
    return 0;
}

// The end of a file being written: its last block, its entry and the BAM go to the disk.
int close_written_file(vdrive_t *vdrive, unsigned int channel)
{
    vdrive_channel_t *p = &vdrive->channels[channel];
    if (read_only(vdrive)) {
        set_error(vdrive, CBMDOS_IPE_WRITE_PROTECT_ON);
        return SERIAL_ST_ERROR;
    }
    // The buffer still holds the last block, even one that is exactly full, since
    // vdrive_iec_write() sends a block out only when another byte follows.
    if (write_block(vdrive, p, p->bufptr) < 0) {
        free_channel(p);
        return SERIAL_ST_ERROR;
    }
    p->slot[SLOT_TYPE_OFFSET] |= CBMDOS_FT_CLOSED;
    unsigned int old_track = 0;
    unsigned int old_sector = 0;
    // The new chain takes over as the file's data in the slot copy; the old start is kept aside so
    // that its blocks can be freed once the entry is on the disk.
    if (p->replace) {
        old_track = p->slot[SLOT_FIRST_TRACK];
        old_sector = p->slot[SLOT_FIRST_SECTOR];
        p->slot[SLOT_FIRST_TRACK] = p->slot[SLOT_REPLACE_TRACK];
        p->slot[SLOT_FIRST_SECTOR] = p->slot[SLOT_REPLACE_SECTOR];
        p->slot[SLOT_REPLACE_TRACK] = 0;
        p->slot[SLOT_REPLACE_SECTOR] = 0;
    }
    int status = 0;
    if (vdrive_iec_update_dirent(vdrive, channel) != 0) {
        set_error(vdrive, CBMDOS_IPE_WRITE_ERROR_VER, p->dir_track, p->dir_sector);
        status = SERIAL_ST_ERROR;
    } else if (p->replace) {
        // Freed only after the entry points to the new chain. Had the entry write failed, the
        // directory would still lead to the old blocks and they must stay allocated.
        vdrive_dir_free_chain(vdrive, old_track, old_sector);
    }
    // Comes last so that it stores both the blocks allocated during the writes and those just
    // freed.
    if (vdrive_bam_write_bam(vdrive) != 0) {
        set_error(vdrive, CBMDOS_IPE_WRITE_ERROR_VER, vdrive->bam_track, vdrive->bam_sector);
        status = SERIAL_ST_ERROR;
    }
    free_channel(p);
    return status;
}

} // namespace

void vdrive_iec_init(void)
{
    if (vdrive_iec_log == LOG_ERR) {
        vdrive_iec_log = log_open("VDriveIEC");
    }
}

int vdrive_iec_attach(unsigned int unit, const char *name)
{
    return serial_device_attach(unit, name, vdrive_iec_read, vdrive_iec_write, vdrive_iec_open, vdrive_iec_close,
                                vdrive_iec_flush, vdrive_iec_listen);
}

// Stores the channel's slot copy at the place remembered when the file was opened. The directory
// block is read afresh, so changes made to its other entries since then are kept. Returns 0 on
// success; the caller sets the error.
int vdrive_iec_update_dirent(vdrive_t *vdrive, unsigned int channel)
{
    const vdrive_channel_t *p = &vdrive->channels[channel];
    uint8_t buffer[256];
    if (vdrive_read_sector(vdrive, buffer, p->dir_track, p->dir_sector) != 0) {
        return -1;
    }
    std::memcpy(buffer + SLOT_SIZE * p->dir_slot + SLOT_TYPE_OFFSET, p->slot + SLOT_TYPE_OFFSET,
                SLOT_SIZE - SLOT_TYPE_OFFSET);
    return vdrive_write_sector(vdrive, buffer, p->dir_track, p->dir_sector);
}

int vdrive_iec_open(vdrive_t *vdrive, const uint8_t *name, unsigned int length, unsigned int secondary, void *parsed)
{
    (void)parsed;
    const unsigned int channel = secondary & 0x0fu;
    vdrive_channel_t *p = &vdrive->channels[channel];
    const bool empty = name == nullptr || length == 0 || name[0] == 0;

    // Only the command channel may be opened without a name. Past this test, other channels have
    // at least one character, so name[0] can be looked at.
    if (empty && p->mode != BUFFER_COMMAND_CHANNEL) {
        return SERIAL_ST_NOT_PRESENT;
    }
    // A "#" buffer is plain memory and can be opened without a disk.
    if (vdrive->image == nullptr && p->mode != BUFFER_COMMAND_CHANNEL && channel != 15 && name[0] != '#') {
        // Reported whatever the error channel held before.
        set_error(vdrive, CBMDOS_IPE_OK);
        set_error(vdrive, CBMDOS_IPE_NOT_READY, 18, 0);
        log_message(vdrive_iec_log, "Drive not ready.");
        return SERIAL_ST_ERROR;
    }
    // A name sent to the command channel is a command: its bytes are collected as if they had been
    // written, and vdrive_iec_flush() runs them later.
    if (p->mode == BUFFER_COMMAND_CHANNEL) {
        int status = 0;
        for (unsigned int i = 0; !empty && i < length; i++) {
            status = vdrive_iec_write(vdrive, name[i], channel);
        }
        return status;
    }

    set_error(vdrive, CBMDOS_IPE_OK);
    // An open channel isn't closed implicitly; it keeps its file and the new open fails.
    if (p->mode != BUFFER_NOT_IN_USE) {
        set_error(vdrive, CBMDOS_IPE_NO_CHANNEL);
        return SERIAL_ST_ERROR;
    }

    cbmdos_cmd_parse_t cmd{};
    cmd.cmd = name;
    cmd.cmdlength = length;
    cmd.secondary = channel;
    // The parsed name is allocated for this function, which frees it both here and at the end.
    if (cbmdos_parse_file_name(&cmd) != 0) {
        lib_free(cmd.parsecmd);
        return SERIAL_ST_ERROR;
    }
    // A directory entry has room for 16 characters; longer names are cut, so two names that differ
    // only after the sixteenth mean the same file.
    if (cmd.parselength > 16) {
        cmd.parselength = 16;
        cmd.parsecmd[16] = 0;
    }

    int status = 0;
    if (name[0] == '#') {
        p->mode = BUFFER_DIRECT;
        new_buffer(p, 256);
        // The buffer pointer of a "#" channel starts at byte 1, where it also returns after a
        // wrap.
        p->bufptr = 1;
        // Channel 0 gets the listing as a BASIC program, built completely at the open; later
        // changes to the directory don't show in it.
        p->length = 256;
    } else if (name[0] == '$' && channel == 0) {
        p->mode = BUFFER_MEMORY_BUFFER;
        uint8_t *buffer = new_buffer(p, VDRIVE_LISTING_SIZE);
        const int listing = vdrive_dir_create_directory(vdrive, cmd.parsecmd, static_cast<int>(cmd.parselength),
                                                        cmd.filetype, buffer);
        if (listing < 0) {
            free_channel(p);
            set_error(vdrive, CBMDOS_IPE_NOT_FOUND);
            status = SERIAL_ST_ERROR;
        } else {
            p->length = static_cast<unsigned int>(listing);
            p->bufptr = 0;
        }
    } else if (name[0] == '$') {
        status = open_read_at(vdrive, channel, vdrive->dir_track, 0);
    } else {
        status = open_file(vdrive, channel, name, &cmd);
    }
    lib_free(cmd.parsecmd);
    return status;
}

int vdrive_iec_close(vdrive_t *vdrive, unsigned int secondary)
{
    const unsigned int channel = secondary & 0x0fu;
    vdrive_channel_t *p = &vdrive->channels[channel];
    switch (p->mode) {
        case BUFFER_NOT_IN_USE:
            return 0;
        case BUFFER_MEMORY_BUFFER:
        case BUFFER_DIRECT:
            free_channel(p);
            return 0;
        case BUFFER_SEQUENTIAL:
            // Anything but a read has a last block and an entry still to be written; a read has
            // nothing to save.
            if (p->readmode != CBMDOS_FAM_READ) {
                return close_written_file(vdrive, channel);
            }
            free_channel(p);
            return 0;
        case BUFFER_RELATIVE:
            return vdrive_rel_close(vdrive, channel);
        // The command channel keeps its mode and buffer, so it remains usable after a close.
        case BUFFER_COMMAND_CHANNEL:
            set_error(vdrive, CBMDOS_IPE_OK);
            return 0;
        default:
            log_error(vdrive_iec_log, "Fatal: unknown floppy-close-mode: %i.", static_cast<int>(p->mode));
            return 0;
    }
}

int vdrive_iec_read(vdrive_t *vdrive, uint8_t *data, unsigned int secondary)
{
    const unsigned int channel = secondary & 0x0fu;
    vdrive_channel_t *p = &vdrive->channels[channel];
    switch (p->mode) {
        case BUFFER_NOT_IN_USE:
            set_error(vdrive, CBMDOS_IPE_NOT_OPEN);
            return SERIAL_ST_ERROR;
        case BUFFER_MEMORY_BUFFER:
            // Here length is the number of bytes, so the last one is at length - 1 and carries the
            // end-of-file status.
            if (p->bufptr >= p->length) {
                *data = byte_after_end;
                return SERIAL_ST_EOF;
            }
            *data = p->buffer[p->bufptr++];
            return p->bufptr == p->length ? SERIAL_ST_EOF : 0;
        case BUFFER_SEQUENTIAL:
            return read_sequential(vdrive, p, data);
        case BUFFER_DIRECT:
            *data = p->buffer[p->bufptr++];
            // Byte 255 is delivered with the end-of-file status and the pointer goes back to 1, so
            // reading can go on round the buffer.
            if (p->bufptr >= p->length) {
                p->bufptr = 1;
                return SERIAL_ST_EOF;
            }
            return 0;
        case BUFFER_RELATIVE:
            return vdrive_rel_read(vdrive, data, channel);
        case BUFFER_COMMAND_CHANNEL:
            // On this channel length is the index of the last byte, not a count: with 13, bytes 0
            // to 13 are delivered, the last with the end-of-file status. A read beyond that sets
            // the OK error first.
            if (p->bufptr > p->length) {
                set_error(vdrive, CBMDOS_IPE_OK);
            }
            *data = p->buffer[p->bufptr];
            if (p->bufptr++ == p->length) {
                // Read to the end, the error is done with: the next one is reported.
                vdrive->last_error = CBMDOS_IPE_OK;
                return SERIAL_ST_EOF;
            }
            return 0;
        default:
            return SERIAL_ST_ERROR;
    }
}

int vdrive_iec_write(vdrive_t *vdrive, uint8_t data, unsigned int secondary)
{
    const unsigned int channel = secondary & 0x0fu;
    vdrive_channel_t *p = &vdrive->channels[channel];
    // The command channel is exempt, so commands can still be sent to a read-only disk.
    if (read_only(vdrive) && p->mode != BUFFER_COMMAND_CHANNEL) {
        set_error(vdrive, CBMDOS_IPE_WRITE_PROTECT_ON);
        return SERIAL_ST_ERROR;
    }
    switch (p->mode) {
        case BUFFER_NOT_IN_USE:
            set_error(vdrive, CBMDOS_IPE_NOT_OPEN);
            return SERIAL_ST_ERROR;
        case BUFFER_MEMORY_BUFFER:
            set_error(vdrive, CBMDOS_IPE_NOT_WRITE);
            return SERIAL_ST_ERROR;
        case BUFFER_SEQUENTIAL:
            if (p->readmode == CBMDOS_FAM_READ) {
                return SERIAL_ST_ERROR;
            }
            // A full buffer is written only when one more byte arrives. Until then it may turn out
            // to be the last block, which the close has to write with an end mark instead of a
            // link.
            if (p->bufptr > 255) {
                p->bufptr = 2;
                if (write_block(vdrive, p, write_full_block) < 0) {
                    return SERIAL_ST_ERROR;
                }
            }
            p->buffer[p->bufptr++] = data;
            return 0;
        case BUFFER_DIRECT:
            // A "#" buffer wraps as its reads do: to byte 1, past the count byte that block
            // reads and writes keep at byte 0.
            p->buffer[p->bufptr++] = data;
            if (p->bufptr >= p->length) {
                p->bufptr = 1;
            }
            return 0;
        case BUFFER_RELATIVE:
            return vdrive_rel_write(vdrive, data, channel);
        case BUFFER_COMMAND_CHANNEL:
            // A readmode of 0 means the buffer holds a message to be read; the first byte written
            // starts a new command over it.
            if (!p->readmode) {
                p->bufptr = 0;
                p->readmode = 1;
            }
            // Commands are limited to the 256 bytes of the buffer; further bytes are refused.
            if (p->bufptr >= 256) {
                return SERIAL_ST_ERROR;
            }
            p->buffer[p->bufptr++] = data;
            return 0;
        default:
            return SERIAL_ST_ERROR;
    }
}

void vdrive_iec_flush(vdrive_t *vdrive, unsigned int secondary)
{
    vdrive_channel_t *p = &vdrive->channels[secondary & 0x0fu];
    // Without a command byte written there is nothing to run, and a pending message must not be
    // executed as a command.
    if (p->mode != BUFFER_COMMAND_CHANNEL || !p->readmode) {
        return;
    }
    vdrive_command_execute(vdrive, p->buffer, p->bufptr);
    p->bufptr = 0;
}

// Matters only for REL files, where it ends the record written so far: the rest is filled with $00
// and the channel moves on to the next record. Other modes carry on where they were.
void vdrive_iec_listen(vdrive_t *vdrive, unsigned int secondary)
{
    const unsigned int channel = secondary & 0x0fu;
    if (vdrive->channels[channel].mode == BUFFER_RELATIVE) {
        vdrive_rel_listen(vdrive, channel);
    }
}
