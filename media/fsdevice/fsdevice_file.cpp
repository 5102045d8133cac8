// The file-system device's bus handlers: OPEN of a listing, of a file to read, write or
// append, the byte reads (one byte ahead, so that the last one carries the end-of-file
// status) and writes, and CLOSE. Channel 15 collects commands and reads the error text.
//
// A tape image (T64 or TAP) in the folder reads as its first file, the start address of a
// program first.
//
// A SAVE never replaces a file silently: a name that is taken gives 63, unless it begins
// with '@', which removes the old file first.
#include <algorithm>
#include <cctype>
#include <string>

#include "framework/hostfs.h"
#include "framework/lib.h"
#include "media/cbmdos.h"
#include "media/charset.h"
#include "media/fsdevice/fsdevice.h"
#include "media/fsdevice/fsdevice_internal.h"
#include "media/serial/serial.h"
#include "media/tape/tape.h"
#include "media/vdrive/vdrive.h"

namespace {

// Goes out together with SERIAL_ST_EOF when a listing or a file has nothing left, so the caller's
// byte is set on that path too.
constexpr uint8_t byte_after_end = 199;
constexpr unsigned int most_replaced = 100;  // files of one name a replace removes

void set_error(vdrive_t *vdrive, unsigned int code)
{
    fsdevice_set_error(vdrive, code);
}

// Pairs the two results a failure has: the text code for channel 15 and the status the bus gets,
// so that a handler can do both in one return.
int fail(vdrive_t *vdrive, unsigned int code)
{
    set_error(vdrive, code);
    return SERIAL_ST_ERROR;
}

// The conversion works in place on a copy and keeps the size, so an offset found in the ASCII text
// is valid in the PETSCII text too. open_listing cuts its pattern that way.
std::string ascii_of(const std::string &petscii)
{
    std::string s = petscii;
    charset_convert_string(s.data(), CONVERT_TO_ASCII);
    return s;
}

// The lambda takes an unsigned char because std::tolower is undefined for negative values, which a
// plain char above 0x7f can be.
std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Tests a folder by opening it. The test has to come before fsdevice_listing, which returns a
// header and a last line without any entries when the folder does not open, and so hides the
// failure.
bool folder_opens(const std::string &path)
{
    hostfs_dir_t *dir = hostfs_opendir(path.c_str());
    if (dir == nullptr) {
        return false;
    }
    hostfs_closedir(dir);
    return true;
}

// "$", "$:pattern", "$:folder", "$:folder/pattern": the listing on channel 0.
int open_listing(vdrive_t *vdrive, fsdevice_unit_t *u, fsdevice_channel_t *ch, const std::string &petscii)
{
    const unsigned int unit = vdrive->unit;
    const std::string ascii = ascii_of(petscii);
    const size_t slash = ascii.rfind('/');
    // With "games/a*" the slash is at 5 and the tail "a*" starts at 6: the folder is "games" and
    // the pattern "a*". With "games/a" the tail has no wildcard, so the whole text names a folder
    // and the pattern stays empty.
    const size_t tail_start = slash == std::string::npos ? 0 : slash + 1;
    const std::string tail = ascii.substr(tail_start);
    std::string folder_name = ascii;
    std::string pattern;
    if (cbmdos_has_wildcard(reinterpret_cast<const uint8_t *>(tail.data()), static_cast<unsigned int>(tail.size()))) {
        // Cut from the PETSCII text, because fsdevice_match compares it byte by byte with entry
        // names that are in PETSCII.
        pattern = petscii.substr(tail_start);
        folder_name = slash == std::string::npos ? std::string() : ascii.substr(0, slash);
    }
    // A copy of the current folder, which is what a bare "$" lists. Another folder is resolved
    // into the copy, so a listing does not act as a CD.
    std::vector<std::string> folder = u->folder;
    if (!folder_name.empty() && !fsdevice_resolve(u, folder_name, &folder)) {
        return fail(vdrive, CBMDOS_IPE_BAD_NAME);
    }
    std::string path = fsdevice_host_path(unit, folder);
    if (!folder_opens(path)) {
        // The name as typed goes first, then its lower-case form, for hosts that tell the cases
        // apart. Without a folder name there is no second spelling to try.
        if (folder_name.empty() || !fsdevice_resolve(u, lower(folder_name), &folder)) {
            return fail(vdrive, CBMDOS_IPE_NOT_FOUND);
        }
        path = fsdevice_host_path(unit, folder);
        if (!folder_opens(path)) {
            return fail(vdrive, CBMDOS_IPE_NOT_FOUND);
        }
    }
    ch->listing = fsdevice_listing(unit, path, path, pattern);
    // The listing is complete at this point and reads just walk through it, so later changes in
    // the folder show up at the next OPEN.
    ch->position = 0;
    ch->mode = FSDEVICE_MODE_LISTING;
    ch->open = true;
    return 0;
}

// Reads the next byte of a file being read, ahead of its delivery.
void read_ahead(fsdevice_channel_t *ch)
{
    // At the end of the data ahead holds 0, which is also a legal file byte. ahead_valid is what
    // tells the two apart.
    uint8_t byte = 0;
    if (ch->tape != nullptr) {
        ch->ahead_valid = tape_image_read(ch->tape, &byte, 1) == 1;
    } else {
        ch->ahead_valid = fileio_read(ch->info, &byte, 1) == 1;
    }
    ch->ahead = byte;
}

// The host file of the name as a tape image, at its first file; false when it is none.
bool open_tape(fsdevice_channel_t *ch, const std::string &path, const std::string &ascii)
{
    auto *tape = static_cast<tape_image_t *>(lib_calloc(1, sizeof(tape_image_t)));
    // The separator is added when the folder path does not end in one: "/d" and "a.t64" give
    // "/d/a.t64", and so does "/d/".
    const std::string full = path.empty() || path.back() == '/' ? path + ascii : path + "/" + ascii;
    tape->name = lib_strdup(full.c_str());
    tape->read_only = 1;
    // Until this succeeds the structure and its name are released by hand; afterwards
    // tape_image_free does it.
    if (tape_image_open(tape) < 0) {
        lib_free(tape->name);
        lib_free(tape);
        return false;
    }
    // The record is asked for after a successful seek to file 0. An image without a first file
    // counts as no tape here, and open_file goes on to the plain file.
    const tape_file_record_t *record =
        tape_image_seek_to_file(tape, 0) == 0 ? tape_image_current_file_record(tape) : nullptr;
    if (record == nullptr) {
        tape_image_free(tape);
        return false;
    }
    ch->pending.clear();
    // A program's start address is in the record, not in the data, but LOAD expects it as the
    // first two bytes, low byte first: 0x0801 is queued as 0x01, 0x08. Other types deliver their
    // data alone.
    if (record->type == 1 || record->type == TAPE_CBM_HEADER_PRG) {
        ch->pending.push_back(static_cast<uint8_t>(record->start_addr & 0xff));
        ch->pending.push_back(static_cast<uint8_t>(record->start_addr >> 8));
    }
    ch->tape = tape;
    ch->position = 0;
    ch->mode = FSDEVICE_MODE_READ;
    ch->open = true;
    // Comes after ch->tape is set, because read_ahead picks its source by that pointer.
    read_ahead(ch);
    return true;
}

int open_write(vdrive_t *vdrive, fsdevice_channel_t *ch, const std::string &petscii, const std::string &path,
               unsigned int type, bool replace)
{
    const unsigned int unit = vdrive->unit;
    const unsigned int formats = fsdevice_read_formats(unit);
    // Each round looks for a file of that name and, for a replace, scratches it and looks again,
    // since the name can match more than one host file. The loop ends once nothing is found; the
    // limit keeps it finite.
    for (unsigned int n = 0; n < most_replaced; n++) {
        fileio_info_t *old = fileio_open(petscii.c_str(), path.c_str(), formats, FILEIO_COMMAND_READ, type);
        if (old == nullptr) {
            break;
        }
        // The file was opened just to see whether it exists. It is closed before the scratch
        // because some hosts refuse to remove an open file.
        fileio_close(old);
        if (!replace) {
            return fail(vdrive, CBMDOS_IPE_FILE_EXISTS);
        }
        if (fileio_scratch(petscii.c_str(), path.c_str(), formats) != FILEIO_FILE_SCRATCHED) {
            return fail(vdrive, CBMDOS_IPE_FILE_EXISTS);
        }
    }
    // Lookups accept every format the unit reads, but a new file gets exactly one: P00 or raw, by
    // the unit's setting.
    const unsigned int format = fsdevice_save_p00(unit) ? FILEIO_FORMAT_P00 : FILEIO_FORMAT_RAW;
    ch->info = fileio_open(petscii.c_str(), path.c_str(), format, FILEIO_COMMAND_WRITE, type);
    if (ch->info == nullptr) {
        return fail(vdrive, CBMDOS_IPE_FILE_EXISTS);
    }
    ch->mode = FSDEVICE_MODE_WRITE;
    ch->open = true;
    return 0;
}

int open_file(vdrive_t *vdrive, fsdevice_unit_t *u, fsdevice_channel_t *ch, const uint8_t *name,
              const cbmdos_cmd_parse_t *cmd)
{
    const unsigned int unit = vdrive->unit;
    std::string petscii(cmd->parsecmd, cmd->parselength);
    const bool replace = name[0] == '@';
    if (replace && !petscii.empty() && petscii[0] == '@') {
        petscii.erase(0, 1);  // "@NAME" without a drive part
    }
    const std::string ascii = ascii_of(petscii);
    const bool wildcard = cbmdos_has_wildcard(reinterpret_cast<const uint8_t *>(petscii.data()),
                                              static_cast<unsigned int>(petscii.size())) != 0;
    // A pattern can select a file to read but cannot name one to create or extend.
    if (wildcard && cmd->readmode != CBMDOS_FAM_READ) {
        return fail(vdrive, CBMDOS_IPE_BAD_NAME);
    }
    if (!fsdevice_name_is_safe(ascii)) {
        return fail(vdrive, CBMDOS_IPE_BAD_NAME);
    }
    const std::string path = fsdevice_host_path(unit, u->folder);
    switch (cmd->readmode) {
        case CBMDOS_FAM_WRITE:
            return open_write(vdrive, ch, petscii, path, cmd->filetype, replace);
        case CBMDOS_FAM_APPEND:
            ch->info = fileio_open(petscii.c_str(), path.c_str(), fsdevice_read_formats(unit), FILEIO_COMMAND_APPEND,
                                   cmd->filetype);
            if (ch->info == nullptr) {
                return fail(vdrive, CBMDOS_IPE_NOT_FOUND);
            }
            ch->mode = FSDEVICE_MODE_APPEND;
            ch->open = true;
            return 0;
        default:
            // Tried before the plain file, which would otherwise deliver the raw bytes of the
            // image. A pattern skips it, as open_tape uses the name literally as a host file name.
            if (!wildcard && open_tape(ch, path, ascii)) {
                return 0;
            }
            ch->info = fileio_open(petscii.c_str(), path.c_str(), fsdevice_read_formats(unit), FILEIO_COMMAND_READ,
                                   cmd->filetype);
            if (ch->info == nullptr) {
                return fail(vdrive, CBMDOS_IPE_NOT_FOUND);
            }
            ch->mode = FSDEVICE_MODE_READ;
            ch->open = true;
            // Fetches the first byte now. An empty file leaves ahead_valid false, so its first
            // read returns byte_after_end with the end-of-file status.
            read_ahead(ch);
            return 0;
    }
}

// Serves the queued start address first, then the byte fetched earlier, and fetches the next one
// to learn the status. For a file of A, B: OPEN holds A; the first read gives A with 0 and fetches
// B; the second gives B, finds nothing more and returns SERIAL_ST_EOF.
int read_file(fsdevice_channel_t *ch, uint8_t *data)
{
    if (ch->position < ch->pending.size()) {
        *data = ch->pending[ch->position++];
        // The last address byte carries the end-of-file status itself when the tape file has no
        // data after it.
        return ch->position == ch->pending.size() && !ch->ahead_valid ? SERIAL_ST_EOF : 0;
    }
    if (!ch->ahead_valid) {
        *data = byte_after_end;
        return SERIAL_ST_EOF;
    }
    *data = ch->ahead;
    read_ahead(ch);
    if (ch->ahead_valid) {
        return 0;
    }
    // The byte in *data is still good here; the status tells whether the fetch after it met the
    // end or a host read error.
    return ch->info != nullptr && fileio_ferror(ch->info) ? SERIAL_ST_ERROR : SERIAL_ST_EOF;
}

} // namespace

