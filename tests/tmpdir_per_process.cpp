// Built into every test program. CTest runs the cases of a program as processes side by
// side (and two builds may test at once), so each process gets a temporary folder of its
// own: testing::TempDir(), the scratch folders of support/tempdir.h and the platform's
// temporary files (TMPDIR, also for the programs a test starts) land there, and it is
// removed when the process ends.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

struct process_tmpdir {
    std::string dir;
    pid_t owner = 0;

    process_tmpdir()
    {
        const char *base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/sorrel-test-XXXXXX";
        if (mkdtemp(tmpl.data()) == nullptr) {
            return;  // keep the shared folder
        }
        dir = tmpl;
        owner = getpid();
        setenv("TEST_TMPDIR", dir.c_str(), 1);
        setenv("TMPDIR", dir.c_str(), 1);
    }

    ~process_tmpdir()
    {
        if (!dir.empty() && getpid() == owner) {  // not in forked children
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    }
} tmpdir;

} // namespace
