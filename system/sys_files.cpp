// Temporary files, running external tools and directory listings.
#include "system/sys.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "system/platform_log.h"
#include "system/sys_string.h"

// The folder for temporary files: "temp", else "tmp", else TMPDIR, else /tmp.
static std::string temp_dir(void)
{
    // The order is the precedence. A variable set to an empty string counts as unset, so the
    // search goes on to the next name.
    static const char *const names[] = {"temp", "tmp", "TMPDIR"};
    for (const char *name : names) {
        const char *v = std::getenv(name);
        if (v != nullptr && v[0] != '\0') {
            std::string dir = v;
            // Trailing slashes go, so "/var/tmp//" becomes "/var/tmp", but the size test keeps a
            // lone "/" intact.
            while (dir.size() > 1 && dir.back() == '/') {
                dir.pop_back();
            }
            return dir;
        }
    }
    return "/tmp";
}

// Creates a new, empty temporary file; its descriptor (read and write) or -1.
static int create_temp_file(std::string &name)
{
    std::string dir = temp_dir();
    // The root folder is dropped here because the slash that follows already stands for it;
    // otherwise the name would begin with "//".
    std::string tmpl = (dir == "/" ? std::string() : dir) + "/sorrelXXXXXX";
    // mkstemp replaces the six X characters inside tmpl and opens the file exclusively, so name
    // and file come into being in one step.
    int fd = mkstemp(tmpl.data());
    if (fd < 0) {
        return -1;
    }
    name = tmpl;
    return fd;
}

char *sys_tmpnam(void)
{
    std::string name;
    int fd = create_temp_file(name);
    if (fd < 0) {
        return nullptr;
    }
    // Only the descriptor goes. The empty file stays on disk and keeps its name taken until the
    // caller removes it.
    close(fd);
    return sys_new_string(name);
}

FILE *sys_open_temp_file(char **filename, const char *mode)
{
    std::string name;
    int fd = create_temp_file(name);
    if (fd < 0) {
        return nullptr;
    }
    // The stream takes over the descriptor, so fclose on it closes both. When fdopen fails nothing
    // owns the descriptor, hence the close and unlink below.
    FILE *f = fdopen(fd, mode != nullptr ? mode : "w+");
    if (f == nullptr) {
        close(fd);
        unlink(name.c_str());
        return nullptr;
    }
    if (filename != nullptr) {
        *filename = sys_new_string(name);
    }
    return f;
}

static int open_redirection(const char *name)
{
    // An existing file is emptied and keeps its permissions; 0600 applies only to a new one.
    // Close-on-exec keeps this descriptor out of the tool, which gets just the dup2 copy, where
    // the flag is cleared.
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::string msg = std::string("open(\"") + name + "\") failed: " + std::strerror(errno) + ".";
        platform_log_error(msg.c_str());
    }
    return fd;
}

int sys_spawn(const char *name, char **argv, char **pstdout_redir, const char *stderr_redir)
{
    // A null pstdout_redir leaves standard output alone, a pointer to a name redirects into that
    // file, and a pointer to null gets a temporary file whose name is handed back for the caller
    // to free.
    if (pstdout_redir != nullptr && *pstdout_redir == nullptr) {
        *pstdout_redir = sys_tmpnam();
        if (*pstdout_redir == nullptr) {
            platform_log_error("Cannot create a temporary file.");
            return -1;
        }
    }
    if (name == nullptr || argv == nullptr) {
        return -1;
    }

    int out_fd = -1;
    int err_fd = -1;
    if (pstdout_redir != nullptr) {
        out_fd = open_redirection(*pstdout_redir);
        if (out_fd < 0) {
            return -1;
        }
    }
    if (stderr_redir != nullptr) {
        err_fd = open_redirection(stderr_redir);
        if (err_fd < 0) {
            if (out_fd >= 0) {
                close(out_fd);
            }
            return -1;
        }
    }

    // The child reports a failed exec through this pipe; it closes unread on success.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        if (out_fd >= 0) {
            close(out_fd);
        }
        if (err_fd >= 0) {
            close(err_fd);
        }
        return -1;
    }

    // Text still buffered here must come out before anything the tool writes to the same streams.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        // Ignored signals stay ignored across exec, so the tool would otherwise inherit that state
        // from this process.
        signal(SIGPIPE, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        int ok = 1;
        if (out_fd >= 0 && dup2(out_fd, STDOUT_FILENO) < 0) {
            ok = 0;
        }
        if (ok && err_fd >= 0 && dup2(err_fd, STDERR_FILENO) < 0) {
            ok = 0;
        }
        if (ok) {
            execvp(name, argv);
        }
        int e = errno;
        ssize_t w = write(report[1], &e, sizeof e);
        (void)w;
        // Unlike exit, this skips the exit handlers and the stdio buffers copied from the parent,
        // which belong to the parent alone.
        _exit(127);
    }

    // The parent's write end has to close before the read below; while it is open, the read would
    // never see end of file after a successful exec.
    close(report[1]);
    if (out_fd >= 0) {
        close(out_fd);
    }
    if (err_fd >= 0) {
        close(err_fd);
    }
    if (pid < 0) {
        close(report[0]);
        return -1;
    }

    int child_errno = 0;
    ssize_t got;
    do {
        got = read(report[0], &child_errno, sizeof child_errno);
    } while (got < 0 && errno == EINTR);
    close(report[0]);

    int status = 0;
    pid_t r;
    do {
        r = waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    // The child is reaped even when it reported an error. Bytes in the pipe mean the tool never
    // started, which gives -1, while a tool that itself exits with 127 yields 127.
    if (r < 0 || got > 0) {
        return -1;
    }
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return -1;
}

// Directory listings. The names are read at the open and handed out in byte order, so that
// a listing, and a search that takes the first match, do not depend on the file system's
// own order.

struct sys_dir_t {
    // Sorted once at the open; next is the index of the name to hand out and only grows.
    std::vector<std::string> names;
    size_t next;
};

// One record serves all listings, so each sys_dir_read overwrites the result of the one before,
// even from another listing.
static sys_dirent_t dirent_record;

sys_dir_t *sys_dir_open(const char *path)
{
    if (path == nullptr) {
        return nullptr;
    }
    DIR *d = opendir(path[0] != '\0' ? path : ".");
    if (d == nullptr) {
        return nullptr;
    }
    auto *dir = new sys_dir_t{{}, 0};
    while (struct dirent *e = readdir(d)) {
        // Nothing is filtered, so "." and ".." are listed too where the file system reports them.
        dir->names.emplace_back(e->d_name);
    }
    closedir(d);
    std::sort(dir->names.begin(), dir->names.end());
    return dir;
}

sys_dirent_t *sys_dir_read(sys_dir_t *dir)
{
    if (dir == nullptr || dir->next >= dir->names.size()) {
        return nullptr;
    }
    const std::string &name = dir->names[dir->next++];
    // The pointer leads into the listing's own string, so it stays valid until sys_dir_close; a
    // caller that needs it longer has to copy it.
    dirent_record.name = name.c_str();
    dirent_record.length = static_cast<int>(name.size());
    return &dirent_record;
}

void sys_dir_close(sys_dir_t *dir)
{
    delete dir;
}
