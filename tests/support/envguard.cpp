// The environment guard for tests.
#include "support/envguard.h"

#include <cstdlib>

EnvGuard::EnvGuard(const char *n, const char *value) : name(n)
{
    const char *v = std::getenv(n);
    had = v != nullptr;
    if (had) {
        // Copied, because a later setenv may invalidate the pointer from getenv.
        old = v;
    }
    if (value != nullptr) {
        setenv(n, value, 1);
    } else {
        unsetenv(n);
    }
}

EnvGuard::~EnvGuard()
{
    // A variable that was set but empty is restored as empty, not removed.
    if (had) {
        setenv(name.c_str(), old.c_str(), 1);
    } else {
        unsetenv(name.c_str());
    }
}
