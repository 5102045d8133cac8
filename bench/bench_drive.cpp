// Speed of the machine with one true drive: boots our own ROM set headless in warp mode
// with unit 8 a 1541 running our own DOS ROM (an endless counting loop through the DOS
// idle-loop addresses), once with the trap-idle method and once without idle traps, and
// for comparison without true drive emulation; prints the emulated time divided by the
// host time of each. The machine starts once per process, so each run is a child.
//
// With --dos FILE it measures a load instead: a D64 made here holds a 100-block program
// "BIG", unit 8 is a 1541 running the DOS ROM FILE with true drive emulation, the machine
// types LOAD"BIG",8 and runs until the program's last bytes are in memory; it prints the
// emulated and the host time of the load and their ratio. --dos ours is our own small DOS ROM
// (tests/roms/dos1541.a), run by default with our test KERNAL, whose serial routines work on
// the lines (the own ROM set's KERNAL only reaches the traps).
#include <algorithm>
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
#include "machine/kbdbuf.h"
#include "machine/machine.h"
#include "machine/main_lifecycle.h"
#include "machine/maincpu.h"
#include "machine/mem.h"

namespace {

void drive_usage(void)
{
    std::fprintf(stderr, "usage: sorrel-bench drive [--frames N] [--rom FILE]\n"
                         "       sorrel-bench drive --dos FILE [--kernal FILE] [--basic FILE] [--chargen FILE]\n"
                         "  default frames: 1000; default ROM: %s\n"
                         "  --dos: a 1541 DOS ROM; loads a 100-block file with true drive emulation\n"
                         "  (--dos ours: our own small DOS ROM, with our test KERNAL unless --kernal says otherwise;\n"
                         "   --virtual 1: the same load through the virtual drive, for comparison;\n"
                         "   --write-image FILE: only write the load's D64)\n", SORREL_DRIVE_ROM);
}

// Passed to main_set_cpu_loop, so main_program runs it as the CPU loop. It resets the machine,
// makes one minimal maincpu_test_run call and returns. Control thus comes back to run_machine or
// run_load, which then step the CPU themselves and can put the clock around exactly the part they
// time.
void loop_entry(void)
{
    maincpu_connect_machine();
    maincpu_loop_entry();
    maincpu_test_reset_state();
    machine_trigger_reset(MACHINE_RESET_MODE_SOFT);
    maincpu_test_run(1, 1);
}

// run_machine looks at the first option to decide whether unit 8 should be on, so a run without
// true drive must have "+truedrive" in front.
struct run_t {
    const char *what;
    std::vector<std::string> options;
};

// One run in this process: the machine started with the options, then the frames.
int run_machine(const run_t &run, const std::string &rom, long frames)
{
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/sorrel-bench-drive-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        std::perror("sorrel-bench drive: mkdtemp");
        return 1;
    }
    const std::filesystem::path home = tmpl;
    // Set before main_program so that the settings come from a fresh directory and the user's own
    // configuration neither changes the figures nor gets changed.
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    std::vector<std::string> args = { "sorrel", "-console", "-warp", "-kernal", "sorrel-kernal.bin", "-basic",
                                      "sorrel-basic.bin", "-chargen", "sorrel-chargen.bin", "-c64dtvromimage", "",
                                      "-dos1541", rom };
    args.insert(args.end(), run.options.begin(), run.options.end());
    std::vector<char *> cargs;
    // The pointers go into the strings of args, so they are taken after the last insert: a growing
    // vector would move the strings and leave the pointers dangling.
    for (std::string &a : args) {
        cargs.push_back(a.data());
    }
    // The closing null that argv needs; it is not part of the count, which is why args.size() is
    // passed below.
    cargs.push_back(nullptr);
    main_set_cpu_loop(loop_entry);
    const int started = main_program(static_cast<int>(args.size()), cargs.data());
    std::error_code ec;
    // Done before the checks so that a failed start also cleans up. The error_code form reports a
    // failure without throwing, and the result is ignored.
    std::filesystem::remove_all(home, ec);
    if (started != 0) {
        std::fprintf(stderr, "sorrel-bench drive: the machine did not start (see the messages above)\n");
        return 1;
    }
    // Without this check a missing DOS ROM would go unnoticed and the figure would be that of the
    // machine alone. With "-drive8idle" first the drive must be on, with "+truedrive" first it
    // must be off.
    const bool wants_drive = run.options.empty() || run.options[0] != "+truedrive";
    if (wants_drive != (drive_enabled(0) != 0)) {
        std::fprintf(stderr, "sorrel-bench drive: unit 8 is %s (is the DOS ROM %s there?)\n",
                     drive_enabled(0) ? "on" : "off", rom.c_str());
        return 1;
    }
    const auto t0 = std::chrono::steady_clock::now();
    // Relative to the current counter, because the start may already have counted frames. The cast
    // is fine: bench_drive limits frames to 10000000.
    const int target = vsync_frame_counter + static_cast<int>(frames);
    // Eight raster lines per step, for example 504 cycles at 63 cycles per line. The loop looks at
    // the frame counter between steps, so this keeps the overrun past the target far below one
    // frame.
    const uint32_t chunk = static_cast<uint32_t>(machine_get_timing()->cycles_per_line) * 8;
    while (vsync_frame_counter < target) {
        maincpu_test_run(chunk, UINT32_MAX);
    }
    const double host_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // 1000 frames at 50 frames per second are 20 emulated seconds; done in 2 host seconds, that
    // prints as 10.0x.
    const double emulated_seconds = static_cast<double>(frames) / machine_get_timing()->frames_per_second;
    std::printf("%-40s %.1fx real time\n", run.what, host_seconds > 0 ? emulated_seconds / host_seconds : 0.0);
    // The child ends with _exit, which does not flush stdio, so without this the line would be
    // lost when stdout is a pipe or a file.
    std::fflush(stdout);
    return 0;
}

