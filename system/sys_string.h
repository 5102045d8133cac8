// The system layer's results in new memory: a copy of a string in memory from malloc, which
// the caller frees with lib_free (that is, free). As with the framework's checked memory, the
// program ends with status -1 when memory runs out.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

inline char *sys_new_string(const std::string &s)
{
    char *copy = static_cast<char *>(std::malloc(s.size() + 1));
    if (copy == nullptr) {
        std::exit(-1);
    }
    std::memcpy(copy, s.c_str(), s.size() + 1);
    return copy;
}
