// TAP images: opening and creating the file, reading its pulses, and walking and reading
// its files (the decoding steps are in tap_decode.cpp).
#include "media/tape/tap.h"

#include <algorithm>
#include <cstring>

#include "framework/hostfs.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/util.h"
#include "framework/zfile.h"

namespace {

// LOG_ERR means not opened yet; the_log opens the log at the first message.
log_t tap_log = LOG_ERR;

// Each text is exactly TAP_HDR_MAGIC_LEN characters, compared and copied without its terminator.
// The first one goes into new files.
const char *const magic_texts[] = { "C64-TAPE-RAW", "C16-TAPE-RAW" };


log_t the_log(void)
{
    if (tap_log == LOG_ERR) {
        tap_log = log_open("TAP");
    }
    return tap_log;
}

bool has_magic(const uint8_t *buf)
{
    for (const char *text : magic_texts) {
        if (std::memcmp(buf, text, TAP_HDR_MAGIC_LEN) == 0) {
            return true;
        }
    }
    return false;
}

// One part of a pulse: a byte, or (versions 1 and 2) a zero followed by a 24-bit count of
// cycles. false at the end of the file.
bool read_pulse_part(tap_t *tap, unsigned int *value)
{
    const int c = std::fgetc(tap->fd);
    if (c == EOF) {
        return false;
    }
    if (c != 0) {
        *value = static_cast<unsigned int>(c);
        return true;
    }
    // Version 0 stores no length for an overlong pulse. 256 lies above TAP_PULSE_LONG_MAX, so it
    // fits no pulse class.
    if (tap->version == 0) {
        *value = 256;
        return true;
    }
    // The count is little-endian and in cycles; the shift divides it by 8 to give the unit of the
    // plain bytes. The bytes 00 08 00 are 2048 cycles, which gives 256.
    uint8_t b[3];
    if (std::fread(b, sizeof b, 1, tap->fd) != 1) {
        return false;
    }
    *value = (b[0] | (b[1] << 8) | (b[2] << 16)) >> 3;
    return true;
}

// Also lifts DATA_FAILED, so the next tap_read decodes again.
void forget_data(tap_t *tap)
{
    tap->data_state = tap_t::DATA_NONE;
    tap->current_file_data.clear();
    tap->current_file_data.shrink_to_fit();
    tap->current_file_seek_position = 0;
}

// Passes over the current file, so that the search for the next one does not take the
// current file's data blocks for a header. A failure only ends the pass.
void skip_current_file(tap_t *tap)
{
    tap_seek(tap, tap->current_file_data_pos);
    // The test consumes one turbo byte. That does no harm: the turbo leader is a long run of bytes
    // 2, and a CBM leader has short pulses to spare.
    if (tap_starts_turbo(tap)) {
        if (tap_read_turbo_header(tap) < 0) {
            return;
        }
        const long length = tap_turbo_data_length(tap);
        if (length > 0) {
            // Without a buffer the checksum is not tested, so damaged data does not matter here as
            // long as its pulses still form bytes.
            tap_read_turbo_block(tap, TAP_TURBO_DATA, nullptr, static_cast<size_t>(length));
        }
        return;
    }
    // The header's two copies.
    if (tap_sync_cbm_byte(tap) < 0 || tap_search_leader(tap, TAP_LEADER_CBM_ONLY) < 0 || tap_sync_cbm_byte(tap) < 0) {
        return;
    }
    // The blocks of a data file are not headers: the search passes over them.
    if (tap->tap_file_record.type == TAPE_CBM_HEADER_SEQ) {
        return;
    }
    // The data's two copies.
    if (tap_search_leader(tap, TAP_LEADER_CBM_ONLY) < 0 || tap_sync_cbm_byte(tap) < 0) {
        return;
    }
    if (tap_search_leader(tap, TAP_LEADER_CBM_ONLY) < 0) {
        return;
    }
    // The file stays at the data's second copy, beyond anything that could pass for a header. The
    // result is not needed, as the next search meets the end of the file itself.
    tap_sync_cbm_byte(tap);
}

// The blocks of a data file: each a block whose first byte is 2, holding 191 bytes.
void read_seq_blocks(tap_t *tap)
{
    std::vector<uint8_t> block(TAP_SEQ_BLOCK);
    for (;;) {
        if (tap_search_leader(tap, TAP_LEADER_CBM_ONLY) != TAP_FOUND_CBM) {
            return;
        }
        size_t length = 0;
        // A block may be shorter than the buffer, and 191 bytes are appended regardless. Clearing
        // keeps the previous block's bytes out of the rest.
        std::fill(block.begin(), block.end(), 0);
        // An unreadable block or one of another type ends the file; the blocks gathered before it
        // are kept.
        if (tap_read_cbm_block(tap, block.data(), block.size(), &length) < 0 || block[0] != 2) {
            return;
        }
        // Position 0 is the type byte and 192 the checksum, so positions 1 to 191 are the data.
        tap->current_file_data.insert(tap->current_file_data.end(), block.begin() + 1, block.begin() + 192);
    }
}

// Decodes the current file's data; false when it cannot be read.
bool decode_current_file(tap_t *tap)
{
    if (tap->tap_file_record.encoding == TAPE_ENCODING_TURBO) {
        // The file stands at the leader of the header, and the data block comes after it, so the
        // header is read again to get there.
        if (tap_read_turbo_header(tap) < 0) {
            return false;
        }
        const long length = tap_turbo_data_length(tap);
        if (length < 0) {
            return false;
        }
        // Sized beforehand because the block is written straight into it. The end address is
        // inclusive: 0x0801 to 0x0900 gives 256 bytes.
        tap->current_file_data.assign(static_cast<size_t>(length), 0);
        return tap_read_turbo_block(tap, TAP_TURBO_DATA, tap->current_file_data.data(),
                                    static_cast<size_t>(length)) >= 0;
    }
    if (tap_read_cbm_header(tap) < 0) {
        return false;
    }
    switch (tap->tap_file_record.type) {
        case TAPE_CBM_HEADER_PRG_RELOC:
        case TAPE_CBM_HEADER_PRG:
            return tap_read_cbm_data(tap) >= 0;
        case TAPE_CBM_HEADER_SEQ:
            read_seq_blocks(tap);
            return true;
        default:
            return false;
    }
}

} // namespace

