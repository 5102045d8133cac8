// The file-system device: a host folder as a disk drive on unit 8, 9, 10 or 11. This file
// holds the units' settings and options, their state, the error channel and the folders; the
// bus handlers, the listing and the commands have files of their own.
#include "media/fsdevice/fsdevice.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/translate_ids.h"
#include "framework/util.h"
#include "media/attach.h"
#include "media/cbmdos.h"
#include "media/fsdevice/fsdevice_internal.h"
#include "media/serial/serial.h"
#include "media/vdrive/vdrive.h"

namespace {

// Holds the settings, run-time state and error text of the file-system device's units. Settings
// are written through resource setters and read through accessors that check the unit; the state
// sits in one array, reached by unit number or through the vdrive's unit field. Attaching
// registers the bus handlers and leaves a version message for the first read of the error channel.
// An error stays until it is cleared, which reading it to its end also does. Host paths are put
// together from a unit's root and the list of folder names that fsdevice_resolve works out.
constexpr unsigned int first_unit = 8;
// This code makes the error channel deliver the bytes of the vdrive's memory-read reply instead of
// a message.
constexpr unsigned int memory_read_reply = 4;

char *fsdevice_dir[FSDEVICE_UNITS];
int convert_p00[FSDEVICE_UNITS];
int save_p00[FSDEVICE_UNITS];
int hide_cbm_files[FSDEVICE_UNITS];

fsdevice_unit_t units[FSDEVICE_UNITS];

int unit_index(void *param)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(param));
}

// A new folder for the unit: its current folder starts at the top again.
int set_dir(const char *value, void *param)
{
    const int i = unit_index(param);
    util_string_set(&fsdevice_dir[i], value != nullptr ? value : "");
    // The folder names are relative to the old root and need not exist under the new one.
    units[i].folder.clear();
    return 0;
}

int set_convert_p00(int value, void *param)
{
    convert_p00[unit_index(param)] = value;
    return 0;
}

int set_save_p00(int value, void *param)
{
    save_p00[unit_index(param)] = value;
    return 0;
}

// Only P00 files can be shown while P00 files are looked for at all.
int set_hide_cbm_files(int value, void *param)
{
    int i = unit_index(param);
    // Hiding plain files while P00 files are off would leave fsdevice_read_formats with no format
    // to try. The refusal keeps the old value.
    if (value && !convert_p00[i]) {
        return -1;
    }
    hide_cbm_files[i] = value;
    return 0;
}

#define UNIT_PARAM(i) reinterpret_cast<void *>(static_cast<intptr_t>(i))

const resource_string_t resources_string[] = {
    { "FSDevice8Dir", ".", RESOURCE_EVENT_NONE, nullptr, &fsdevice_dir[0], set_dir, UNIT_PARAM(0) },
    { "FSDevice9Dir", ".", RESOURCE_EVENT_NONE, nullptr, &fsdevice_dir[1], set_dir, UNIT_PARAM(1) },
    { "FSDevice10Dir", ".", RESOURCE_EVENT_NONE, nullptr, &fsdevice_dir[2], set_dir, UNIT_PARAM(2) },
    { "FSDevice11Dir", ".", RESOURCE_EVENT_NONE, nullptr, &fsdevice_dir[3], set_dir, UNIT_PARAM(3) },
    RESOURCE_STRING_LIST_END
};

