// The shared harness of the fuzz targets: libFuzzer's entry points, the headless boot once
// per process, the baseline the inputs are put back to, seed writing, and helpers.
#include "harness.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/main.h"
#include "framework/resources.h"
#include "framework/resources_file.h"
#include "framework/snapshot.h"
#include "framework/vsync.h"
#include "machine/machine.h"
#include "machine/main_lifecycle.h"
#include "machine/maincpu.h"
#include "media/attach.h"
#include "media/image_contents.h"
#include "media/serial/serial.h"
#include "media/tape/tape.h"
#include "media/vdrive/vdrive.h"
#include "framework/lib.h"

namespace fs = std::filesystem;

namespace {

// Boots the emulated machine once in a scratch folder of its own, saves a snapshot and the
// settings as the baseline, then passes each input to the target's one() and puts back what the
// target's restore flags name. LLVMFuzzerInitialize has to run first, as it fills the paths kept
// here, which the helpers and the restore steps read. When a seed folder is given, the target's
// seeds() runs instead and the process ends. The other functions serve the targets: files, bounded
// runs, serial-bus transfers, and snapshots put together from the baseline's modules.
std::string scratch;
std::string baseline_snapshot;
std::string baseline_settings;
std::string seed_folder;  // set while writing seeds

// Handed to main_set_cpu_loop before main_program starts. It returns after the reset and ten
// frames, so control comes back to boot and the fuzzer can drive the machine in short runs.
void boot_loop(void)
{
    maincpu_connect_machine();
    maincpu_loop_entry();
    maincpu_test_reset_state();
    machine_trigger_reset(MACHINE_RESET_MODE_SOFT);
    maincpu_test_run(1, 1);  // the reset
    fuzz_run_frames(10);
}

void boot(void)
{
    const std::string sys = fuzz_path("sys");
    fs::create_directories(sys);
    fs::create_directories(fuzz_path("in"));
    fs::create_directories(fuzz_path("tmp"));
    // The ROM loses its .bin ending here, and sys stands first in the -directory list below.
    fs::copy_file(fuzz_built("roms/dos1541.bin"), sys + "/dos1541", fs::copy_options::overwrite_existing);
    // These must be set before main_program runs. The last argument replaces values the caller
    // had; the caller's TMPDIR has already served to place the scratch folder.
    setenv("XDG_CONFIG_HOME", fuzz_path("config").c_str(), 1);
    setenv("XDG_DATA_HOME", fuzz_path("data").c_str(), 1);
    setenv("TMPDIR", fuzz_path("tmp").c_str(), 1);
    // The log is kept quiet unless SORREL_FUZZ_LOG is set (to see what a reproducer does).
    const char *log = std::getenv("SORREL_FUZZ_LOG") != nullptr ? "-" : "/dev/null";
    std::vector<std::string> args = { "sorrel", "-console", "-warp", "+sound", "-logfile", log,
                                      "-c64dtvromimage", "",
                                      "-kernal", fuzz_built("bin/C64DTV/sorrel-kernal.bin"),
                                      "-basic", fuzz_built("bin/C64DTV/sorrel-basic.bin"),
                                      "-chargen", fuzz_built("bin/C64DTV/sorrel-chargen.bin"),
                                      "-directory", sys + ":" + fuzz_built("bin/C64DTV") + ":" + fuzz_built("bin/PRINTER") };
    if (fuzz_target.boot & FUZZ_BOOT_TRUE_DRIVE) {
        args.push_back("-truedrive");
    } else {
        args.push_back("+truedrive");
    }
    // argv points into the strings of args, so args must not change from here on. The closing null
    // is not counted in the argc passed below.
    std::vector<char *> argv;
    for (std::string &a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    main_set_cpu_loop(boot_loop);
    if (main_program(static_cast<int>(args.size()), argv.data()) != 0) {
        fuzz_fail("the machine did not start");
    }
}

// Errors go into ec and are dropped, so a folder that is not there is no failure. The folder is
// made again because the targets open files in it without creating it.
void empty_folder(const std::string &folder)
{
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder, ec);
}

// The status bits gathered during the current bus transfer. The callback receives only the status,
// so the result has to live outside the functions; each transfer clears it before its first call.
uint8_t bus_st;

void bus_status(uint8_t status)
{
    // Bits are only added, so a later report of 0 does not wipe out an earlier error.
    bus_st = static_cast<uint8_t>(bus_st | status);
}

// ---- libFuzzer's entry points ----------------------------------------------------------------

// The process works in its scratch folder: libFuzzer's paths (corpus folders, inputs, and
// the options that name files) are made absolute first.
void absolute_arguments(int argc, char **argv)
{
    static const char *const file_options[] = { "-artifact_prefix=", "-exact_artifact_path=", "-dict=",
                                                "-seed_inputs=", "-features_dir=", "-merge_control_file=" };
    // argv keeps pointers into these strings, so they must outlive the call. The reserve covers
    // the argc - 1 entries possible at most; without it a reallocation could move the strings and
    // leave earlier argv entries dangling.
    static std::vector<std::string> kept;
    kept.reserve(static_cast<size_t>(argc));
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        std::string prefix;
        if (a.empty()) {
            continue;
        }
        if (a[0] == '-') {
            bool names_file = false;
            for (const char *o : file_options) {
                if (a.compare(0, std::strlen(o), o) == 0) {
                    prefix = o;
                    names_file = true;
                }
            }
            // Options outside the list stay as they are. An argument without a dash passes by with
            // an empty prefix, so all of it is taken as a path.
            if (!names_file) {
                continue;
            }
        }
        std::string value = a.substr(prefix.size());
        if (!value.empty() && value[0] == '@') {  // a file that lists the inputs
            prefix += '@';
            value.erase(0, 1);
        }
        if (value.empty() || value[0] == '/') {
            continue;
        }
        // libFuzzer puts a file's name straight after the artifact prefix, so a closing slash has
        // to survive: started in /work, "-artifact_prefix=out/" becomes
        // "-artifact_prefix=/work/out/".
        const bool folder = !value.empty() && value.back() == '/';
        value = fs::absolute(value).lexically_normal().string();
        if (folder && value.back() != '/') {
            value += '/';
        }
        kept.push_back(prefix + value);
        argv[i] = kept.back().data();
    }
}

} // namespace

