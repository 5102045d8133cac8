// Speed of the machine with one true drive: boots our own ROM set headless in warp mode
// with unit 8 a 1541 running our own DOS ROM (an endless counting loop through the DOS
// idle-loop addresses), once with the trap-idle method and once without idle traps, and
// for comparison without true drive emulation; prints the emulated time divided by the
// host time of each. The machine starts once per process, so each run is a child.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "app/main.h"
#include "bench/bench.h"
#include "drive/drive.h"
#include "framework/vsync.h"
#include "machine/machine.h"
#include "machine/main_lifecycle.h"
#include "machine/maincpu.h"

namespace {

void drive_usage(void)
{
    std::fprintf(stderr, "usage: sorrel-bench drive [--frames N] [--rom FILE]\n"
                         "  default frames: 1000; default ROM: %s\n", SORREL_DRIVE_ROM);
}

void loop_entry(void)
{
    maincpu_connect_machine();
    maincpu_loop_entry();
    maincpu_test_reset_state();
    machine_trigger_reset(MACHINE_RESET_MODE_SOFT);
    maincpu_test_run(1, 1);
}

struct run_t {
    const char *what;
    std::vector<std::string> options;
};

// One run in this process: the machine started with the options, then the frames.
int run_machine(const run_t &run, const std::string &rom, long frames)
{
    char tmpl[] = "/tmp/sorrel-bench-drive-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        std::perror("sorrel-bench drive: mkdtemp");
        return 1;
    }
    const std::filesystem::path home = tmpl;
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    std::vector<std::string> args = { "sorrel", "-console", "-warp", "-kernal", "sorrel-kernal.bin", "-basic",
                                      "sorrel-basic.bin", "-chargen", "sorrel-chargen.bin", "-c64dtvromimage", "",
                                      "-dos1541", rom };
    args.insert(args.end(), run.options.begin(), run.options.end());
    std::vector<char *> cargs;
    for (std::string &a : args) {
        cargs.push_back(a.data());
    }
    cargs.push_back(nullptr);
    main_set_cpu_loop(loop_entry);
    const int started = main_program(static_cast<int>(args.size()), cargs.data());
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    if (started != 0) {
        std::fprintf(stderr, "sorrel-bench drive: the machine did not start (see the messages above)\n");
        return 1;
    }
    const bool wants_drive = run.options.empty() || run.options[0] != "+truedrive";
    if (wants_drive != (drive_enabled(0) != 0)) {
        std::fprintf(stderr, "sorrel-bench drive: unit 8 is %s (is the DOS ROM %s there?)\n",
                     drive_enabled(0) ? "on" : "off", rom.c_str());
        return 1;
    }
    const auto t0 = std::chrono::steady_clock::now();
    const int target = vsync_frame_counter + static_cast<int>(frames);
    const uint32_t chunk = static_cast<uint32_t>(machine_get_timing()->cycles_per_line) * 8;
    while (vsync_frame_counter < target) {
        maincpu_test_run(chunk, UINT32_MAX);
    }
    const double host_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double emulated_seconds = static_cast<double>(frames) / machine_get_timing()->frames_per_second;
    std::printf("%-40s %.1fx real time\n", run.what, host_seconds > 0 ? emulated_seconds / host_seconds : 0.0);
    std::fflush(stdout);
    return 0;
}

int bench_drive(int argc, char **argv)
{
    long frames = 1000;
    std::string rom = SORREL_DRIVE_ROM;
    for (int i = 1; i < argc; i++) {
        if (i + 1 >= argc) {
            drive_usage();
            return 1;
        }
        const char *value = argv[++i];
        if (std::strcmp(argv[i - 1], "--frames") == 0) {
            char *end = nullptr;
            frames = std::strtol(value, &end, 10);
            if (end == value || *end != '\0' || frames < 1 || frames > 10000000) {
                std::fprintf(stderr, "sorrel-bench drive: bad frame count `%s'\n", value);
                return 1;
            }
        } else if (std::strcmp(argv[i - 1], "--rom") == 0) {
            rom = value;
        } else {
            drive_usage();
            return 1;
        }
    }
    const run_t runs[] = {
        { "machine + 1541, idle method 2 (trap idle)", { "-drive8idle", "2" } },
        { "machine + 1541, idle method 0 (no traps)", { "-drive8idle", "0" } },
        { "machine alone (no true drive)", { "+truedrive" } },
    };
    std::printf("drive: %ld frames, warp\n", frames);
    std::fflush(stdout);
    int result = 0;
    for (const run_t &run : runs) {
        const pid_t pid = fork();
        if (pid < 0) {
            std::perror("sorrel-bench drive: fork");
            return 1;
        }
        if (pid == 0) {
            std::fflush(stdout);
            _exit(run_machine(run, rom, frames));
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            result = 1;
        }
    }
    return result;
}

}  // namespace

BENCH_COMMAND("drive", "the machine with one true drive running our own DOS ROM, warp, idle traps on and off", bench_drive);