// ---- The file ------------------------------------------------------------------------------

tap_t *tap_open(const char *name, unsigned int *read_only)
{
    if (name == nullptr) {
        return nullptr;
    }
    // Worked on as a copy, so the caller's flag changes only when the open succeeds.
    unsigned int ro = *read_only;
    FILE *fd = nullptr;
    if (!ro) {
        fd = zfile_open(name, "r+");
    }
    if (fd == nullptr) {
        fd = zfile_open(name, "r");
        ro = 1;
    }
    if (fd == nullptr) {
        return nullptr;
    }
    uint8_t hdr[TAP_HDR_SIZE];
    const bool is_tap = std::fread(hdr, sizeof hdr, 1, fd) == 1 && has_magic(hdr);
    const long size = static_cast<long>(util_file_length(fd)) - TAP_HDR_SIZE;
    // At least three bytes of pulse data are required; the four that tap_create writes are enough.
    if (!is_tap || size <= 2) {
        zfile_close(fd);
        return nullptr;
    }
    if (hdr[TAP_HDR_VERSION] > TAP_VERSION_MAX) {
        log_error(the_log(), "TAP image `%s': version %u is not supported.", name, hdr[TAP_HDR_VERSION]);
        zfile_close(fd);
        return nullptr;
    }
    tap_t *tap = new tap_t;
    tap->file_name = name;
    tap->fd = fd;
    tap->size = size;
    tap->version = hdr[TAP_HDR_VERSION];
    tap->system = hdr[TAP_HDR_SYSTEM];
    std::memcpy(tap->name, hdr, TAP_HDR_MAGIC_LEN);
    tap->read_only = ro;
    tap_seek(tap, TAP_HDR_SIZE);
    *read_only = ro;
    return tap;
}

int tap_close(tap_t *tap)
{
    if (tap == nullptr) {
        return -1;
    }
    int result = 0;
    if (tap->fd != nullptr) {
        result = zfile_close(tap->fd);
    }
    // The image is freed even when closing fails; the result only reports the failure.
    delete tap;
    return result;
}

int tap_create(const char *name)
{
    if (name == nullptr || name[0] == '\0') {
        return -1;
    }
    // The four zero bytes after the header are one version 1 pulse of length 0, which fits no
    // pulse class, so no file is found on the new tape.
    uint8_t image[TAP_HDR_SIZE + 4] = {};
    std::memcpy(image, magic_texts[0], TAP_HDR_MAGIC_LEN);
    image[TAP_HDR_VERSION] = 1;
    util_u32_to_le_buf(image + TAP_HDR_LEN, 4);

    char *temp_name = nullptr;
    // The image is written under a temporary name and renamed at the end, so a failed write leaves
    // an existing file of that name as it was.
    FILE *fd = hostfs_open_temp_beside(name, &temp_name);
    if (fd == nullptr) {
        return -1;
    }
    bool ok = std::fwrite(image, sizeof image, 1, fd) == 1;
    // fclose stands first so that it runs even after a failed write; it can also report an error
    // in flushing the buffered bytes.
    ok = std::fclose(fd) == 0 && ok;
    ok = ok && hostfs_rename(temp_name, name) == 0;
    if (!ok) {
        hostfs_remove(temp_name);
    }
    lib_free(temp_name);
    return ok ? 0 : -1;
}

