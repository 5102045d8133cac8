// P00 files for tests: a program's or file's bytes behind the "C64File" header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The header with the name (up to 16 characters, padded with zeros), then the data.
std::vector<uint8_t> p00_file(const std::string &name, const std::vector<uint8_t> &data);
