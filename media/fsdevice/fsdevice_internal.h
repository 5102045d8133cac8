// What the file-system device's files share: the state of each unit and its channels, the
// unit's folders, and the error channel.
//
// Every name and path an emulated program gives is taken inside the unit's folder (its
// FSDevice%iDir setting): the unit has a current folder below it that CD moves, and a name or
// path that is absolute, holds a '\', or climbs above the unit's folder is refused with 33.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/fileio/fileio.h"

struct vdrive_s;
struct tape_image_s;
struct hostfs_dir_s;

#define FSDEVICE_UNITS 4

// Channel modes.
#define FSDEVICE_MODE_WRITE 0
#define FSDEVICE_MODE_READ 1
#define FSDEVICE_MODE_APPEND 2
#define FSDEVICE_MODE_LISTING 3

// The command buffer takes 257 bytes; the next one makes the command too long.
#define FSDEVICE_COMMAND_MAX 257

struct fsdevice_channel_t {
    bool open;
    unsigned int mode;                // FSDEVICE_MODE_*
    fileio_info_t *info;              // the host file, or NULL
    struct tape_image_s *tape;        // a tape image read as its first file, or NULL
    std::vector<uint8_t> listing;     // the listing as a BASIC program
    std::vector<uint8_t> pending;     // bytes that come before the file's (a tape file's address)
    size_t position;                  // in the listing, or in pending
    uint8_t ahead;                    // the next byte of the file, read one ahead
    bool ahead_valid;
};

struct fsdevice_unit_t {
    std::string error_text;
    size_t error_position;
    unsigned int last_error;
    std::vector<uint8_t> command;
    bool command_too_long;
    std::vector<std::string> folder;  // the current folder, below the unit's folder
    fsdevice_channel_t channels[16];
};

// ---- fsdevice.cpp ---------------------------------------------------------------------------
fsdevice_unit_t *fsdevice_unit(unsigned int unit);  // units 8-11, else NULL
fsdevice_unit_t *fsdevice_unit_of(struct vdrive_s *vdrive);
void fsdevice_set_error(struct vdrive_s *vdrive, unsigned int code);
int fsdevice_get_error_byte(struct vdrive_s *vdrive, uint8_t *data);
// The unit's settings.
int fsdevice_convert_p00(unsigned int unit);
int fsdevice_save_p00(unsigned int unit);
int fsdevice_hide_cbm_files(unsigned int unit);
// The formats a read looks for: P00 with ConvertP00, plain unless HideCBMFiles.
unsigned int fsdevice_read_formats(unsigned int unit);
// The unit's folder as set ("." for the empty setting).
std::string fsdevice_root(unsigned int unit);
// The host path of a folder given as its parts below the unit's folder.
std::string fsdevice_host_path(unsigned int unit, const std::vector<std::string> &folder);
// The host path of the unit's current folder.
std::string fsdevice_current_path(unsigned int unit);
// A file name that names a file in the current folder: not empty, not "." or "..", without
// '/', '\' and NUL.
bool fsdevice_name_is_safe(const std::string &ascii);
// A path (parts split at '/') taken from the current folder; "." parts stay, ".." goes up.
// False for an absolute path, a '\' or NUL, or a path that climbs above the unit's folder.
bool fsdevice_resolve(const fsdevice_unit_t *u, const std::string &ascii, std::vector<std::string> *folder);
// Closes every channel of the unit (writing files back).
void fsdevice_close_all(unsigned int unit);

// ---- fsdevice_file.cpp: the bus handlers ----------------------------------------------------
int fsdevice_open(struct vdrive_s *vdrive, const uint8_t *name, unsigned int length, unsigned int secondary,
                  void *parsed);
int fsdevice_close(struct vdrive_s *vdrive, unsigned int secondary);
int fsdevice_read(struct vdrive_s *vdrive, uint8_t *data, unsigned int secondary);
int fsdevice_write(struct vdrive_s *vdrive, uint8_t data, unsigned int secondary);
// Closes what the channel holds; false when it held nothing.
bool fsdevice_close_channel(fsdevice_channel_t *channel);

// ---- fsdevice_dir.cpp: the listing -------------------------------------------------------------
// The listing of the host folder as a BASIC program, of the CBM names that match the
// pattern (PETSCII; empty: every name). shown_name is the folder's name in the header.
std::vector<uint8_t> fsdevice_listing(unsigned int unit, const std::string &host_path, const std::string &shown_name,
                                      const std::string &pattern);
// '?' any character; '*' at the end the rest, elsewhere up to the next occurrence of the
// character after it; name and pattern end together.
bool fsdevice_match(const std::string &pattern, const std::string &name);

// ---- fsdevice_flush.cpp: the commands ---------------------------------------------------------
void fsdevice_flush(struct vdrive_s *vdrive, unsigned int secondary);