// Returns the channel to the state fsdevice_open needs, and false when it was not open. The mode
// keeps its old value, so readers and writers have to test open first.
bool fsdevice_close_channel(fsdevice_channel_t *ch)
{
    if (!ch->open) {
        return false;
    }
    fileio_close(ch->info);
    ch->info = nullptr;
    if (ch->tape != nullptr) {
        tape_image_free(ch->tape);
        ch->tape = nullptr;
    }
    ch->listing.clear();
    ch->pending.clear();
    ch->position = 0;
    ch->ahead_valid = false;
    ch->open = false;
    return true;
}

int fsdevice_open(vdrive_t *vdrive, const uint8_t *name, unsigned int length, unsigned int secondary, void *parsed)
{
    (void)parsed;
    fsdevice_unit_t *u = fsdevice_unit_of(vdrive);
    if (u == nullptr) {
        return SERIAL_ST_ERROR;
    }
    // The low four bits are the channel: 0xF2 gives 2.
    const unsigned int channel = secondary & 0x0fu;
    if (channel == 15) {
        int status = 0;
        // An OPEN on channel 15 just collects its name as command text; the command runs in
        // fsdevice_flush. The status is that of the last byte.
        for (unsigned int i = 0; name != nullptr && i < length; i++) {
            status = fsdevice_write(vdrive, name[i], channel);
        }
        return status;
    }
    fsdevice_channel_t *ch = &u->channels[channel];
    // Refused before anything is touched, so the file already open on the channel goes on
    // undisturbed.
    if (ch->open) {
        return fail(vdrive, CBMDOS_IPE_NO_CHANNEL);
    }
    set_error(vdrive, CBMDOS_IPE_OK);  // an OPEN reports its own result

    cbmdos_cmd_parse_t cmd{};
    cmd.cmd = name;
    cmd.cmdlength = name != nullptr ? length : 0;
    cmd.secondary = channel;
    const unsigned int parsed_result = cbmdos_parse_file_name(&cmd);
    if (parsed_result != 0) {
        // The parsed name is owned here and is released on the failing path as well as after the
        // open; the helpers work on string copies of it.
        lib_free(cmd.parsecmd);
        return fail(vdrive, parsed_result);
    }
    int status;
    if (name[0] == '$') {
        status = channel == 0 ? open_listing(vdrive, u, ch, std::string(cmd.parsecmd, cmd.parselength))
                              : fail(vdrive, CBMDOS_IPE_NOT_WRITE);
    } else {
        status = open_file(vdrive, u, ch, name, &cmd);
    }
    lib_free(cmd.parsecmd);
    if (status == 0) {
        set_error(vdrive, CBMDOS_IPE_OK);
    }
    return status;
}

