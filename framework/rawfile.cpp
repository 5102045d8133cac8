// Raw host files of the file-system device. Names come from emulated programs, so a name
// joined to a directory must stay inside it: separators, "." and ".." are refused. The update
// mode reads and writes a file keeping what it holds; a rename never replaces a file.

#include "framework/rawfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "framework/lib.h"
#include "framework/util.h"

// A plain file name that cannot leave the directory it is joined to.
static bool rawfile_name_is_safe(const char *name)
{
    return name != nullptr && name[0] != '\0' && std::strchr(name, '/') == nullptr
           && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

// The full path of a name, or an empty string when the name is refused.
static std::string rawfile_join(const char *name, const char *path)
{
    if (path == nullptr) {
        return name != nullptr ? std::string(name) : std::string();
    }
    if (!rawfile_name_is_safe(name)) {
        return std::string();
    }
    if (path[0] == '\0') {
        return std::string(name);  // the current directory
    }
    std::string full = path;
    if (full.empty() || full.back() != '/') {
        full += '/';
    }
    return full + name;
}

rawfile_t *rawfile_open(const char *file_name, const char *path, unsigned int command)
{
    static const char *const modes[] = {"rb", "wb", "r+b", "a+b"};
    if (command > 3) {
        return nullptr;
    }
    const std::string full = rawfile_join(file_name, path);
    if (full.empty()) {
        return nullptr;
    }
    FILE *fd = std::fopen(full.c_str(), modes[command]);
    if (fd == nullptr) {
        return nullptr;
    }
    auto *raw = static_cast<rawfile_t *>(lib_malloc(sizeof(rawfile_t)));
    raw->fd = fd;
    util_fname_split(full.c_str(), &raw->path, &raw->name);
    return raw;
}

void rawfile_close(rawfile_t *fd)
{
    if (fd == nullptr) {
        return;
    }
    std::fclose(fd->fd);
    lib_free(fd->name);
    lib_free(fd->path);
    lib_free(fd);
}

size_t rawfile_read(rawfile_t *fd, void *buf, size_t len)
{
    return std::fread(buf, 1, len, fd->fd);
}

size_t rawfile_write(rawfile_t *fd, const void *buf, size_t len)
{
    return std::fwrite(buf, 1, len, fd->fd);
}

int rawfile_seek_set(rawfile_t *fd, long offset)
{
    return std::fseek(fd->fd, offset, SEEK_SET);
}

int rawfile_ferror(rawfile_t *fd)
{
    return std::ferror(fd->fd);
}

unsigned int rawfile_rename(const char *src_name, const char *dst_name, const char *path)
{
    const std::string src = rawfile_join(src_name, path);
    const std::string dst = rawfile_join(dst_name, path);
    if (src.empty() || dst.empty()) {
        return FILEIO_FILE_FAILED;
    }
    int result = renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // A file system without the no-replace rename: look first.
        if (access(dst.c_str(), F_OK) == 0) {
            return FILEIO_FILE_FAILED;
        }
        result = std::rename(src.c_str(), dst.c_str());
    }
    if (result == 0) {
        return FILEIO_FILE_OK;
    }
    return (errno == EPERM || errno == EACCES) ? FILEIO_FILE_PERMISSION : FILEIO_FILE_FAILED;
}

unsigned int rawfile_remove(const char *src_name, const char *path)
{
    const std::string src = rawfile_join(src_name, path);
    if (src.empty()) {
        return FILEIO_FILE_FAILED;
    }
    return std::remove(src.c_str()) == 0 ? FILEIO_FILE_SCRATCHED : FILEIO_FILE_FAILED;
}