// The order matters. Arguments are made absolute while the caller's working folder is still
// current, and the boot needs the scratch folder. The target's init comes before the baseline is
// saved, so the baseline records the machine and the settings as init leaves them.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    absolute_arguments(*argc, *argv);
    const char *seeds = std::getenv("SORREL_FUZZ_WRITE_SEEDS");
    if (seeds != nullptr) {
        seed_folder = seeds;
        fs::create_directories(seed_folder);
    }
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] != 0 ? tmp : "/tmp") + "/sorrel-fuzz-"
                          + fuzz_target.name + "-XXXXXX";
    // mkdtemp writes the name it chose over the X's in pattern itself, so pattern is the real path
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    scratch = fs::canonical(pattern).string();
    if (chdir(scratch.c_str()) != 0) {
        std::perror("chdir");
        std::exit(1);
    }
    // The scratch folder goes when the process ends (a crash leaves it for a look).
    std::atexit([] {
        // The overload with an error code does not report a failed removal by throwing; an
        // exception leaving an exit handler would end in std::terminate.
        std::error_code ec;
        fs::remove_all(scratch, ec);
    });
    boot();
    if (fuzz_target.init != nullptr) {
        fuzz_target.init();
    }
    baseline_snapshot = fuzz_path("baseline.ksf");
    baseline_settings = fuzz_path("baseline.ini");
    if (machine_write_snapshot(baseline_snapshot.c_str(), 0, 0, 0) != 0) {
        fuzz_fail("the baseline snapshot was not written");
    }
    if (resources_save(baseline_settings.c_str()) != 0) {
        fuzz_fail("the baseline settings were not written");
    }
    if (!seed_folder.empty()) {
        if (fuzz_target.seeds != nullptr) {
            fuzz_target.seeds();
        }
        // _exit does not flush stdio buffers, so this comes first. Ending here keeps libFuzzer
        // from starting a run of its own.
        std::fflush(stdout);
        _exit(0);
    }
    return 0;
}

