// Program start-up and shutdown, the program's paths and default file names, name tests,
// quoting, the debug output and the start-up error report.
#include "system/sys.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <pwd.h>

#include "system/sys_string.h"
#include "system/ui_contract.h"

// Works out where the program lives and where its settings, data and system files belong, and
// carries debug lines and start-up errors outwards. Each folder is computed on first request, from
// the environment or the executable's link, and kept in a static string with a flag beside it. The
// settings and data folders fall back to the boot path when no home folder is found, and the
// default file names are built on the settings folder. sys_shutdown empties these strings, so
// pointers handed out earlier must not be used after it.
static std::string program_path;
static std::string boot_path;
static bool boot_path_known;
static std::string config_dir;
static bool config_dir_known;
static std::string data_dir;
static bool data_dir_known;
static std::string sysfile_path;
static bool sysfile_path_known;

static sys_debug_hook_t debug_hook;

static std::string env_value(const char *name)
{
    // An unset variable and an empty one give the same result, so callers test only for empty.
    const char *v = std::getenv(name);
    return v != nullptr ? std::string(v) : std::string();
}

static std::string home_dir(void)
{
    std::string home = env_value("HOME");
    if (!home.empty()) {
        return home;
    }
    // Without HOME the user database supplies the folder; if that fails too, the empty result
    // makes xdg_dir return empty.
    struct passwd *pw = getpwuid(getuid());
    if (pw != nullptr && pw->pw_dir != nullptr) {
        return pw->pw_dir;
    }
    return std::string();
}

// An XDG base folder: the variable when it holds an absolute path, else the fallback
// below the home folder.
static std::string xdg_dir(const char *variable, const char *fallback)
{
    std::string dir = env_value(variable);
    if (dir.empty() || dir[0] != '/') {
        std::string home = home_dir();
        if (home.empty()) {
            return std::string();
        }
        dir = home + "/" + fallback;
    }
    // Trailing slashes go, so that callers can append "/sorrel": "/home/u/.config//" becomes
    // "/home/u/.config". The size test keeps a lone "/".
    while (dir.size() > 1 && dir.back() == '/') {
        dir.pop_back();
    }
    return dir;
}

// Creates the folder and the folders above it; 0 when it exists afterwards.
static int make_dirs(const std::string &dir)
{
    if (dir.empty()) {
        return -1;
    }
    // Makes one folder per prefix, parents first: "/a/b" makes "/a", then "/a/b". Starting at 1
    // keeps the leading slash from yielding an empty name.
    for (size_t pos = 1; pos <= dir.size(); pos++) {
        if (pos == dir.size() || dir[pos] == '/') {
            std::string part = dir.substr(0, pos);
            if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
                return -1;
            }
        }
    }
    // EEXIST is also what mkdir reports for a plain file of that name, so only this check proves
    // that a folder is there.
    struct stat st;
    return (stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ? 0 : -1;
}

static bool debug_to_stderr(void)
{
    // Unset, empty and "0" mean off; any other value turns the output on. It is read at each call,
    // not cached.
    const char *v = std::getenv("SORREL_DEBUG_STDERR");
    return v != nullptr && v[0] != '\0' && std::strcmp(v, "0") != 0;
}

// Lifetime.

int sys_startup(int *argc, char **argv)
{
    // A peer that closes its socket makes a write fail instead of ending the program.
    std::signal(SIGPIPE, SIG_IGN);
    if (argc != nullptr && *argc > 0 && argv != nullptr && argv[0] != nullptr) {
        program_path = argv[0];
    }
    return 0;
}

void sys_shutdown(void)
{
    program_path.clear();
    program_path.shrink_to_fit();
    boot_path.clear();
    boot_path.shrink_to_fit();
    boot_path_known = false;
    config_dir.clear();
    config_dir.shrink_to_fit();
    config_dir_known = false;
    data_dir.clear();
    data_dir.shrink_to_fit();
    data_dir_known = false;
    sysfile_path.clear();
    sysfile_path.shrink_to_fit();
    sysfile_path_known = false;
}

