// An environment variable set (or, for a null value, unset) for the lifetime of the guard,
// then given back the value it had.
#pragma once

#include <string>

struct EnvGuard {
    std::string name;
    bool had;
    std::string old;
    EnvGuard(const char *n, const char *value);
    ~EnvGuard();
    EnvGuard(const EnvGuard &) = delete;
    EnvGuard &operator=(const EnvGuard &) = delete;
};