// n is turned into text for the setting's name, so it must be the bare unit number; i is the
// matching index 0-3. save is the default of SaveP00, which is 0 for unit 11 alone.
#define UNIT_RESOURCES(n, i, save)                                                                         \
    { "FSDevice" #n "ConvertP00", 1, RESOURCE_EVENT_NONE, 0, &convert_p00[i], set_convert_p00, UNIT_PARAM(i) }, \
    { "FSDevice" #n "SaveP00", save, RESOURCE_EVENT_NONE, 0, &save_p00[i], set_save_p00, UNIT_PARAM(i) },        \
    { "FSDevice" #n "HideCBMFiles", 0, RESOURCE_EVENT_NONE, 0, &hide_cbm_files[i], set_hide_cbm_files,         \
      UNIT_PARAM(i) }

const resource_int_t resources_int[] = {
    UNIT_RESOURCES(8, 0, 1), UNIT_RESOURCES(9, 1, 1), UNIT_RESOURCES(10, 2, 1), UNIT_RESOURCES(11, 3, 0),
    RESOURCE_INT_LIST_END
};

// extra_param holds the unit number 8-11 here, not the index 0-3 that the resource setters get
// through the same macro.
int cmdline_fsdirectory(const char *value, void *extra_param)
{
    std::string dir = value != nullptr ? value : "";
    dir += '/';
    fsdevice_set_directory(dir.c_str(), static_cast<unsigned int>(reinterpret_cast<intptr_t>(extra_param)));
    return 0;
}

#define UNIT_OPTION(n)                                                                                    \
    { "-fs" #n, CALL_FUNCTION, 1, cmdline_fsdirectory, UNIT_PARAM(n), nullptr, nullptr, IDCLS_P_NAME,       \
      IDCLS_USE_NAME_AS_DIRECTORY_FOR_FILE_SYSTEM_DEVICE_##n }

const cmdline_option_t cmdline_options[] = {
    UNIT_OPTION(8), UNIT_OPTION(9), UNIT_OPTION(10), UNIT_OPTION(11),
    CMDLINE_LIST_END
};

bool unit_valid(unsigned int unit)
{
    return unit >= first_unit && unit < first_unit + FSDEVICE_UNITS;
}

// Clears the error and the command, but neither the current folder nor the channels: fsdevice_init
// clears the folder itself, and fsdevice_attach closes the channels beforehand.
void reset_unit(fsdevice_unit_t *u)
{
    u->error_text.clear();
    u->error_position = 0;
    u->last_error = 0;
    u->command.clear();
    u->command_too_long = false;
}

} // namespace

int fsdevice_resources_init(void)
{
    if (resources_register_string(resources_string) < 0) {
        return -1;
    }
    return resources_register_int(resources_int);
}

void fsdevice_resources_shutdown(void)
{
    for (char *&dir : fsdevice_dir) {
        lib_free(dir);
        dir = nullptr;
    }
}

int fsdevice_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

void fsdevice_set_directory(const char *filename, unsigned int unit)
{
    if (!unit_valid(unit)) {
        log_message(LOG_DEFAULT, "Invalid unit number %d.", static_cast<int>(unit));
        return;
    }
    // Goes through the setting rather than the array, so that set_dir runs and puts the current
    // folder back to the top.
    resources_set_string_sprintf("FSDevice%iDir", filename, static_cast<int>(unit));
}

const char *fsdevice_get_path(unsigned int unit)
{
    if (!unit_valid(unit)) {
        log_message(LOG_DEFAULT, "fsdevice_get_path() called with invalid device %d.", static_cast<int>(unit));
        return nullptr;
    }
    return fsdevice_dir[unit - first_unit];
}

void fsdevice_init(void)
{
    for (fsdevice_unit_t &u : units) {
        reset_unit(&u);
        u.folder.clear();
    }
}

void fsdevice_shutdown(void)
{
    for (unsigned int unit = first_unit; unit < first_unit + FSDEVICE_UNITS; unit++) {
        fsdevice_close_all(unit);
    }
}

int fsdevice_attach(unsigned int unit, const char *name)
{
    if (!unit_valid(unit)) {
        return 1;
    }
    fsdevice_close_all(unit);
    if (serial_device_attach(unit, name, fsdevice_read, fsdevice_write, fsdevice_open, fsdevice_close, fsdevice_flush,
                             nullptr) != 0) {
        return 1;
    }
    vdrive_t *vdrive = file_system_get_vdrive(unit);
    // The order matters: the reset drops an old error that would keep the version message out, and
    // vdrive->unit must be set before fsdevice_error, which finds the unit's state by it. The
    // current folder survives a new attach.
    reset_unit(&units[unit - first_unit]);
    if (vdrive != nullptr) {
        vdrive->image_format = VDRIVE_IMAGE_FORMAT_1541;  // for the memory read
        vdrive->unit = unit;
        fsdevice_error(vdrive, CBMDOS_IPE_DOS_VERSION);
    }
    return 0;
}

void fsdevice_detach(unsigned int unit)
{
    fsdevice_close_all(unit);
}

void fsdevice_error(vdrive_t *vdrive, unsigned int code)
{
    fsdevice_set_error(vdrive, code);
}

int fsdevice_error_get_byte(vdrive_t *vdrive, uint8_t *data)
{
    return fsdevice_get_error_byte(vdrive, data);
}

// ---- Internal ------------------------------------------------------------------------------------

fsdevice_unit_t *fsdevice_unit(unsigned int unit)
{
    return unit_valid(unit) ? &units[unit - first_unit] : nullptr;
}

fsdevice_unit_t *fsdevice_unit_of(vdrive_t *vdrive)
{
    return vdrive != nullptr ? fsdevice_unit(vdrive->unit) : nullptr;
}

void fsdevice_set_error(vdrive_t *vdrive, unsigned int code)
{
    fsdevice_unit_t *u = fsdevice_unit_of(vdrive);
    if (u == nullptr) {
        return;
    }
    // The first error wins until it is cleared: with 62 pending, a following 26 is dropped, while
    // OK is let through and clears it. The version message gives way to any code.
    if (code != CBMDOS_IPE_OK && u->last_error != CBMDOS_IPE_OK && u->last_error != CBMDOS_IPE_DOS_VERSION) {
        return;
    }
    u->last_error = code;
    if (code == memory_read_reply) {
        // The reply is binary and may hold zero bytes, so its length is passed instead of relying
        // on a terminator.
        u->error_text.assign(reinterpret_cast<const char *>(vdrive->mem_read_reply), vdrive->mem_read_length);
    } else {
        const char *text = code == CBMDOS_IPE_DOS_VERSION ? "KELP FS DRIVER V2.0" : cbmdos_errortext(code);
        char line[64];
        std::snprintf(line, sizeof line, "%02u,%s,00,00\r", code, text);
        u->error_text = line;
        if (code != CBMDOS_IPE_OK && code != CBMDOS_IPE_DOS_VERSION) {
            log_message(LOG_DEFAULT, "Fsdevice: ERR = %02u, %s", code, text);
        }
    }
    u->error_position = 0;
}

int fsdevice_get_error_byte(vdrive_t *vdrive, uint8_t *data)
{
    fsdevice_unit_t *u = fsdevice_unit_of(vdrive);
    if (u == nullptr) {
        return SERIAL_ST_ERROR;
    }
    // An empty text, as after a reset or a memory read of no bytes, becomes the OK message, so
    // that there is a byte to take below.
    if (u->error_text.empty()) {
        fsdevice_set_error(vdrive, CBMDOS_IPE_OK);
    }
    *data = static_cast<uint8_t>(u->error_text[u->error_position++]);
    // The last byte goes out together with the end status. OK is set only after the byte has been
    // taken, since that replaces the text and starts it from the beginning for the next read.
    if (u->error_position >= u->error_text.size()) {
        fsdevice_set_error(vdrive, CBMDOS_IPE_OK);
        return SERIAL_ST_EOF;
    }
    return 0;
}

int fsdevice_convert_p00(unsigned int unit)
{
    return unit_valid(unit) ? convert_p00[unit - first_unit] : 0;
}

int fsdevice_save_p00(unsigned int unit)
{
    return unit_valid(unit) ? save_p00[unit - first_unit] : 0;
}

int fsdevice_hide_cbm_files(unsigned int unit)
{
    return unit_valid(unit) ? hide_cbm_files[unit - first_unit] : 0;
}

// An invalid unit reads as 0 for both settings and so gives the plain format alone.
unsigned int fsdevice_read_formats(unsigned int unit)
{
    unsigned int formats = 0;
    if (fsdevice_convert_p00(unit)) {
        formats |= FILEIO_FORMAT_P00;
    }
    if (!fsdevice_hide_cbm_files(unit)) {
        formats |= FILEIO_FORMAT_RAW;
    }
    return formats;
}

std::string fsdevice_root(unsigned int unit)
{
    const char *dir = fsdevice_get_path(unit);
    // An empty setting means the working directory. The result is never empty, which path.back()
    // in fsdevice_host_path relies on.
    return dir != nullptr && dir[0] != 0 ? std::string(dir) : std::string(".");
}

std::string fsdevice_host_path(unsigned int unit, const std::vector<std::string> &folder)
{
    std::string path = fsdevice_root(unit);
    for (const std::string &part : folder) {
        // A root that already ends in a slash, as one set from the command line does, gets no
        // second one: games/ with the folders a and b gives games/a/b.
        if (path.back() != '/') {
            path += '/';
        }
        path += part;
    }
    return path;
}

std::string fsdevice_current_path(unsigned int unit)
{
    const fsdevice_unit_t *u = fsdevice_unit(unit);
    return u != nullptr ? fsdevice_host_path(unit, u->folder) : std::string(".");
}

// The host sees a name only up to its first NUL byte: a name holding one is checked here
// with all its bytes, so it is refused, never cut short behind the check's back.
bool fsdevice_name_is_safe(const std::string &ascii)
{
    return !ascii.empty() && ascii != "." && ascii != ".." && ascii.find('/') == std::string::npos
           && ascii.find('\\') == std::string::npos && ascii.find('\0') == std::string::npos;
}

// Walks the path on a copy of the unit's current folder and writes the result only on success.
// From a/b, ../c gives a/c, while ../../.. fails because the third step finds the list empty. Only
// the names are worked on; whether the folder exists is not checked here.
bool fsdevice_resolve(const fsdevice_unit_t *u, const std::string &ascii, std::vector<std::string> *folder)
{
    if (ascii.empty() || ascii[0] == '/' || ascii.find('\\') != std::string::npos
        || ascii.find('\0') != std::string::npos) {
        return false;
    }
    std::vector<std::string> result = u->folder;
    size_t start = 0;
    // After a trailing slash, start equals the size and substr gives an empty part, which is
    // skipped; the next start lies past the end and stops the loop.
    while (start <= ascii.size()) {
        size_t end = ascii.find('/', start);
        if (end == std::string::npos) {
            end = ascii.size();
        }
        const std::string part = ascii.substr(start, end - start);
        if (part == "..") {
            if (result.empty()) {
                return false;
            }
            result.pop_back();
        } else if (!part.empty() && part != ".") {
            result.push_back(part);
        }
        start = end + 1;
    }
    *folder = result;
    return true;
}

void fsdevice_close_all(unsigned int unit)
{
    fsdevice_unit_t *u = fsdevice_unit(unit);
    // An invalid unit has no channels, so callers such as fsdevice_detach can pass theirs on
    // unchecked.
    if (u == nullptr) {
        return;
    }
    for (fsdevice_channel_t &channel : u->channels) {
        fsdevice_close_channel(&channel);
    }
}
