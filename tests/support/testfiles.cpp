// Files for tests: the output folder and whole-file reads.
#include "support/testfiles.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

fs::path test_output_dir(const std::string &name)
{
    const char *out = std::getenv("SORREL_TEST_OUTPUT");
    fs::path dir = fs::path(out != nullptr ? out : SORREL_BUILD_DIR "/test-output") / name;
    // The error is dropped here, so a folder that can't be made shows up when the test writes into
    // it.
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir;
}

std::vector<uint8_t> read_file(const fs::path &path)
{
    std::ifstream f(path, std::ios::binary);
    // After a failed open the iterator equals the end at once, which gives the empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}