// Only what the target's flags name is put back; other state a target changes carries over into
// the next input. The restore also follows when one() returned early.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_target.one(data, size);
    if (fuzz_target.restore & FUZZ_RESTORE_SETTINGS) {
        resources_load(baseline_settings.c_str());
    }
    if (fuzz_target.restore & FUZZ_RESTORE_MACHINE) {
        if (machine_read_snapshot(baseline_snapshot.c_str(), 0) != 0) {
            fuzz_fail("the baseline snapshot did not restore");
        }
    }
    if (fuzz_target.restore & FUZZ_RESTORE_SCRATCH) {
        // Only the input folder is emptied: the baseline files and the sys folder beside it are
        // needed for the whole run.
        empty_folder(fuzz_path("in"));
    }
    return 0;
}

// ---- For the targets -----------------------------------------------------------------------

const std::string &fuzz_scratch(void)
{
    return scratch;
}

std::string fuzz_path(const std::string &name)
{
    return scratch + "/" + name;
}

std::string fuzz_input_path(const std::string &name)
{
    return scratch + "/in/" + name;
}

void fuzz_write_file(const std::string &path, const uint8_t *data, size_t size)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        fuzz_fail("cannot write %s", path.c_str());
    }
    // With size 0 the data pointer is not used and an empty file is left.
    if (size > 0 && std::fwrite(data, 1, size, f) != size) {
        fuzz_fail("cannot write %s", path.c_str());
    }
    std::fclose(f);
}

void fuzz_write_file(const std::string &path, const std::vector<uint8_t> &data)
{
    fuzz_write_file(path, data.data(), data.size());
}

// A file that cannot be opened gives an empty vector, the same as an empty file, so callers that
// need content have to check the size.
std::vector<uint8_t> fuzz_read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string fuzz_built(const std::string &name)
{
    return std::string(SORREL_FUZZ_BUILD_DIR) + "/" + name;
}

const std::string &fuzz_baseline_snapshot(void)
{
    return baseline_snapshot;
}

// Does nothing unless seeds are being written. A second seed of the same name replaces the first.
void fuzz_seed(const std::string &name, const std::vector<uint8_t> &data)
{
    if (seed_folder.empty()) {
        return;
    }
    fuzz_write_file(seed_folder + "/" + name, data);
}

void fuzz_run_cycles(uint32_t cycles)
{
    maincpu_test_run(cycles, cycles);
}

// Runs in slices of 1000 cycles until the frame counter has moved on by frames. The cap is 40
// slices a frame, about twice what one needs: for 2 frames it stops after 80 slices, or 80000
// cycles.
void fuzz_run_frames(int frames)
{
    const int target = vsync_frame_counter + frames;
    // A frame is some 20000 cycles; a machine that makes no frames is stopped all the same.
    for (int n = 0; vsync_frame_counter < target && n < frames * 40; n++) {
        maincpu_test_run(1000, 1000);
    }
}

// Takes printf-style arguments and does not return, so callers go on after a failed check without
// handling it further.
void fuzz_fail(const char *format, ...)
{
    std::va_list ap;
    va_start(ap, format);
    std::fprintf(stderr, "==sorrel-fuzz== %s: ", fuzz_target.name);
    std::vfprintf(stderr, format, ap);
    std::fprintf(stderr, "\n");
    va_end(ap);
    std::fflush(stderr);
    std::abort();  // libFuzzer writes the input and names it
}

// ---- The serial bus ----------------------------------------------------------------------------

