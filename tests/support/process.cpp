// Programs and child processes for tests.
#include "support/process.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

using steady = std::chrono::steady_clock;

// Never negative, since poll would take a negative timeout as no limit. Parts of a millisecond are
// dropped, so 0.9 ms left counts as 0.
int ms_left(steady::time_point end)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - steady::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// This process's environment with the changes applied.
std::vector<std::string> child_environment(const std::vector<std::string> &changes)
{
    std::vector<std::string> env;
    for (char **e = environ; *e != nullptr; e++) {
        env.emplace_back(*e);
    }
    for (const std::string &change : changes) {
        // "NAME=value" sets a variable and a bare "NAME" removes it. The "=" in the comparison
        // keeps PATH from also removing PATHS. Each change first erases the name, so the last of
        // several for one name wins.
        const std::string name = change.substr(0, change.find('='));
        std::erase_if(env, [&](const std::string &e) { return e.compare(0, name.size() + 1, name + "=") == 0; });
        if (change.find('=') != std::string::npos) {
            env.push_back(change);
        }
    }
    return env;
}

// The result points into the strings, which must stay alive and unchanged while it is used. execve
// needs the null at the end.
std::vector<char *> pointers(std::vector<std::string> &strings)
{
    std::vector<char *> p;
    for (std::string &s : strings) {
        p.push_back(s.data());
    }
    p.push_back(nullptr);
    return p;
}

// Everything the child needs is made before the fork; after it only system calls run.
pid_t start(const std::vector<std::string> &args, const std::vector<std::string> &env, int out_fd,
            const std::string &input_file)
{
    if (args.empty()) {
        return -1;
    }
    // The search uses this process's PATH, even when env gives the child another.
    std::string path = find_program(args[0]);
    std::vector<std::string> argv_strings = args;
    std::vector<std::string> env_strings = child_environment(env);
    std::vector<char *> argv = pointers(argv_strings);
    std::vector<char *> envp = pointers(env_strings);
    // Closed by the exec in the child; the copies dup2 makes at 0, 1 and 2 do not carry the flag
    // and stay open.
    int null_fd = open(input_file.empty() ? "/dev/null" : input_file.c_str(), O_RDONLY | O_CLOEXEC);
    pid_t pid = fork();
    if (pid == 0) {
        if (null_fd >= 0) {
            dup2(null_fd, 0);
        }
        if (out_fd >= 0) {
            dup2(out_fd, 1);
            dup2(out_fd, 2);
        }
        if (!path.empty()) {
            execve(path.c_str(), argv.data(), envp.data());
        }
        // A program that was not found or would not run still has a pid; the caller sees exit
        // status 127, as from a shell.
        _exit(127);
    }
    if (null_fd >= 0) {
        close(null_fd);
    }
    return pid;
}

// An exit status is returned as it is, a signal as 128 plus its number: SIGKILL, 9, gives 137.
int decode(int status)
{
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

}  // namespace

std::string find_program(const std::string &name)
{
    if (name.empty()) {
        return "";
    }
    if (name.find('/') != std::string::npos) {
        return access(name.c_str(), X_OK) == 0 ? name : "";
    }
    const char *path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t start_at = 0;
    // An empty entry means the current folder. The <= lets the one after a trailing colon count
    // too: in "/bin:" the second entry starts at 5, the length of the string.
    while (start_at <= dirs.size()) {
        size_t end = dirs.find(':', start_at);
        std::string dir = dirs.substr(start_at, end == std::string::npos ? std::string::npos : end - start_at);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        if (end == std::string::npos) {
            break;
        }
        start_at = end + 1;
    }
    return "";
}

pid_t spawn_program(const std::vector<std::string> &args, const std::vector<std::string> &env,
                    const std::string &output_file, const std::string &input_file)
{
    int fd = -1;
    if (!output_file.empty()) {
        // Opened before the fork, so a file that cannot be written gives -1 and no child.
        fd = open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) {
            return -1;
        }
    }
    pid_t pid = start(args, env, fd, input_file);
    if (fd >= 0) {
        close(fd);
    }
    return pid;
}

