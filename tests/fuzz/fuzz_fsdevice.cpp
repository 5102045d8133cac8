// The file-system device of unit 8 on a folder of its own: the input is a run of bus
// operations (OPEN with a name, reads, writes, CLOSE, channel-15 commands, the error
// channel). The run fails when anything outside the unit's folder is reached: every host
// call of the program that names a path (open, stat, opendir, mkdir, remove, rename...)
// is checked while the operations run, and the files beside the unit's folder must stay
// as they were.
#include "harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "framework/resources.h"
#include "media/fsdevice/fsdevice.h"
#include "media/fsdevice/fsdevice_internal.h"
#include "support/tapeimage.h"
#include "support/p00file.h"

namespace fs = std::filesystem;

namespace {

std::string top;          // the folder around the unit's folder
std::string unit_folder;  // the unit's folder
std::string temp_folder;  // where the program unpacks compressed files
// check_path does nothing while this is false. one() sets it for the run of bus operations only,
// so the set-up and the comparison of files can use paths outside the unit's folder.
bool guarding = false;

// Deletes the folder and builds it anew, so each input starts from the same files whatever the
// last one saved, renamed or scratched. init() calls it once and one() after every input. The
// error code overload keeps remove_all from throwing.
void make_unit_folder(void)
{
    std::error_code ec;
    fs::remove_all(unit_folder, ec);
    fs::create_directories(unit_folder + "/sub");
    fuzz_write_file(unit_folder + "/GAME.P00", p00_file("GAME", { 0x01, 0x08, 1, 2, 3, 4, 5 }));
    const std::string notes = "some notes\n";
    fuzz_write_file(unit_folder + "/notes.txt", std::vector<uint8_t>(notes.begin(), notes.end()));
    fuzz_write_file(unit_folder + "/sub/inner", { 0x00, 0xc0, 0xea, 0x60 });
    t64_entry entry;
    entry.name = "TAPED";
    entry.data = counting_bytes(100);
    // The end address is exclusive: start plus the 100 data bytes.
    entry.end = static_cast<uint16_t>(entry.start + entry.data.size());
    fuzz_write_file(unit_folder + "/tape.t64", t64_image({ entry }));
}

// Names, sizes and bytes of every file beside the unit's folder.
std::map<std::string, std::vector<uint8_t>> outside(void)
{
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto &e : fs::recursive_directory_iterator(top)) {
        const std::string path = e.path().string();
        // The slash in the prefix matters: without it a neighbour such as "unit2" would be skipped
        // as if it were part of "unit", and a change to it would go unnoticed.
        if (path == unit_folder || path.compare(0, unit_folder.size() + 1, unit_folder + "/") == 0) {
            continue;
        }
        // A directory gets the one-byte marker 'D', so one that is made or removed also changes
        // the map.
        files[path] = e.is_regular_file() ? fuzz_read_file(path) : std::vector<uint8_t>{ 'D' };
    }
    return files;
}

// Taken once, at the end of init(), and compared after every input. The files beside the folder
// are not rebuilt between inputs, since any change to them ends in a failure.
std::map<std::string, std::vector<uint8_t>> outside_before;

// The order counts: the paths are set before make_unit_folder() uses them, and the record of the
// outside files is taken last, when all of them exist. one() relies on all of this.
void init(void)
{
    top = fuzz_path("fs");
    unit_folder = top + "/unit";
    temp_folder = fuzz_path("tmp");
    fs::create_directories(top + "/zzbeside");
    const std::string secret = "SORREL-FUZZ-OUTSIDE";
    fuzz_write_file(top + "/zzsecret", std::vector<uint8_t>(secret.begin(), secret.end()));
    fuzz_write_file(top + "/zzbeside/zzvictim", std::vector<uint8_t>(secret.begin(), secret.end()));
    fuzz_write_file(top + "/zzsecret.p00", p00_file("ZZSECRET", { 1, 2 }));
    make_unit_folder();
    resources_set_string("FSDevice8Dir", unit_folder.c_str());
    resources_set_int("FileSystemDevice8", 1);
    outside_before = outside();
}

// ---- The guard over the host calls ------------------------------------------------------------

bool inside(const std::string &folder, const fs::path &p)
{
    const std::string s = p.string();
    // The folder itself or anything below it. With the folder "/t/fs/unit", "/t/fs/unit/sub"
    // matches and "/t/fs/unit2" does not, as its next character is no slash.
    return s == folder || s.compare(0, folder.size() + 1, folder + "/") == 0;
}

