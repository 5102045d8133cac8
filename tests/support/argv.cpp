// Argument vectors for tests.
#include "support/argv.h"

std::vector<char *> argv_of(std::vector<std::string> &args)
{
    std::vector<char *> argv;
    argv.reserve(args.size() + 1);
    for (std::string &a : args) {
        // The pointers alias the strings, so resizing a string or the vector afterwards can
        // invalidate them.
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    return argv;
}
