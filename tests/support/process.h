// Programs and child processes for tests. A program is started from an argument vector,
// never through a shell, and every wait has a deadline: a child still running then is
// killed, so a test fails instead of hanging.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

// The program's path: a name with a '/' as it is, else its first executable on PATH; ""
// when there is none.
std::string find_program(const std::string &name);

// Starts args[0] with args. env changes the child's environment: "NAME=value" sets a
// variable, "NAME" alone removes it. Standard input is input_file, or /dev/null when it is
// empty; standard output and error go to output_file (truncated), or stay this process's
// when it is empty. -1 when the program cannot be started.
pid_t spawn_program(const std::vector<std::string> &args, const std::vector<std::string> &env = {},
                    const std::string &output_file = "", const std::string &input_file = "");

// The child's exit status, 128 + the signal that ended it, or -1 when it is still running
// after timeout_ms; it is killed then.
int wait_program(pid_t pid, int timeout_ms);

// Owns a started child: one still running when the guard goes (a test that returned early)
// is killed and reaped.
struct child_guard {
    pid_t pid;
    explicit child_guard(pid_t p) : pid(p) {}
    ~child_guard();
    child_guard(const child_guard &) = delete;
    child_guard &operator=(const child_guard &) = delete;
    // wait_program for the child; the guard has nothing left to do afterwards.
    int wait(int timeout_ms);
};

struct program_result {
    int status = -1;     // as wait_program gives it; 127 when the program is not there
    std::string output;  // standard output and error together
};

// Runs the program to its end and keeps what it printed.
program_result run_program(const std::vector<std::string> &args, int timeout_ms = 60000,
                           const std::vector<std::string> &env = {});

// Asks done() every step_ms until it says yes or timeout_ms have passed; its last answer.
bool poll_until(const std::function<bool(void)> &done, int timeout_ms, int step_ms = 20);

// A function of this program in a forked child: it writes its report to the stream it is
// given, and the child ends with status 0 when it returns.
struct forked_child {
    pid_t pid = -1;
    int report = -1;  // the reading end of the report
};
forked_child fork_child(const std::function<void(FILE *report)> &body);

struct child_report {
    int status = -1;   // as wait_program gives it
    std::string text;  // the report, up to where the child ended or was killed
};

// Reads the child's report to its end and waits for the child, all within timeout_ms.
child_report finish_child(forked_child &child, int timeout_ms);
