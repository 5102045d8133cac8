// The public test data's folder.
#include "support/testdata.h"

namespace fs = std::filesystem;

fs::path testdata_dir(void)
{
    // The macro is fixed when this is compiled, so another folder needs a new build.
    return fs::path(SORREL_TESTDATA);
}

fs::path testdata_path(const std::string &relative)
{
    return testdata_dir() / relative;
}

bool testdata_present(void)
{
    std::error_code ec;
    // With the error code, an unreadable or absent folder gives false instead of an exception.
    return fs::is_regular_file(testdata_dir() / "README.md", ec);
}

std::string testdata_missing_message(void)
{
    return "no public test data in " + testdata_dir().string()
           + ": set the CMake option SORREL_TESTDATA to its folder";
}