int fsdevice_close(vdrive_t *vdrive, unsigned int secondary)
{
    fsdevice_unit_t *u = fsdevice_unit_of(vdrive);
    if (u == nullptr) {
        return SERIAL_ST_ERROR;
    }
    const unsigned int channel = secondary & 0x0fu;
    // Closing channel 15 drops a command not yet run and clears the error text. Files on the other
    // channels stay open.
    if (channel == 15) {
        u->command.clear();
        u->command_too_long = false;
        set_error(vdrive, CBMDOS_IPE_OK);
        return 0;
    }
    return fsdevice_close_channel(&u->channels[channel]) ? 0 : SERIAL_ST_ERROR;
}

int fsdevice_read(vdrive_t *vdrive, uint8_t *data, unsigned int secondary)
{
    fsdevice_unit_t *u = fsdevice_unit_of(vdrive);
    if (u == nullptr) {
        return SERIAL_ST_ERROR;
    }
    const unsigned int channel = secondary & 0x0fu;
    if (channel == 15) {
        return fsdevice_get_error_byte(vdrive, data);
    }
    fsdevice_channel_t *ch = &u->channels[channel];
    if (!ch->open) {
        return fail(vdrive, CBMDOS_IPE_NOT_OPEN);
    }
    switch (ch->mode) {
        case FSDEVICE_MODE_LISTING:
            if (ch->position >= ch->listing.size()) {
                *data = byte_after_end;
                return SERIAL_ST_EOF;
            }
            *data = ch->listing[ch->position++];
            // The last byte itself carries the end-of-file status, as it does for files.
            return ch->position == ch->listing.size() ? SERIAL_ST_EOF : 0;
        case FSDEVICE_MODE_READ:
            return read_file(ch, data);
        default:
            return SERIAL_ST_ERROR;
    }
}