uint8_t fuzz_bus_open(unsigned int unit, unsigned int channel, const std::vector<uint8_t> &name)
{
    bus_st = 0;
    // The high four bits tell the device what is meant: 0xf0 opens, 0xe0 closes, 0x60 carries
    // data. Unit and channel fill the low bits, so unit 8 with channel 15 gives 0x28 and 0xff
    // here. A channel above 15 would spill into the command bits.
    const uint8_t secondary = static_cast<uint8_t>(0xf0 | channel);
    serial_bus_open(0x20 | unit, secondary, bus_status);
    for (uint8_t c : name) {
        serial_bus_write(0x20 | unit, secondary, c, bus_status);
    }
    // The result is taken after this call, so a status reported at the end of the name counts too.
    serial_bus_unlisten(0x20 | unit, secondary, bus_status);
    return bus_st;
}

uint8_t fuzz_bus_open(unsigned int unit, unsigned int channel, const std::string &name)
{
    return fuzz_bus_open(unit, channel, std::vector<uint8_t>(name.begin(), name.end()));
}

uint8_t fuzz_bus_close(unsigned int unit, unsigned int channel)
{
    bus_st = 0;
    const uint8_t secondary = static_cast<uint8_t>(0xe0 | channel);
    serial_bus_close(0x20 | unit, secondary, bus_status);
    serial_bus_unlisten(0x20 | unit, secondary, bus_status);
    return bus_st;
}

uint8_t fuzz_bus_write(unsigned int unit, unsigned int channel, const std::vector<uint8_t> &data)
{
    bus_st = 0;
    const uint8_t secondary = static_cast<uint8_t>(0x60 | channel);
    serial_bus_listen(0x20 | unit, secondary, bus_status);
    // The bytes go on after an error status; the result joins the bits of all the calls.
    for (uint8_t b : data) {
        serial_bus_write(0x20 | unit, secondary, b, bus_status);
    }
    serial_bus_unlisten(0x20 | unit, secondary, bus_status);
    return bus_st;
}

std::vector<uint8_t> fuzz_bus_read(unsigned int unit, unsigned int channel, size_t limit, uint8_t *status)
{
    bus_st = 0;
    const uint8_t secondary = static_cast<uint8_t>(0x60 | channel);
    serial_bus_talk(0x40 | unit, secondary, bus_status);
    std::vector<uint8_t> out;
    // The status is checked before a read, not after it, so the byte that arrives together with an
    // end status is kept: if the third read reports the end, out holds three bytes. A status from
    // the talk call gives an empty result, and limit stops a device that reports no end.
    while (bus_st == 0 && out.size() < limit) {
        out.push_back(serial_bus_read(0x40 | unit, secondary, bus_status));
    }
    // Copied before untalk, so that what untalk reports does not mix with the status of the data.
    const uint8_t st = bus_st;
    serial_bus_untalk(0x40 | unit, secondary, bus_status);
    if (status != nullptr) {
        *status = st;
    }
    return out;
}

// Commodore drives keep channel 0 for loading. The statuses are dropped, so a failed load shows
// only in the bytes that come back.
std::vector<uint8_t> fuzz_load(unsigned int unit, const std::string &name, size_t limit)
{
    fuzz_bus_open(unit, 0, name);
    std::vector<uint8_t> data = fuzz_bus_read(unit, 0, limit);
    fuzz_bus_close(unit, 0);
    return data;
}

uint8_t fuzz_save(unsigned int unit, const std::string &name, const std::vector<uint8_t> &data)
{
    const uint8_t st = fuzz_bus_open(unit, 1, name);
    // After a failed open nothing is written or closed. Otherwise the caller gets the status of
    // the close, not that of the writes.
    if (st != 0) {
        return st;
    }
    fuzz_bus_write(unit, 1, data);
    return fuzz_bus_close(unit, 1);
}

std::string fuzz_error_channel(unsigned int unit)
{
    // Channel 15 is the drive's command channel, whose message can be read without opening it
    // first.
    const std::vector<uint8_t> text = fuzz_bus_read(unit, 15, 256);
    return std::string(text.begin(), text.end());
}

// ---- Snapshot files -----------------------------------------------------------------------

