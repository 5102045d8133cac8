// Argument vectors for tests: the char * list a main-style function takes, built over
// strings the caller keeps alive (and may let the callee rearrange).
#pragma once

#include <string>
#include <vector>

// Pointers to the strings' characters, in order, then a null pointer.
std::vector<char *> argv_of(std::vector<std::string> &args);