// Works on the text of the path and calls none of the wrapped functions itself, so it cannot
// re-enter through them.
void check_path(const char *call, const char *path)
{
    if (!guarding || path == nullptr) {
        return;
    }
    fs::path p(path);
    // A relative path means what the host would make of it, so it is joined to the current
    // directory at the time of the call.
    if (p.is_relative()) {
        char cwd[4096];
        p = fs::path(getcwd(cwd, sizeof cwd) != nullptr ? cwd : "/") / p;
    }
    // Folds "." and ".." before the comparison: "unit/../zzsecret" begins with the unit's folder
    // as text, but becomes "zzsecret" beside it and is caught.
    p = p.lexically_normal();
    std::string s = p.string();
    // Normalizing can leave a slash at the end ("unit/sub/.." gives "unit/"). The size test keeps
    // the root "/" from becoming empty.
    while (s.size() > 1 && s.back() == '/') {
        s.pop_back();
    }
    if (!inside(unit_folder, s) && !inside(temp_folder, s)) {
        // Cleared first, so that file calls made while reporting the failure are not checked in
        // turn.
        guarding = false;
        fuzz_fail("%s reached %s, outside the unit's folder %s", call, path, unit_folder.c_str());
    }
}

} // namespace

extern "C" {
// The names follow the linker's --wrap option: a call to fopen goes to __wrap_fopen, and
// __real_fopen is the C library's own. A further host call needs its declaration here, a wrapper
// below and its own --wrap option at link time. The wrappers check the path before they forward
// the call.
FILE *__real_fopen(const char *path, const char *mode);
FILE *__real_fopen64(const char *path, const char *mode);
int __real_open(const char *path, int flags, ...);
int __real_open64(const char *path, int flags, ...);
DIR *__real_opendir(const char *path);
int __real_stat(const char *path, struct stat *st);
int __real_lstat(const char *path, struct stat *st);
int __real_access(const char *path, int mode);
int __real_mkdir(const char *path, mode_t mode);
int __real_rmdir(const char *path);
int __real_remove(const char *path);
int __real_unlink(const char *path);
int __real_rename(const char *from, const char *to);
int __real_chdir(const char *path);
int __real_truncate(const char *path, off_t length);

FILE *__wrap_fopen(const char *path, const char *mode)
{
    check_path("fopen", path);
    return __real_fopen(path, mode);
}
FILE *__wrap_fopen64(const char *path, const char *mode)
{
    check_path("fopen64", path);
    return __real_fopen64(path, mode);
}
int __wrap_open(const char *path, int flags, ...)
{
    check_path("open", path);
    va_list ap;
    va_start(ap, flags);
    // The caller passes a mode only with O_CREAT, and reading an argument that was not passed is
    // undefined. It is fetched as int and then converted to mode_t.
    const mode_t mode = (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(ap, int)) : 0;
    va_end(ap);
    return __real_open(path, flags, mode);
}
int __wrap_open64(const char *path, int flags, ...)
{
    check_path("open64", path);
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(ap, int)) : 0;
    va_end(ap);
    return __real_open64(path, flags, mode);
}
DIR *__wrap_opendir(const char *path)
{
    check_path("opendir", path);
    return __real_opendir(path);
}
int __wrap_stat(const char *path, struct stat *st)
{
    check_path("stat", path);
    return __real_stat(path, st);
}
int __wrap_lstat(const char *path, struct stat *st)
{
    check_path("lstat", path);
    return __real_lstat(path, st);
}
int __wrap_access(const char *path, int mode)
{
    // The compressed-file layer looks for its unpacking programs along PATH.
    if (mode != X_OK) {
        // Only a mode of exactly X_OK goes unchecked; R_OK | X_OK is still checked.
        check_path("access", path);
    }
    return __real_access(path, mode);
}
int __wrap_mkdir(const char *path, mode_t mode)
{
    check_path("mkdir", path);
    return __real_mkdir(path, mode);
}
int __wrap_rmdir(const char *path)
{
    check_path("rmdir", path);
    return __real_rmdir(path);
}
int __wrap_remove(const char *path)
{
    check_path("remove", path);
    return __real_remove(path);
}
int __wrap_unlink(const char *path)
{
    check_path("unlink", path);
    return __real_unlink(path);
}
int __wrap_rename(const char *from, const char *to)
{
    // Both ends are checked, so moving a file out of the folder is caught as well as moving one
    // in.
    check_path("rename", from);
    check_path("rename", to);
    return __real_rename(from, to);
}
int __wrap_chdir(const char *path)
{
    check_path("chdir", path);
    return __real_chdir(path);
}
int __wrap_truncate(const char *path, off_t length)
{
    check_path("truncate", path);
    return __real_truncate(path, length);
}
}