namespace {

// One module cut out of a snapshot. The bytes include the module's own header, so a file is
// rebuilt by joining them; name is a copy used for matching.
struct module_bytes_t {
    std::string name;
    std::vector<uint8_t> bytes;  // header and data
};

// The modules of a run of them; a size that does not fit takes the rest.
std::vector<module_bytes_t> modules_of(const uint8_t *data, size_t size)
{
    std::vector<module_bytes_t> modules;
    size_t at = 0;
    // A tail shorter than a module header is dropped.
    while (at + SNAPSHOT_MODULE_HEADER_SIZE <= size) {
        const uint8_t *m = data + at;
        // The size is little-endian and counts the header too: bytes 00 01 00 00 mean 256 in all.
        const uint32_t length = m[18] | m[19] << 8 | m[20] << 16 | static_cast<uint32_t>(m[21]) << 24;
        // A size below the header's, such as 0, or beyond the end takes all that is left: with 100
        // bytes left, a size of 5000 takes 100. So at moves on in each round and the loop ends.
        const size_t take = length >= SNAPSHOT_MODULE_HEADER_SIZE && length <= size - at ? length : size - at;
        // A name that fills all 16 bytes has no NUL, hence the bounded strnlen.
        modules.push_back({ std::string(reinterpret_cast<const char *>(m), strnlen(reinterpret_cast<const char *>(m), 16)),
                            std::vector<uint8_t>(m, m + take) });
        at += take;
    }
    return modules;
}

bool has_magic(const uint8_t *data, size_t size)
{
    // sizeof counts the literal's closing NUL, which is not part of the comparison, so 1 is taken
    // off.
    static const char magic[] = "KELP Snapshot File\x1a";
    return size >= sizeof magic - 1 && std::memcmp(data, magic, sizeof magic - 1) == 0;
}

} // namespace

// A whole file passes through unchanged. Otherwise the baseline's modules are written in their own
// order, each replaced by a given one of the same name, and given modules without a match follow
// at the end: baseline A, B, C with given B and D makes A, given B, C, D.
std::vector<uint8_t> fuzz_snapshot_file(const uint8_t *data, size_t size)
{
    if (has_magic(data, size)) {
        return std::vector<uint8_t>(data, data + size);
    }
    // Read from the baseline file at the first call that needs it and kept for the process; an
    // empty header marks that call.
    static std::vector<uint8_t> header;
    static std::vector<module_bytes_t> baseline;
    if (header.empty()) {
        const std::vector<uint8_t> file = fuzz_read_file(baseline_snapshot);
        header.assign(file.begin(), file.begin() + SNAPSHOT_HEADER_SIZE);
        baseline = modules_of(file.data() + SNAPSHOT_HEADER_SIZE, file.size() - SNAPSHOT_HEADER_SIZE);
    }
    std::vector<module_bytes_t> given = modules_of(data, size);
    // Each given module goes in once. Of two with the same name the first takes the baseline's
    // place, and the second is appended unless the baseline has that name twice.
    std::vector<bool> used(given.size(), false);
    std::vector<uint8_t> file = header;
    for (const module_bytes_t &b : baseline) {
        const module_bytes_t *chosen = &b;
        for (size_t i = 0; i < given.size(); i++) {
            if (!used[i] && given[i].name == b.name) {
                used[i] = true;
                chosen = &given[i];
                break;
            }
        }
        file.insert(file.end(), chosen->bytes.begin(), chosen->bytes.end());
    }
    for (size_t i = 0; i < given.size(); i++) {
        if (!used[i]) {
            file.insert(file.end(), given[i].bytes.begin(), given[i].bytes.end());
        }
    }
    return file;
}

void fuzz_snapshot_seeds(const std::string &prefix, const std::string &whole_file)
{
    const std::vector<uint8_t> file = fuzz_read_file(whole_file);
    // This also catches a file that could not be read, and keeps the size subtraction below from
    // wrapping round.
    if (file.size() < SNAPSHOT_HEADER_SIZE) {
        fuzz_fail("no snapshot in %s", whole_file.c_str());
    }
    fuzz_seed(prefix + "-whole.ksf", file);
    for (const module_bytes_t &m : modules_of(file.data() + SNAPSHOT_HEADER_SIZE, file.size() - SNAPSHOT_HEADER_SIZE)) {
        // Modules over 64 KiB get no seed of their own and appear only in the whole-file seed.
        if (m.bytes.size() <= 65536) {
            fuzz_seed(prefix + "-" + m.name, m.bytes);
        }
    }
}