void tap_get_header(const tap_t *tap, uint8_t *name)
{
    std::memcpy(name, tap->name, TAP_HDR_MAGIC_LEN);
}

const tape_file_record_t *tap_current_file_record(const tap_t *tap)
{
    return &tap->tap_file_record;
}

// ---- Pulses and positions ------------------------------------------------------------------

int tap_read_pulse(tap_t *tap, unsigned int *value)
{
    unsigned int v = 0;
    if (!read_pulse_part(tap, &v)) {
        return TAP_END;
    }
    // Version 2 stores a pulse in two parts: 24 and 24 make 48, a short pulse. A first part
    // without its second counts as the end of the file.
    if (tap->version == 2) {
        unsigned int second = 0;
        if (!read_pulse_part(tap, &second)) {
            return TAP_END;
        }
        v += second;
    }
    *value = v;
    return 0;
}

long tap_tell(const tap_t *tap)
{
    return std::ftell(tap->fd);
}

void tap_seek(tap_t *tap, long offset)
{
    // fseek also clears the end-of-file state, so reading can go on after a TAP_END.
    std::fseek(tap->fd, offset, SEEK_SET);
}

// ---- Files ---------------------------------------------------------------------------------

int tap_rewind(tap_t *tap)
{
    forget_data(tap);
    // With no current file, tap_seek_next has nothing to skip and numbers the next file it finds
    // 0.
    tap->current_file_number = -1;
    tap->current_file_data_pos = 0;
    tap_seek(tap, TAP_HDR_SIZE);
    return 0;
}

int tap_seek_next(tap_t *tap, unsigned int allow_rewind)
{
    // If the search then fails without a rewind, the old file stays current and tap_read decodes
    // it anew. If it fails after the rewind, no file is current.
    forget_data(tap);
    if (tap->current_file_number >= 0) {
        skip_current_file(tap);
    }
    if (tap_search_next_header(tap) < 0) {
        if (!allow_rewind) {
            return -1;
        }
        tap_rewind(tap);
        if (tap_search_next_header(tap) < 0) {
            return -1;
        }
    }
    tap->current_file_number++;
    return 0;
}

int tap_seek_to_file(tap_t *tap, unsigned int file_number)
{
    // File positions are known only by searching, so the count starts at the beginning of the tape
    // even for a file further on. On failure the last file found stays current.
    tap_rewind(tap);
    while (tap->current_file_number < static_cast<int>(file_number)) {
        if (tap_seek_next(tap, 0) < 0) {
            return -1;
        }
    }
    return 0;
}

int tap_read(tap_t *tap, uint8_t *buf, size_t size)
{
    if (tap->data_state == tap_t::DATA_FAILED) {
        return -1;  // until the next seek or rewind
    }
    if (tap->data_state == tap_t::DATA_NONE) {
        if (tap->current_file_number < 0 && tap_seek_next(tap, 0) < 0) {
            return -1;
        }
        const long where = tap->current_file_data_pos;
        // Other calls may have moved the file position, and decoding must begin at the leader of
        // the file's header.
        tap_seek(tap, where);
        const bool ok = decode_current_file(tap);
        tap_seek(tap, where);
        if (!ok) {
            // A failed turbo block can leave part of its bytes behind. This sets DATA_NONE, so
            // DATA_FAILED must be set after it.
            forget_data(tap);
            tap->data_state = tap_t::DATA_FAILED;
            return -1;
        }
        tap->data_state = tap_t::DATA_DECODED;
        tap->current_file_seek_position = 0;
    }
    // The position never passes the size, so this cannot wrap. With 300 bytes, reads of 256 return
    // 256, 44 and then 0.
    const size_t left = tap->current_file_data.size() - tap->current_file_seek_position;
    const size_t n = std::min(size, left);
    if (n > 0) {
        std::memcpy(buf, tap->current_file_data.data() + tap->current_file_seek_position, n);
        tap->current_file_seek_position += n;
    }
    return static_cast<int>(std::min<size_t>(n, 0x7fffffff));
}
