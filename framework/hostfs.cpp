// Host file-system calls behind one small interface.

#include "framework/hostfs.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/lib.h"
#include "system/sys.h"

int hostfs_access(const char *path, int mode)
{
    // The mask keeps the three permission bits, which combine: mode 6 asks for reading and writing
    // at once, and 0 asks just whether the path exists.
    return access(path, mode & 7);
}

int hostfs_chdir(const char *path)
{
    return chdir(path);
}

// Reads errno as it stands now, so ask straight after the failed call, before another library call
// can change it. An unknown kind gives 0.
int hostfs_errno_is(int kind)
{
    switch (kind) {
        case HOSTFS_ERRNO_PERM:
            return errno == EPERM;
        case HOSTFS_ERRNO_EXIST:
            return errno == EEXIST;
        case HOSTFS_ERRNO_ACCES:
            return errno == EACCES;
        case HOSTFS_ERRNO_NOENT:
            return errno == ENOENT;
        case HOSTFS_ERRNO_RANGE:
            return errno == ERANGE;
        default:
            return 0;
    }
}

char *hostfs_getcwd(char *buf, size_t size)
{
    return getcwd(buf, size);
}

int hostfs_isatty(int fd)
{
    return isatty(fd);
}

int hostfs_max_path_length(void)
{
    return 259;
}

int hostfs_mkdir(const char *path)
{
    // The process umask takes its bits away from 0777.
    return mkdir(path, 0777);
}

int hostfs_remove(const char *path)
{
    return std::remove(path);
}

int hostfs_rename(const char *oldpath, const char *newpath)
{
    return std::rename(oldpath, newpath);
}

int hostfs_stat(const char *path, uint32_t *len, unsigned int *isdir)
{
    struct stat st;
    // Symbolic links are followed, and a failure leaves both outputs untouched.
    if (stat(path, &st) < 0) {
        return -1;
    }
    *len = static_cast<uint32_t>(st.st_size);
    *isdir = S_ISDIR(st.st_mode) ? 1 : 0;
    return 0;
}

char *hostfs_current_dir(void)
{
    // Being static, the size that worked is kept for later calls. A path of 300 characters makes
    // the first call try 128, 256 and 512, and the next one starts at 512.
    static size_t len = 128;
    char *buf = static_cast<char *>(lib_malloc(len));
    while (getcwd(buf, len) == nullptr) {
        // Only ERANGE can be cured by a larger buffer; with any other error the loop would never
        // end.
        if (errno != ERANGE) {
            lib_free(buf);
            return nullptr;
        }
        len *= 2;
        buf = static_cast<char *>(lib_realloc(buf, len));
    }
    return buf;
}

hostfs_dir_t *hostfs_opendir(const char *path)
{
    sys_dir_t *dir = sys_dir_open(path);
    if (dir == nullptr) {
        return nullptr;
    }
    // Allocated after the open has succeeded, so a failed open leaves nothing to free.
    auto *d = static_cast<hostfs_dir_t *>(lib_malloc(sizeof(hostfs_dir_t)));
    d->dir = dir;
    return d;
}

const char *hostfs_readdir(hostfs_dir_t *d)
{
    sys_dirent_t *entry = sys_dir_read(d->dir);
    return entry != nullptr ? entry->name : nullptr;
}

void hostfs_closedir(hostfs_dir_t *d)
{
    if (d == nullptr) {
        return;
    }
    sys_dir_close(d->dir);
    lib_free(d);
}

FILE *hostfs_open_temp_beside(const char *name, char **temp_name)
{
    constexpr unsigned int attempts = 100;
    for (unsigned int n = 0; n < attempts; n++) {
        char *candidate = string_format("%s.%u.tmp", name, n);
        // The "x" makes the open fail when the file exists, so another program's temporary file is
        // never truncated.
        FILE *fd = std::fopen(candidate, "wbx");
        if (fd != nullptr) {
            *temp_name = candidate;
            return fd;
        }
        lib_free(candidate);
        // Only a name already taken is worth trying the next number for.
        if (errno != EEXIST) {
            break;
        }
    }
    *temp_name = nullptr;
    return nullptr;
}

int hostfs_write_replacing(const char *name, const void *data, size_t size)
{
    if (name == nullptr || *name == '\0') {
        return -1;
    }
    char *temp_name = nullptr;
    FILE *fd = hostfs_open_temp_beside(name, &temp_name);
    if (fd == nullptr) {
        return -1;
    }
    // With size 0 the data pointer isn't touched, and the result is an empty file.
    const bool written = size == 0 || std::fwrite(data, 1, size, fd) == size;
    // Closing flushes the buffered bytes, so a full disk may show up only here. It runs even after
    // a short write, to release the stream.
    const bool closed = std::fclose(fd) == 0;
    int result = 0;
    // The rename comes last and only after a complete write and close, so until then `name` still
    // holds its old contents.
    if (!written || !closed || std::rename(temp_name, name) != 0) {
        std::remove(temp_name);
        result = -2;
    }
    lib_free(temp_name);
    return result;
}