// ---- The load of a 100-block file -----------------------------------------------------------

constexpr int LOAD_BLOCKS = 100;
// The start of BASIC memory on the C64. A LOAD without ",1" puts the program there, so
// program_loaded can compute where its end must be.
constexpr uint16_t LOAD_START = 0x0801;
constexpr uint8_t LOAD_MARK[4] = { 0xde, 0xad, 0xbe, 0xef };  // the program's last four bytes

// The program's bytes (without its load address).
std::vector<uint8_t> load_program(void)
{
    // 25398 bytes; with the two-byte load address in front that is 25400, exactly 100 blocks of
    // 254 data bytes.
    std::vector<uint8_t> data(LOAD_BLOCKS * 254 - 2);
    for (size_t i = 0; i < data.size(); i++) {
        data[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    // The load fills memory upwards, so once these bytes are in place the rest has arrived too.
    std::copy(LOAD_MARK, LOAD_MARK + 4, data.end() - 4);
    return data;
}

// A 35-track D64 with the program "BIG" on tracks 17 down to 13, sector after sector.
bool write_load_image(const std::filesystem::path &path)
{
    // The four speed zones of a 1541 disk: outer tracks hold more sectors.
    auto sectors = [](int t) { return t <= 17 ? 21 : t <= 24 ? 19 : t <= 30 ? 18 : 17; };
    // Byte position of a sector, with tracks counted from 1 and sectors from 0. Track 18 sector 0
    // has 17 * 21 = 357 blocks before it, so it starts at 357 * 256 = 91392.
    auto offset = [&sectors](int t, int s) {
        size_t block = 0;
        for (int i = 1; i < t; i++) {
            block += static_cast<size_t>(sectors(i));
        }
        return (block + static_cast<size_t>(s)) * 256;
    };
    // 17 * 21 + 7 * 19 + 6 * 18 + 5 * 17 = 683 sectors, the size of a plain 35-track image. Zero
    // is also the start value that the bitmap code below relies on.
    std::vector<uint8_t> image(683 * 256, 0);
    std::vector<uint8_t> file = { LOAD_START & 0xff, LOAD_START >> 8 };
    const std::vector<uint8_t> program = load_program();
    file.insert(file.end(), program.begin(), program.end());

    // Indexed by the track number itself, so row 0 stays unused; 21 is the largest sector count of
    // a track.
    std::vector<std::vector<bool>> used(36, std::vector<bool>(21, false));
    int t = 17, s = 0;
    for (int b = 0; b < LOAD_BLOCKS; b++) {
        uint8_t *block = image.data() + offset(t, s);
        used[t][s] = true;
        const size_t from = static_cast<size_t>(b) * 254;
        const size_t n = std::min<size_t>(254, file.size() - from);
        std::copy(file.begin() + static_cast<long>(from), file.begin() + static_cast<long>(from + n), block + 2);
        // 100 blocks fill tracks 17 to 14 (84 sectors) and sectors 0 to 15 of track 13, so the
        // chain never reaches the directory track 18.
        int nt = t, ns = s + 1;
        if (ns == sectors(t)) {
            nt = t - 1;
            ns = 0;
        }
        // The first two bytes link to the next block. In the last block the track is 0 and the
        // second byte is the index of the last used byte: 254 data bytes from index 2 on give 255.
        block[0] = b == LOAD_BLOCKS - 1 ? 0 : static_cast<uint8_t>(nt);
        block[1] = b == LOAD_BLOCKS - 1 ? static_cast<uint8_t>(n + 1) : static_cast<uint8_t>(ns);
        t = nt;
        s = ns;
    }
    // The BAM and the directory sector must be marked before the free sectors are counted.
    used[18][0] = used[18][1] = true;

    uint8_t *bam = image.data() + offset(18, 0);
    bam[0] = 18;
    bam[1] = 1;
    bam[2] = 0x41;
    for (int tr = 1; tr <= 35; tr++) {
        // Four bytes per track: the free count, then a bitmap in which a set bit means free. Track
        // 13 has sectors 16 to 20 left, so its count is 5 and its third bitmap byte is 0x1f. Bits
        // past the track's last sector stay 0, which reads as used.
        uint8_t *e = bam + 4 * tr;
        int free_count = 0;
        for (int sc = 0; sc < sectors(tr); sc++) {
            if (!used[tr][sc]) {
                e[1 + sc / 8] |= static_cast<uint8_t>(1 << (sc % 8));
                free_count++;
            }
        }
        e[0] = static_cast<uint8_t>(free_count);
    }
    // Names are padded with shifted spaces (0xa0). The area begins right behind the entry of track
    // 35, which ends at 0x8f.
    std::fill(bam + 0x90, bam + 0xab, 0xa0);
    std::memcpy(bam + 0x90, "BENCH", 5);
    bam[0xa2] = 'B';
    bam[0xa3] = 'N';
    bam[0xa5] = '2';
    bam[0xa6] = 'A';

    uint8_t *dir = image.data() + offset(18, 1);
    // Link track 0 with 0xff marks this as the last directory sector. Type 0x82 below is a
    // properly closed PRG file, and its first block, 17/0, must match the start values of t and s
    // above.
    dir[1] = 0xff;
    dir[2] = 0x82;
    dir[3] = 17;
    dir[4] = 0;
    std::fill(dir + 5, dir + 21, 0xa0);
    std::memcpy(dir + 5, "BIG", 3);
    // Low byte of the block count; the high byte stays 0, so LOAD_BLOCKS must stay below 256 here.
    dir[30] = LOAD_BLOCKS;

    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    const bool ok = std::fwrite(image.data(), image.size(), 1, f) == 1;
    // fclose comes first so that the file is closed even after a failed write, and so that an
    // error while flushing counts as a failure too.
    return std::fclose(f) == 0 && ok;
}

bool program_loaded(void)
{
    // 0x0801 + 25398 - 4 = 0x6b33, the address of the mark's first byte.
    const uint16_t last = static_cast<uint16_t>(LOAD_START + LOAD_BLOCKS * 254 - 2 - 4);
    for (int i = 0; i < 4; i++) {
        if (mem_read(static_cast<uint16_t>(last + i)) != LOAD_MARK[i]) {
            return false;
        }
    }
    return true;
}

// Runs in the calling process without a fork, since it starts the machine just once. The options
// must name the DOS ROM and the three machine ROMs; bench_drive fills in those not given.
int run_load(const std::vector<std::string> &rom_options)
{
    char tmpl[] = "/tmp/sorrel-bench-load-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        std::perror("sorrel-bench drive: mkdtemp");
        return 1;
    }
    const std::filesystem::path home = tmpl;
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    const std::filesystem::path disk = home / "load.d64";
    if (!write_load_image(disk)) {
        std::fprintf(stderr, "sorrel-bench drive: cannot write %s\n", disk.c_str());
        return 1;
    }
    std::vector<std::string> args = { "sorrel", "-console", "-warp", "-c64dtvromimage", "", "-truedrive",
                                      "-drive8type", "1541", "-8", disk.string() };
    // Appended after "-truedrive", so that a "+truedrive" from --virtual comes later and overrides
    // it.
    args.insert(args.end(), rom_options.begin(), rom_options.end());
    std::vector<char *> cargs;
    for (std::string &a : args) {
        cargs.push_back(a.data());
    }
    cargs.push_back(nullptr);
    main_set_cpu_loop(loop_entry);
    const int started = main_program(static_cast<int>(args.size()), cargs.data());
    const bool true_drive = std::find(args.begin(), args.end(), "+truedrive") == args.end();
    if (started != 0 || drive_enabled(0) != (true_drive ? 1 : 0)) {
        std::fprintf(stderr, "sorrel-bench drive: the machine or unit 8 did not start (see the messages above)\n");
        return 1;
    }
    const uint32_t chunk = static_cast<uint32_t>(machine_get_timing()->cycles_per_line) * 8;
    const double fps = machine_get_timing()->frames_per_second;
    auto run_frames = [chunk](int n) {
        const int target = vsync_frame_counter + n;
        while (vsync_frame_counter < target) {
            maincpu_test_run(chunk, UINT32_MAX);
        }
    };
    // About three emulated seconds at 50 frames per second, so that BASIC is ready for the typed
    // line. It is kept out of the timing.
    run_frames(150);  // the boot
    kbdbuf_feed("LOAD\"BIG\",8\r");
    // The clock starts at the typed command, so the typing and the file search are part of the
    // result.
    const auto t0 = std::chrono::steady_clock::now();
    const int first = vsync_frame_counter;
    const int deadline = first + static_cast<int>(fps * 600);  // ten emulated minutes
    while (!program_loaded() && vsync_frame_counter < deadline) {
        // The mark is looked for every five frames, so the emulated time can come out about 0.1 s
        // too long.
        run_frames(5);
    }
    const double host = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double emulated = (vsync_frame_counter - first) / fps;
    std::error_code ec;
    // Not earlier: the attached disk image lies in this directory.
    std::filesystem::remove_all(home, ec);
    // Memory is asked again instead of the deadline, so a load that finishes in the very last step
    // still counts.
    if (!program_loaded()) {
        std::fprintf(stderr, "sorrel-bench drive: the program was not loaded within %.0f emulated seconds\n", emulated);
        return 1;
    }
    std::printf("load of %d blocks, %s: %.1f s emulated, %.2f s host, %.1fx real time\n", LOAD_BLOCKS,
                true_drive ? "true drive" : "virtual drive", emulated, host, host > 0 ? emulated / host : 0.0);
    std::fflush(stdout);
    return 0;
}

int bench_drive(int argc, char **argv)
{
    std::vector<std::string> load_options;  // the ROM options of a load run
    bool load = false;
    bool ours = false;  // our own DOS ROM, by default with our test KERNAL (its serial routines work on the lines)
    long frames = 1000;
    std::string rom = SORREL_DRIVE_ROM;
    for (int i = 1; i < argc; i++) {
        // Options come in pairs of name and value, so a name at the end without a value is an
        // error.
        if (i + 1 >= argc) {
            drive_usage();
            return 1;
        }
        const char *value = argv[++i];
        if (std::strcmp(argv[i - 1], "--frames") == 0) {
            char *end = nullptr;
            frames = std::strtol(value, &end, 10);
            // Refuses text without digits, trailing characters such as "10x", and numbers out of
            // range; an overflowing number becomes LONG_MAX or LONG_MIN and fails the range test.
            if (end == value || *end != '\0' || frames < 1 || frames > 10000000) {
                std::fprintf(stderr, "sorrel-bench drive: bad frame count `%s'\n", value);
                return 1;
            }
        } else if (std::strcmp(argv[i - 1], "--rom") == 0) {
            rom = value;
        } else if (std::strcmp(argv[i - 1], "--dos") == 0) {
            load = true;
            ours = std::strcmp(value, "ours") == 0;
            load_options.insert(load_options.end(), { "-dos1541", ours ? SORREL_ROMS_DIR "/dos1541.bin" : value });
        } else if (std::strcmp(argv[i - 1], "--write-image") == 0) {
            // Acts at once: options after it are not read and no machine is started.
            return write_load_image(value) ? 0 : 1;  // the load's disk alone
        } else if (std::strcmp(argv[i - 1], "--virtual") == 0 && std::strcmp(value, "1") == 0) {
            load_options.insert(load_options.end(), { "+truedrive", "-iecdevice8" });  // through the virtual drive
        } else if (std::strcmp(argv[i - 1], "--kernal") == 0 || std::strcmp(argv[i - 1], "--basic") == 0
                   || std::strcmp(argv[i - 1], "--chargen") == 0) {
            // Drops one dash: "--kernal" becomes the machine's own "-kernal".
            load_options.insert(load_options.end(), { std::string("-") + (argv[i - 1] + 2), value });
        } else {
            drive_usage();
            return 1;
        }
    }
    if (load) {
        // Defaults are added after the whole command line is read, because the KERNAL chosen
        // depends on --dos, which may come after the ROM options.
        for (const char *rom_option : { "-kernal", "-basic", "-chargen" }) {
            if (std::find(load_options.begin(), load_options.end(), rom_option) == load_options.end()) {
                const char *own = std::strcmp(rom_option, "-kernal") == 0  ? (ours ? SORREL_ROMS_DIR "/serial_kernal.bin" : "sorrel-kernal.bin")
                                  : std::strcmp(rom_option, "-basic") == 0 ? "sorrel-basic.bin"
                                                                           : "sorrel-chargen.bin";
                load_options.insert(load_options.end(), { rom_option, own });
            }
        }
        return run_load(load_options);
    }
    const run_t runs[] = {
        { "machine + 1541, idle method 2 (trap idle)", { "-drive8idle", "2" } },
        { "machine + 1541, idle method 0 (no traps)", { "-drive8idle", "0" } },
        { "machine alone (no true drive)", { "+truedrive" } },
    };
    std::printf("drive: %ld frames, warp\n", frames);
    // fork copies unwritten stdio buffers, so without this the children could print the heading
    // again.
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
            // _exit skips the exit handlers and static destructors inherited from the parent; the
            // run's result becomes the exit status.
            _exit(run_machine(run, rom, frames));
        }
        int status = 0;
        // Waiting here keeps the runs one after another, so they do not compete for the host's
        // CPU.
        waitpid(pid, &status, 0);
        // A child killed by a signal counts as failed as well; the remaining runs still go ahead.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            result = 1;
        }
    }
    return result;
}

}  // namespace

BENCH_COMMAND("drive", "the machine with one true drive running our own DOS ROM, warp, idle traps on and off", bench_drive);
