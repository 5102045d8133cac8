// A thin layer over the host's file-system calls, so that the rest of the system never
// calls the runtime's directory and error-number functions itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct sys_dir_t;

// Kinds for hostfs_errno_is.
#define HOSTFS_ERRNO_PERM 0
#define HOSTFS_ERRNO_EXIST 1
#define HOSTFS_ERRNO_ACCES 2
#define HOSTFS_ERRNO_NOENT 3
#define HOSTFS_ERRNO_RANGE 4

int hostfs_access(const char *path, int mode);           // mode: 4 read, 2 write, 1 exec, 0 exists
int hostfs_chdir(const char *path);
int hostfs_errno_is(int kind);
char *hostfs_getcwd(char *buf, size_t size);
int hostfs_isatty(int fd);
int hostfs_max_path_length(void);
int hostfs_mkdir(const char *path);
int hostfs_remove(const char *path);
int hostfs_rename(const char *oldpath, const char *newpath);
int hostfs_stat(const char *path, uint32_t *len, unsigned int *isdir);
char *hostfs_current_dir(void);                          // new string, NULL on error

// Replacing a file whole, so that a failed write leaves the old one as it was: a new file
// beside `name` that no one else has ("name.N.tmp", for writing), its name in *temp_name
// for lib_free; NULL (and *temp_name NULL) when none can be made.
FILE *hostfs_open_temp_beside(const char *name, char **temp_name);
// Writes `size` bytes to `name` through such a file, which then takes its place. 0; -1 when
// no file can be made, -2 when the write fails (the temporary file is gone again).
int hostfs_write_replacing(const char *name, const void *data, size_t size);

// Directory listings.
struct hostfs_dir_s {
    sys_dir_t *dir;
};
typedef struct hostfs_dir_s hostfs_dir_t;
hostfs_dir_t *hostfs_opendir(const char *path);
const char *hostfs_readdir(hostfs_dir_t *d);             // owned by the listing; NULL at the end
void hostfs_closedir(hostfs_dir_t *d);