void sys_startup_error(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    // The first vsnprintf only measures and uses up its argument list, so it gets a copy and the
    // second pass keeps the original.
    va_list ap2;
    va_copy(ap2, ap);
    int n = std::vsnprintf(nullptr, 0, format, ap2);
    va_end(ap2);
    std::string text;
    if (n > 0) {
        // One byte more than the text, for the terminator vsnprintf writes; the second resize
        // drops it again. An empty or failed format leaves the text empty, and it is still
        // reported.
        text.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), format, ap);
        text.resize(static_cast<size_t>(n));
    }
    va_end(ap);
    ui_error_string(text.c_str());
}

// Names and paths.

char *sys_program_name(void)
{
    std::string path = program_path;
    if (path.empty()) {
        // Used when no argv[0] was stored or after sys_shutdown. readlink adds no terminator,
        // hence the explicit length.
        char buf[4096];
        ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n > 0) {
            path.assign(buf, static_cast<size_t>(n));
        }
    }
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Cuts at the first dot, not the last: "/opt/kelp.1.bin" gives "kelp".
    size_t dot = name.find('.');
    if (dot != std::string::npos) {
        name.resize(dot);
    }
    return sys_new_string(name);
}

const char *sys_boot_path(void)
{
    if (!boot_path_known) {
        std::string exe;
        std::string buf(256, '\0');
        for (;;) {
            ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
            if (n < 0) {
                break;
            }
            // readlink truncates silently, so a completely filled buffer may hold only part of the
            // path. Only a shorter result is accepted; otherwise the buffer doubles, 256 to 512
            // and on, and the link is read again.
            if (static_cast<size_t>(n) < buf.size()) {
                exe.assign(buf.data(), static_cast<size_t>(n));
                break;
            }
            buf.resize(buf.size() * 2);
        }
        const size_t slash = exe.rfind('/');
        // "/opt/bin/kelp" gives "/opt/bin", "/kelp" keeps its slash and gives "/", and an
        // unreadable link gives ".".
        boot_path = slash == std::string::npos ? std::string(".") : exe.substr(0, slash == 0 ? 1 : slash);
        boot_path_known = true;
        // A note for whoever watches the debug output; not a log line, so not for the hook.
        if (debug_to_stderr()) {
            std::fprintf(stderr, "boot path:%s\n", boot_path.c_str());
        }
    }
    return boot_path.c_str();
}

const char *sys_config_dir(void)
{
    if (!config_dir_known) {
        std::string base = xdg_dir("XDG_CONFIG_HOME", ".config");
        config_dir = base.empty() ? std::string(sys_boot_path()) : base + "/sorrel";
        config_dir_known = true;
    }
    return config_dir.c_str();
}

const char *sys_data_dir(void)
{
    if (!data_dir_known) {
        std::string base = xdg_dir("XDG_DATA_HOME", ".local/share");
        data_dir = base.empty() ? std::string(sys_boot_path()) : base + "/sorrel";
        data_dir_known = true;
    }
    return data_dir.c_str();
}

int sys_make_dirs(const char *dir)
{
    return dir != nullptr ? make_dirs(dir) : -1;
}

// Makes the settings folder first, since fopen creates no folders. Mode "w" empties the log of the
// previous run; the result is null when the folder or the file cannot be made.
FILE *sys_open_default_log_file(void)
{
    std::string dir = sys_config_dir();
    if (make_dirs(dir) != 0) {
        return nullptr;
    }
    return std::fopen((dir + "/kelp.log").c_str(), "w");
}

char *sys_default_fliplist_name(void)
{
    return sys_new_string(std::string(sys_config_dir()) + "/fliplist-C64DTV.kfl");
}

char *sys_default_resource_file_name(void)
{
    return sys_new_string(std::string(sys_config_dir()) + "/kelp.ini");
}

char *sys_default_save_resource_file_name(void)
{
    // Unlike the plain name lookup, this prepares the folder for writing. The name is returned
    // even when that fails.
    make_dirs(sys_config_dir());
    return sys_default_resource_file_name();
}