int wait_program(pid_t pid, int timeout_ms)
{
    // waitpid and kill take pids of 0 and below as groups or as every process, so a failed start
    // must stop here.
    if (pid <= 0) {
        return -1;
    }
    const auto end = steady::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            return decode(status);
        }
        if (r < 0 && errno != EINTR) {
            return -1;
        }
        // Tested after waitpid, so even a timeout of 0 sees a child that has already ended.
        if (steady::now() >= end) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid, SIGKILL);
    // Reaps the killed child so that no zombie is left. A timeout gives -1, not 137.
    waitpid(pid, nullptr, 0);
    return -1;
}

child_guard::~child_guard()
{
    if (pid > 0) {
        wait_program(pid, 0);
    }
}

int child_guard::wait(int timeout_ms)
{
    int status = wait_program(pid, timeout_ms);
    // The wait is over and the pid may be reused, so the destructor must not touch it.
    pid = -1;
    return status;
}

program_result run_program(const std::vector<std::string> &args, int timeout_ms, const std::vector<std::string> &env)
{
    program_result r;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return r;
    }
    const auto end = steady::now() + std::chrono::milliseconds(timeout_ms);
    pid_t pid = start(args, env, fds[1], "");
    // The read below sees the end of the output only when every write end is closed, this
    // process's too.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return r;
    }
    // Read until the output closes or the deadline passes.
    struct pollfd p = {fds[0], POLLIN, 0};
    char buf[4096];
    for (;;) {
        int left = ms_left(end);
        int n = poll(&p, 1, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        ssize_t got = read(fds[0], buf, sizeof buf);
        if (got <= 0) {
            break;
        }
        r.output.append(buf, static_cast<size_t>(got));
    }
    close(fds[0]);
    // One deadline covers reading and waiting: if reading used 800 of 1000 ms, the child has 200
    // left to end.
    r.status = wait_program(pid, ms_left(end));
    return r;
}

bool poll_until(const std::function<bool(void)> &done, int timeout_ms, int step_ms)
{
    const auto end = steady::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // Asked before the clock is looked at, so done() runs at least once.
        if (done()) {
            return true;
        }
        if (steady::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(step_ms));
    }
}

forked_child fork_child(const std::function<void(FILE *report)> &body)
{
    forked_child c;
    int fds[2];
    if (pipe(fds) != 0) {
        return c;
    }
    std::fflush(nullptr);  // nothing buffered is written twice
    c.pid = fork();
    if (c.pid == 0) {
        close(fds[0]);
        FILE *report = fdopen(fds[1], "w");
        if (report == nullptr) {
            _exit(97);
        }
        // Line by line, so finished lines reach the parent even if the body crashes later.
        setvbuf(report, nullptr, _IOLBF, 0);
        body(report);
        std::fflush(nullptr);
        _exit(0);
    }
    close(fds[1]);
    if (c.pid < 0) {
        close(fds[0]);
        return c;
    }
    c.report = fds[0];
    return c;
}

child_report finish_child(forked_child &child, int timeout_ms)
{
    child_report r;
    const auto end = steady::now() + std::chrono::milliseconds(timeout_ms);
    if (child.report >= 0) {
        struct pollfd p = {child.report, POLLIN, 0};
        char buf[4096];
        for (;;) {
            int n = poll(&p, 1, ms_left(end));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            ssize_t got = read(child.report, buf, sizeof buf);
            if (got <= 0) {
                break;
            }
            r.text.append(buf, static_cast<size_t>(got));
        }
        close(child.report);
        // Marks the pipe as closed, so that a second call does not read or close it again.
        child.report = -1;
    }
    r.status = wait_program(child.pid, ms_left(end));
    child.pid = -1;
    return r;
}
