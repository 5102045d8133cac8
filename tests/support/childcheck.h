// Checks for tests that run the machine in a child process of their own: a failed check
// prints its message and ends the child with status 1, which the parent's test reports.
#pragma once

[[noreturn]] void fail(const char *format, ...) __attribute__((format(printf, 1, 2)));

#define CHECK(cond, ...)       \
    do {                       \
        if (!(cond)) {         \
            fail(__VA_ARGS__); \
        }                      \
    } while (0)