// Builds a colon-separated search list: for each base, the machine's folder, then DRIVES, then
// PRINTER. With three bases that makes nine entries, the user's data folder first and
// /usr/share/sorrel last. The list is kept, so the machine named in the first call holds until
// sys_shutdown.
const char *sys_default_sysfile_path(const char *machine)
{
    if (!sysfile_path_known) {
        std::string bases[3];
        int count = 0;
        std::string data = xdg_dir("XDG_DATA_HOME", ".local/share");
        if (!data.empty()) {
            bases[count++] = data + "/sorrel";
        }
        bases[count++] = sys_boot_path();
        bases[count++] = "/usr/share/sorrel";
        const char *folders[3] = {machine != nullptr ? machine : "", "DRIVES", "PRINTER"};
        for (int i = 0; i < count; i++) {
            std::string base = bases[i];
            if (base.size() > 1 && base.back() == '/') {
                base.pop_back();
            }
            for (const char *folder : folders) {
                if (!sysfile_path.empty()) {
                    sysfile_path += ':';
                }
                // A base of "/" counts as empty here, giving "/DRIVES" instead of "//DRIVES".
                sysfile_path += (base == "/" ? std::string() : base) + "/" + folder;
            }
        }
        sysfile_path_known = true;
    }
    return sysfile_path.c_str();
}

char *sys_backup_file_name(const char *fname)
{
    if (fname == nullptr) {
        return nullptr;
    }
    std::string name = fname;
    if (!name.empty()) {
        // The last character is replaced, not followed, so the length stays the same: "kelp.ini"
        // becomes "kelp.in~". An empty name stays empty.
        name.back() = '~';
    }
    return sys_new_string(name);
}

int sys_path_is_relative(const char *path)
{
    // Null counts as not relative, while an empty string counts as relative.
    if (path == nullptr || path[0] == '/') {
        return 0;
    }
    return 1;
}

int sys_expand_path(char **return_path, const char *orig_name)
{
    *return_path = sys_new_string(orig_name != nullptr ? orig_name : "");
    return 0;
}

char *sys_quote_string(const char *text)
{
    return sys_new_string(std::string("\"") + (text != nullptr ? text : "") + "\"");
}

char *sys_quote_path(const char *path)
{
    // The expanded copy belongs to this function and is freed once quoted; the quoted string
    // passes to the caller.
    char *expanded = nullptr;
    sys_expand_path(&expanded, path);
    char *quoted = sys_quote_string(expanded);
    std::free(expanded);
    return quoted;
}

int sys_file_is_gzip(const char *name)
{
    if (name == nullptr) {
        return 0;
    }
    size_t len = std::strlen(name);
    // Needs at least one character before ".gz", so a file named just ".gz" does not match here.
    if (len >= 4 && strcasecmp(name + len - 3, ".gz") == 0) {
        return 1;
    }
    if (len >= 3 && strcasecmp(name + len - 2, ".z") == 0) {
        return 1;
    }
    // Accepts any ending of a dot, two characters and z, such as "disk.tgz".
    if (len >= 4 && (name[len - 1] == 'z' || name[len - 1] == 'Z') && name[len - 4] == '.') {
        return 1;
    }
    return 0;
}

int sys_compress_done_hook(const char *)
{
    return 0;
}

// Debug output.

void sys_debug_output(const char *text)
{
    if (text == nullptr) {
        return;
    }
    // The hook gets the text unchanged, and the stderr copy is independent of it. Only stderr has
    // a missing newline added.
    if (debug_hook != nullptr) {
        debug_hook(text);
    }
    if (debug_to_stderr()) {
        std::fputs(text, stderr);
        size_t len = std::strlen(text);
        if (len == 0 || text[len - 1] != '\n') {
            std::fputc('\n', stderr);
        }
    }
}

sys_debug_hook_t sys_set_debug_hook(sys_debug_hook_t hook)
{
    sys_debug_hook_t old = debug_hook;
    debug_hook = hook;
    return old;
}

int sys_log_debug_line(const char *prefix, const char *line)
{
    // Null parts count as empty. An empty prefix still leaves both spaces: "" and "ready" give
    // "***  ready".
    std::string text = std::string("*** ") + (prefix != nullptr ? prefix : "") + " " +
                       (line != nullptr ? line : "") + "\n";
    sys_debug_output(text.c_str());
    return 0;
}

// Frame hooks that reach the user interface.

void sys_display_speed(double speed, double frame_rate, int warp_enabled)
{
    ui_display_speed(static_cast<float>(speed), static_cast<float>(frame_rate), warp_enabled);
}

void sys_postsync(void)
{
    // User interface events are dispatched last, after the trace and the signal poll of the same
    // call.
    sys_frame_trace();
    sys_signals_poll();
    ui_dispatch_events();
}