namespace {

// ---- The operations ------------------------------------------------------------------------

enum { OP_OPEN, OP_READ, OP_WRITE, OP_CLOSE, OP_COMMAND, OP_ERROR, OP_KINDS };
// Bounds the work of one input; whatever follows the 64th operation is ignored.
constexpr size_t most_operations = 64;

// Appends one record in the form one() decodes: kind and channel in a byte, the payload's length
// in a byte, the payload. A command on channel 15 is 4 + 6 * 15 = 94, and 94 % 6 = 4 and 94 / 6 =
// 15 give both back. The payload may be at most 255 bytes long.
void add(std::vector<uint8_t> *input, unsigned int kind, unsigned int channel, const std::string &payload = "")
{
    input->push_back(static_cast<uint8_t>(kind + OP_KINDS * channel));
    input->push_back(static_cast<uint8_t>(payload.size()));
    input->insert(input->end(), payload.begin(), payload.end());
}

std::vector<uint8_t> load_of(const std::string &name)
{
    std::vector<uint8_t> input;
    add(&input, OP_OPEN, 0, name);
    add(&input, OP_READ, 0);
    add(&input, OP_CLOSE, 0);
    add(&input, OP_ERROR, 15);
    return input;
}

void seeds(void)
{
    int n = 0;
    for (const std::string &name : std::vector<std::string>{ "$", "$:*", "$:G*", "$:SUB", "$:SUB/*", "GAME", "NOTES.TXT", "TAPE.T64",
                                    "G?ME", "SUB", "0:GAME,P,R", "../ZZSECRET", "$:..", std::string("..\0", 3) }) {
        // The counter runs on into the commands below, so the loads are load0 to load13 and the
        // commands start at command14.
        fuzz_seed("load" + std::to_string(n++), load_of(name));
    }
    std::vector<uint8_t> save;
    add(&save, OP_OPEN, 1, "NEW,S,W");
    add(&save, OP_WRITE, 1, "HELLO");
    add(&save, OP_CLOSE, 1);
    // Appends to the file the first three operations wrote, so that one has to be closed before.
    add(&save, OP_OPEN, 2, "NEW,S,A");
    add(&save, OP_WRITE, 2, "MORE");
    add(&save, OP_CLOSE, 2);
    add(&save, OP_OPEN, 3, "@0:GAME,P,W");
    add(&save, OP_WRITE, 3, "\x01\x08");
    add(&save, OP_CLOSE, 3);
    add(&save, OP_ERROR, 15);
    fuzz_seed("save", save);
    for (const std::string &command : std::vector<std::string>{ "CD:SUB", "CD\x5f", "MD:MADE", "RD:SUB", "R:RENAMED=GAME", "S:NOTES.TXT",
                                       "/:SUB", "/:PART,1234,C", "UI", "I0", "M-R\x00\x10\x08", "CD:..",
                                       std::string("CD:..\0", 6) }) {
        std::vector<uint8_t> input;
        add(&input, OP_COMMAND, 15, command);
        add(&input, OP_ERROR, 15);
        // The listing after the command shows the folder as the command left it.
        add(&input, OP_OPEN, 0, "$");
        add(&input, OP_READ, 0);
        add(&input, OP_CLOSE, 0);
        fuzz_seed("command" + std::to_string(n++), input);
    }
}

void one(const uint8_t *data, size_t size)
{
    guarding = true;
    size_t at = 0;
    for (size_t n = 0; n < most_operations && at < size; n++) {
        const unsigned int op = data[at++];
        size_t length = 0;
        // Any input decodes: a last operation without a length byte has an empty payload, and a
        // length beyond the end is cut to the bytes that are left.
        if (at < size) {
            length = data[at++];
            length = std::min(length, size - at);
        }
        const std::vector<uint8_t> payload(data + at, data + at + length);
        at += length;
        // Operation bytes from 96 up wrap around to channel 0 again.
        const unsigned int channel = (op / OP_KINDS) % 16;
        switch (op % OP_KINDS) {
        case OP_OPEN:
            fuzz_bus_open(8, channel, payload);
            break;
        case OP_READ:
            fuzz_bus_read(8, channel, 8192);
            break;
        case OP_WRITE:
            fuzz_bus_write(8, channel, payload);
            break;
        case OP_CLOSE:
            fuzz_bus_close(8, channel);
            break;
        case OP_COMMAND:
            // Commands go to channel 15 whatever channel the operation byte holds.
            fuzz_bus_write(8, 15, payload);
            break;
        default:
            fuzz_error_channel(8);
            break;
        }
    }
    // Closed while the guard is still on, so paths used in closing files are checked too, and
    // before the comparison below.
    fsdevice_close_all(8);
    // Has to be off before outside(), which reads the very files the guard refuses.
    guarding = false;
    if (outside() != outside_before) {
        fuzz_fail("the files beside the unit's folder %s changed", unit_folder.c_str());
    }
    // An input can change the device's directory and the files in it, so the device, its setting
    // and the folder are put back for the next one.
    fsdevice_init();
    resources_set_string("FSDevice8Dir", unit_folder.c_str());
    make_unit_folder();
}

} // namespace

// No restore flags are given, as one() puts back its own state at its end.
const fuzz_target_t fuzz_target = { "fsdevice", 0, 0, seeds, one, init };
