// System files: ROM images, key maps, palettes and ROM sets are found by name along the
// search path of the setting "Directory", where "$$" stands for the machine's default
// folders; ROM images are loaded with their size checks.
#include "framework/sysfile.h"

#include <cstring>
#include <string>

#include "framework/cmdline.h"
#include "framework/hostfs.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/translate.h"
#include "framework/util.h"
#include "system/sys.h"

namespace {

char *default_path = nullptr;  // the machine's default folders, ':'-separated
char *system_path = nullptr;   // value of "Directory"
// The form the name search uses: "$$" replaced and relative entries made absolute. It is null
// until sysfile_set_path first runs and again after sysfile_shutdown, and a plain name is then not
// found.
char *expanded_system_path = nullptr;

const resource_string_t resources_string[] = {
    { "Directory", "$$", RESOURCE_EVENT_NONE, nullptr, &system_path, sysfile_set_path, nullptr },
    RESOURCE_STRING_LIST_END
};

const cmdline_option_t cmdline_options[] = {
    { "-directory", SET_RESOURCE, 1, nullptr, nullptr, "Directory", nullptr, IDCLS_P_PATH,
      IDCLS_DEFINE_SEARCH_PATH_TO_LOCATE_SYSTEM_FILES },
    CMDLINE_LIST_END
};

// The host's open modes have no text mode: "rt" and "wt" open as "r" and "w".
std::string host_mode(const char *mode)
{
    std::string m;
    for (const char *p = mode; *p != 0; p++) {
        if (*p != 't') {
            m.push_back(*p);
        }
    }
    return m;
}

// Collapses repeated '/', drops "." components and lets ".." remove the component before
// it (never above the start of the path).
std::string clean_path(const std::string &path)
{
    // Between rounds `out` is empty, "/" or ends in '/'. So "/a/./b/../c" grows to "/a/", then
    // "/a/b/", falls back to "/a/" and ends as "/a/c". The component after the last '/' is copied
    // as it stands, even if it is "." or "..".
    bool absolute = !path.empty() && path[0] == '/';
    std::string out = absolute ? "/" : "";
    size_t root = out.size();
    size_t i = 0;
    while (i < path.size()) {
        size_t next = path.find('/', i);
        bool last = (next == std::string::npos);
        std::string comp = path.substr(i, last ? std::string::npos : next - i);
        i = last ? path.size() : next + 1;
        if (comp.empty() && !last) {
            continue;
        }
        if (comp == "." && !last) {
            continue;
        }
        if (comp == ".." && !last) {
            // Anything beyond root is at least one character and its '/', so size() - 2 cannot
            // wrap. "/a/b/" gives cut 2 and leaves "/a/"; "/a/" gives cut 0, below root 1, and
            // leaves "/"; a relative "a/" has no earlier '/' and becomes empty.
            if (out.size() > root) {
                // out ends with '/': drop the last component and its separator.
                size_t cut = out.find_last_of('/', out.size() - 2);
                out.erase(cut == std::string::npos || cut < root ? root : cut + 1);
            }
            continue;
        }
        out += comp;
        if (!last) {
            out += '/';
        }
    }
    return out;
}

} // namespace

char *hostfs_find_in_path(const char *name, const char *path, int mode)
{
    if (name == nullptr) {
        return nullptr;
    }
    const size_t max_path = static_cast<size_t>(hostfs_max_path_length());
    const size_t name_len = std::strlen(name);

    if (std::strchr(name, '/') != nullptr) {
        // A path is used as it is, made absolute against the current directory.
        std::string prefix;
        if (sys_path_is_relative(name)) {
            char *cwd = hostfs_current_dir();
            if (cwd == nullptr) {
                return nullptr;
            }
            prefix = cwd;
            lib_free(cwd);
            // The current folder may use only about half of the limit: with a limit of 1024 the
            // bound is 513, so a folder of 512 characters passes and one of 513 fails.
            if (prefix.size() + 1 > (max_path + 3) / 2) {
                return nullptr;
            }
            prefix += '/';
        }
        if (prefix.size() + name_len >= max_path - 5) {
            return nullptr;
        }
        return lib_strdup(clean_path(prefix + name).c_str());
    }

    if (path == nullptr) {
        return nullptr;
    }
    const char *p = path;
    // Folders are tried from left to right and the first hit wins, so a file in an earlier folder
    // hides its namesakes in later ones.
    for (;;) {
        const char *end = std::strchr(p, ':');
        std::string dir(p, end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p));
        // A folder that would make the path too long is passed over without ending the search; the
        // 1 counts the separator.
        if (dir.size() + name_len + 1 <= max_path - 5) {
            std::string candidate = dir;
            if (candidate.empty() || candidate.back() != '/') {
                candidate += '/';
            }
            candidate += name;
            if (hostfs_access(candidate.c_str(), mode) == 0) {
                return lib_strdup(candidate.c_str());
            }
        }
        if (end == nullptr) {
            break;
        }
        p = end + 1;
    }
    return nullptr;
}

// Has to run before "Directory" is set: "$$" is replaced at that moment, and a later call here
// does not rebuild the expanded path.
int sysfile_init(const char *emu_id)
{
    lib_free(default_path);
    const char *path = sys_default_sysfile_path(emu_id);
    default_path = lib_strdup(path != nullptr ? path : "");
    return 0;
}

