// Scratch folders for tests.
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <system_error>

#include <unistd.h>

namespace fs = std::filesystem;

// The process id is kept so that the destructor can tell the creator from a forked child, which
// has its own copy of this object.
temp_dir::temp_dir() : owner_(getpid())
{
    // testing::TempDir() is the process's own folder (TEST_TMPDIR, set at start-up).
    std::string tmpl = (fs::path(testing::TempDir()) / "t-XXXXXX").string();
    // mkdtemp fills in the X's inside tmpl itself. On failure dir_ stays empty, and the destructor
    // then removes nothing.
    if (mkdtemp(tmpl.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a temporary folder like " << tmpl;
        return;
    }
    dir_ = tmpl;
}

temp_dir::~temp_dir()
{
    if (!dir_.empty() && getpid() == owner_) {
        // With an error code, a failed removal doesn't throw out of the destructor.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
}

fs::path temp_dir::make(const std::string &name) const
{
    fs::path p = dir_ / name;
    std::error_code ec;
    fs::create_directories(p, ec);
    return p;
}

fs::path process_temp_dir(const std::string &name)
{
    fs::path p = fs::path(testing::TempDir()) / name;
    std::error_code ec;
    fs::create_directories(p, ec);
    return p;
}
