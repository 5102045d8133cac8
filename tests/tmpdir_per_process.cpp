// Built into every test program. CTest runs the cases of a program as processes side by
// side (and two builds may test at once), so each process gets a temporary folder of its
// own: testing::TempDir(), the scratch folders of support/tempdir.h and the platform's
// temporary files (TMPDIR, also for the programs a test starts) land there, and it is
// removed when the process ends. The process works in that folder too, from before its
// first case: whatever the program writes under a name without a folder (the printer's
// kelpprnt.out, the sound recorders' kelpsnd.*, quick snapshots) lands there and never in
// the folder the test was started from. Tests reach the sources and the build by the
// absolute paths SORREL_TESTS_DIR, SORREL_BUILD_DIR and SORREL_BIN_DIR.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
        // Without a folder of its own the process would write where it was started.
        const bool made = mkdtemp(tmpl.data()) != nullptr;
        if (!made || chdir(tmpl.c_str()) != 0) {
            std::fprintf(stderr, "test process: no scratch folder %s: %s\n", tmpl.c_str(), std::strerror(errno));
            if (made) {
                rmdir(tmpl.c_str());
            }
            std::_Exit(1);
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
