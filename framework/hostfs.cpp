// Host file-system calls behind one small interface.

#include "framework/hostfs.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/lib.h"
#include "platform/system/sys.h"

int hostfs_access(const char *path, int mode)
{
    return access(path, mode & 7);
}

int hostfs_chdir(const char *path)
{
    return chdir(path);
}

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
    if (stat(path, &st) < 0) {
        return -1;
    }
    *len = static_cast<uint32_t>(st.st_size);
    *isdir = S_ISDIR(st.st_mode) ? 1 : 0;
    return 0;
}

char *hostfs_current_dir(void)
{
    static size_t len = 128;
    char *buf = static_cast<char *>(lib_malloc(len));
    while (getcwd(buf, len) == nullptr) {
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