void sysfile_shutdown(void)
{
    lib_free(default_path);
    default_path = nullptr;
    lib_free(expanded_system_path);
    expanded_system_path = nullptr;
}

int sysfile_set_path(const char *value, void *param)
{
    (void)param;
    // An unchanged value is a success too; the path is rebuilt against the current folder.
    util_string_set(&system_path, value);
    lib_free(expanded_system_path);
    expanded_system_path = nullptr;

    // Substitution comes before the split at ':' because the default folders may themselves be a
    // list. With "/x:/y" as defaults and "/home" as current folder, "roms:$$" becomes
    // "/home/roms:/x:/y".
    char *substituted = util_subst(system_path != nullptr ? system_path : "", "$$",
                                   default_path != nullptr ? default_path : "");
    // The folder is read once and written into the result, so a later change of directory does not
    // move the search path until the setting is set again.
    char *cwd = hostfs_current_dir();
    std::string current = cwd != nullptr ? cwd : "";
    lib_free(cwd);

    std::string result;
    const char *p = substituted;
    for (bool first = true;; first = false) {
        const char *end = std::strchr(p, ':');
        std::string entry(p, end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p));
        if (!first) {
            result += ':';
        }
        if (sys_path_is_relative(entry.c_str())) {
            result += current + "/" + entry;
        } else {
            result += entry;
        }
        if (end == nullptr) {
            break;
        }
        p = end + 1;
    }
    lib_free(substituted);
    expanded_system_path = lib_strdup(result.c_str());
    return 0;
}

int sysfile_resources_init(void)
{
    return resources_register_string(resources_string);
}

void sysfile_resources_shutdown(void)
{
    lib_free(system_path);
    system_path = nullptr;
}

int sysfile_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

// The string stays owned here and is freed by the next sysfile_set_path or sysfile_shutdown, so
// callers must not free or keep it.
const char *sysfile_search_path(void)
{
    return expanded_system_path;
}

FILE *sysfile_open(const char *name, char **complete_path_return, const char *open_mode)
{
    // Cleared first so that every failing return below leaves NULL with the caller.
    if (complete_path_return != nullptr) {
        *complete_path_return = nullptr;
    }
    if (name == nullptr || *name == 0) {
        log_error(LOG_DEFAULT, "Missing name for system file.");
        return nullptr;
    }
    // The access mode is fixed at 4 whatever open_mode says, so a plain name must already exist in
    // some folder, even when opened for writing.
    char *p = hostfs_find_in_path(name, expanded_system_path, 4);
    if (p == nullptr) {
        return nullptr;
    }
    FILE *f = std::fopen(p, host_mode(open_mode).c_str());
    // On success a caller that asked for the path takes it over and must lib_free it; otherwise it
    // is released here.
    if (f == nullptr || complete_path_return == nullptr) {
        lib_free(p);
    } else {
        *complete_path_return = p;
    }
    return f;
}

int sysfile_locate(const char *name, char **complete_path_return)
{
    // Really opening the file also catches a missing one whose name holds a '/', which the search
    // returns without a test.
    FILE *f = sysfile_open(name, complete_path_return, "r");
    if (f == nullptr) {
        return -1;
    }
    std::fclose(f);
    return 0;
}

// `dest` must have room for maxsize bytes, and neither size may be negative, as both are converted
// to size_t. A failure after reading has begun can leave `dest` partly changed.
int sysfile_load(const char *name, uint8_t *dest, int minsize, int maxsize)
{
    char *complete_path = nullptr;
    FILE *fp = sysfile_open(name, &complete_path, "r");
    if (fp == nullptr) {
        return -1;
    }
    log_message(LOG_DEFAULT, "Loading system file `%s'.", complete_path);

    int result = -1;
    size_t length = util_file_length(fp);
    size_t min = static_cast<size_t>(minsize);
    size_t max = static_cast<size_t>(maxsize);
    if (length < min) {
        log_error(LOG_DEFAULT, "ROM %s: short file.", complete_path);
    } else {
        bool ok = true;
        // Only an excess of exactly two bytes counts as a start address: with a maximum of 8192, a
        // file of 8194 loses its first two bytes, while one of 8193 loses its last. The two bytes
        // pass through `dest` and the image then overwrites them.
        if (length == max + 2) {
            log_warning(LOG_DEFAULT, "ROM `%s': two bytes too large - removing assumed start address.",
                        complete_path);
            ok = std::fread(dest, 1, 2, fp) == 2;
            length = max;
        }
        if (ok) {
            uint8_t *target = dest;
            // A smaller image is placed at the end of the area: 4096 bytes with a maximum of 8192
            // go to dest + 4096, and the bytes before them stay untouched.
            if (length < max) {
                target = dest + (max - length);
            } else if (length > max) {
                log_warning(LOG_DEFAULT, "ROM `%s': long file, discarding end.", complete_path);
                length = max;
            }
            size_t got = std::fread(target, 1, length, fp);
            // A read that stops early still succeeds if it delivers the minimum, so the result can
            // be less than the file's length.
            if (got >= min) {
                result = static_cast<int>(got);
            }
        }
    }
    std::fclose(fp);
    lib_free(complete_path);
    return result;
}