int fsdevice_write(vdrive_t *vdrive, uint8_t data, unsigned int secondary)
{
    fsdevice_unit_t *u = fsdevice_unit_of(vdrive);
    if (u == nullptr) {
        return SERIAL_ST_ERROR;
    }
    const unsigned int channel = secondary & 0x0fu;
    if (channel == 15) {
        // A full buffer drops further bytes. The first one dropped sets the flag and the error,
        // and the flag keeps the rest from setting it again; fsdevice_flush then discards the cut
        // command instead of running it.
        if (u->command.size() >= FSDEVICE_COMMAND_MAX) {
            if (!u->command_too_long) {
                u->command_too_long = true;
                // Cleared first so that the new code takes the place of an error still waiting to
                // be read.
                set_error(vdrive, CBMDOS_IPE_OK);
                set_error(vdrive, CBMDOS_IPE_LONG_LINE);
            }
            return SERIAL_ST_ERROR;
        }
        u->command.push_back(data);
        return 0;
    }
    fsdevice_channel_t *ch = &u->channels[channel];
    if (!ch->open) {
        return fail(vdrive, CBMDOS_IPE_NOT_OPEN);
    }
    // Channels opened for reading and listings end here.
    if ((ch->mode != FSDEVICE_MODE_WRITE && ch->mode != FSDEVICE_MODE_APPEND) || ch->info == nullptr) {
        return fail(vdrive, CBMDOS_IPE_NOT_WRITE);
    }
    return fileio_write(ch->info, &data, 1) == 1 ? 0 : SERIAL_ST_ERROR;
}
