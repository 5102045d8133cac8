// Files for tests: the folder a test writes its output into, and a whole file read back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// $SORREL_TEST_OUTPUT/<name> (without the variable, the build's test-output folder),
// made if it is not there.
std::filesystem::path test_output_dir(const std::string &name);

// The whole file; empty when it cannot be read.
std::vector<uint8_t> read_file(const std::filesystem::path &path);