void fuzz_snapshot_read(const uint8_t *data, size_t size)
{
    const std::string path = fuzz_input_path("in.ksf");
    fuzz_write_file(path, fuzz_snapshot_file(data, size));
    // The machine runs on only from a snapshot that was accepted. The targets that call this set
    // FUZZ_RESTORE_MACHINE, which puts the baseline back in either case.
    if (machine_read_snapshot(path.c_str(), 0) == 0) {
        fuzz_run_frames(2);
    }
}

// ---- Shared readers --------------------------------------------------------------------------

void fuzz_disk_image(const uint8_t *data, size_t size, const char *extension, size_t limit)
{
    const std::string path = fuzz_input_path(std::string("disk.") + extension);
    fuzz_write_file(path, data, size);
    char *preview = image_contents_read_string(IMAGE_CONTENTS_DISK, path.c_str(), 0, 0);
    lib_free(preview);
    // Commodore drives answer "$" with the directory and match "*" with any file name. The error
    // channel is read after each load, and the detach leaves unit 8 empty for the next input.
    if (file_system_attach_disk(8, path.c_str()) == 0) {
        fuzz_load(8, "$", limit);
        fuzz_error_channel(8);
        fuzz_load(8, "*", limit);
        fuzz_error_channel(8);
        file_system_detach_disk(8);
    }
}

void fuzz_tape(const uint8_t *data, size_t size, const char *file_name)
{
    const std::string path = fuzz_input_path(file_name);
    fuzz_write_file(path, data, size);
    // A refused attach does not end the test: the preview and the separate tape handle below still
    // read the same file.
    if (tape_image_attach(1, path.c_str()) == 0) {
        tape_image_detach(1);
    }
    char *preview = image_contents_read_string(IMAGE_CONTENTS_TAPE, path.c_str(), 0, 0);
    lib_free(preview);
    tape_image_t *tape = tape_image_new(path.c_str(), 1);
    if (tape == nullptr) {
        return;
    }
    if (tape_image_seek_to_file(tape, 0) == 0 && tape_image_current_file_record(tape) != nullptr) {
        uint8_t buffer[4096];
        size_t total = 0;
        int n;
        // The total is checked before each read, so reading stops at 1 MiB or less than one buffer
        // beyond it. A result of 0 or below ends it earlier.
        while (total < (1u << 20) && (n = tape_image_read(tape, buffer, sizeof buffer)) > 0) {
            total += static_cast<size_t>(n);
        }
    }
    tape_image_free(tape);
}

std::vector<uint8_t> fuzz_formatted_image(unsigned int type, const char *extension, int files)
{
    const std::string path = fuzz_input_path(std::string("seed.") + extension);
    std::remove(path.c_str());
    if (vdrive_internal_create_format_disk_image(path.c_str(), "FUZZ DISK,FZ", type) != 0) {
        fuzz_fail("cannot make a %s image", extension);
    }
    if (files > 0) {
        if (file_system_attach_disk(8, path.c_str()) != 0) {
            fuzz_fail("cannot attach the %s image", extension);
        }
        for (int n = 0; n < files; n++) {
            std::vector<uint8_t> program = { 0x01, 0x08 };
            // Sizes grow with n: 200, 800, then 1400 bytes after the two-byte load address, so
            // later files take more blocks.
            for (int i = 0; i < 200 + n * 600; i++) {
                program.push_back(static_cast<uint8_t>(i * 7 + n));
            }
            // The second file is sequential, named "DATA 1" with the type and mode after commas;
            // the others give no type.
            const std::string name = n == 1 ? "DATA " + std::to_string(n) + ",S,W" : "PROGRAM " + std::to_string(n);
            fuzz_save(8, name, program);
        }
        // The image is detached before its file is read back and removed.
        file_system_detach_disk(8);
    }
    std::vector<uint8_t> image = fuzz_read_file(path);
    std::remove(path.c_str());
    return image;
}
