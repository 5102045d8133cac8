// The host-file layer's entry points: each tries the P00 format first, then the plain one,
// as the caller's formats allow.
#include "media/fileio/fileio.h"

#include <string>

#include "framework/lib.h"
#include "framework/util.h"

// Hands each host-file operation to the P00 functions first and to the plain ones after, for the
// formats in the caller's bit set. Opening gives a record that owns its name and its raw file;
// reads, writes and error checks go straight to that raw file, and closing releases the whole
// record. A P00 attempt that fails passes the call on to the plain format if the caller allows it.
fileio_info_t *fileio_open(const char *file_name, const char *path, unsigned int format, unsigned int command,
                           unsigned int type)
{
    if (file_name == nullptr) {
        return nullptr;
    }
    std::string name = file_name;
    std::string directory = path != nullptr ? path : "";
    bool has_directory = path != nullptr;
    // With no path, a host name may carry its own directory. It is split so that the open
    // functions get the bare name and the directory apart, as they do when the caller passes a
    // path.
    if ((command & FILEIO_COMMAND_FSNAME) && path == nullptr) {
        char *dir = nullptr;
        char *base = nullptr;
        util_fname_split(file_name, &dir, &base);
        name = base;
        has_directory = dir != nullptr;
        directory = dir != nullptr ? dir : "";
        lib_free(dir);
        lib_free(base);
    }
    // A missing directory reaches the open functions as NULL, not as an empty string.
    const char *dir = has_directory ? directory.c_str() : nullptr;
    if (format & FILEIO_FORMAT_P00) {
        fileio_info_t *info = p00_open(name.c_str(), dir, command, type);
        if (info != nullptr) {
            return info;
        }
    }
    if (format & FILEIO_FORMAT_RAW) {
        return cbmfile_open(name.c_str(), dir, command, type);
    }
    return nullptr;
}

int fileio_close(fileio_info_t *info)
{
    if (info == nullptr) {
        return 0;
    }
    // The record goes last, since the raw file and the name are reached through it.
    rawfile_close(info->rawfile);
    lib_free(info->name);
    lib_free(info);
    return 0;
}

static bool has_stream(const fileio_info_t *info)
{
    return info != nullptr && (info->format == FILEIO_FORMAT_RAW || info->format == FILEIO_FORMAT_P00);
}

unsigned int fileio_read(fileio_info_t *info, uint8_t *buf, unsigned int len)
{
    return has_stream(info) ? static_cast<unsigned int>(rawfile_read(info->rawfile, buf, len)) : 0;
}

unsigned int fileio_write(fileio_info_t *info, const uint8_t *buf, unsigned int len)
{
    return has_stream(info) ? static_cast<unsigned int>(rawfile_write(info->rawfile, buf, len)) : 0;
}

int fileio_ferror(fileio_info_t *info)
{
    return has_stream(info) ? rawfile_ferror(info->rawfile) : 0;
}

unsigned int fileio_rename(const char *src_name, const char *dest_name, const char *path, unsigned int format)
{
    if (format & FILEIO_FORMAT_P00) {
        const unsigned int result = p00_rename(src_name, dest_name, path);
        // Only FILEIO_FILE_FAILED, which includes a name not found, goes on to the plain format; a
        // taken name or missing permission ends the call here.
        if (result != FILEIO_FILE_FAILED) {
            return result;
        }
    }
    if (format & FILEIO_FORMAT_RAW) {
        const unsigned int result = cbmfile_rename(src_name, dest_name, path);
        if (result != FILEIO_FILE_FAILED) {
            return result;
        }
    }
    return FILEIO_FILE_FAILED;
}

unsigned int fileio_scratch(const char *file_name, const char *path, unsigned int format)
{
    if (format & FILEIO_FORMAT_P00) {
        const unsigned int result = p00_scratch(file_name, path);
        if (result != FILEIO_FILE_FAILED) {
            return result;
        }
    }
    if (format & FILEIO_FORMAT_RAW) {
        return cbmfile_scratch(file_name, path);
    }
    return FILEIO_FILE_FAILED;
}
