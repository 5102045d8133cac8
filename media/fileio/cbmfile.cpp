// Plain host files: the host name is the CBM name converted to ASCII. A name with wildcards
// opens the first file of the directory listing that it matches; the listing's "." and ".."
// and its folders are no files and are passed over.
#include "media/fileio/fileio.h"

#include <cstring>
#include <string>

#include "framework/hostfs.h"
#include "framework/lib.h"
#include "framework/util.h"
#include "media/cbmdos.h"
#include "media/charset.h"

namespace {

std::string ascii_of(const char *petscii)
{
    // The conversion works in place, so it is done on a copy and the caller's name stays
    // unchanged.
    std::string s = petscii;
    charset_convert_string(s.data(), CONVERT_TO_ASCII);
    return s;
}

std::string joined(const char *path, const std::string &name)
{
    return util_join_path(path != nullptr ? path : "", name);
}

bool is_directory(const char *path, const std::string &name)
{
    uint32_t size = 0;
    unsigned int directory = 0;
    // A name that cannot be looked up counts as no directory, so a missing file passes this test
    // and can still be created by a write.
    return hostfs_stat(joined(path, name).c_str(), &size, &directory) == 0 && directory != 0;
}

bool exists(const char *path, const std::string &name)
{
    uint32_t size = 0;
    unsigned int directory = 0;
    // Folders count as well, so a rename onto the name of a folder is refused.
    return hostfs_stat(joined(path, name).c_str(), &size, &directory) == 0;
}

// The first file of the directory that the padded pattern matches; empty when none does.
std::string find_match(const char *path, const std::string &pattern)
{
    // The pattern is already ASCII, like the host's entries, so both are padded and compared
    // without another conversion. Each padded name is a separate buffer that has to be freed here.
    uint8_t *padded = cbmdos_pad_name(reinterpret_cast<const uint8_t *>(pattern.data()),
                                      static_cast<unsigned int>(pattern.size()));
    std::string match;
    hostfs_dir_t *dir = hostfs_opendir(path != nullptr ? path : "");
    if (dir != nullptr) {
        // The test for an empty match comes first, so no further entry is read once one has been
        // found.
        for (const char *entry; match.empty() && (entry = hostfs_readdir(dir)) != nullptr;) {
            if (std::strcmp(entry, ".") == 0 || std::strcmp(entry, "..") == 0) {
                continue;
            }
            uint8_t *name = cbmdos_pad_name(reinterpret_cast<const uint8_t *>(entry),
                                            static_cast<unsigned int>(std::strlen(entry)));
            // The folder test asks the host about the entry, so it runs only for names that match.
            if (cbmdos_match_wildcard(padded, name) && !is_directory(path, entry)) {
                match = entry;
            }
            lib_free(name);
        }
        hostfs_closedir(dir);
    }
    lib_free(padded);
    return match;
}

} // namespace

// The caller gets an info block that holds the open raw file and its own copy of the name, or NULL
// when nothing was opened.
fileio_info_t *cbmfile_open(const char *file_name, const char *path, unsigned int command, unsigned int type)
{
    const unsigned int mode = command & FILEIO_COMMAND_MASK;
    if (mode != FILEIO_COMMAND_READ && mode != FILEIO_COMMAND_WRITE && mode != FILEIO_COMMAND_APPEND) {
        return nullptr;
    }
    // A host name is used exactly as given: it is neither converted nor searched for wildcards.
    const bool host_name = (command & FILEIO_COMMAND_FSNAME) != 0;
    std::string name = host_name ? std::string(file_name) : ascii_of(file_name);
    if (!host_name
        && cbmdos_has_wildcard(reinterpret_cast<const uint8_t *>(name.data()), static_cast<unsigned int>(name.size()))) {
        name = find_match(path, name);
        if (name.empty()) {
            // Holds for writing too: a pattern without a match never creates a file with a
            // wildcard in its name.
            return nullptr;
        }
    }
    // Appending needs a file to append to.
    if (is_directory(path, name) || (mode == FILEIO_COMMAND_APPEND && !exists(path, name))) {
        return nullptr;
    }
    rawfile_t *raw = rawfile_open(name.c_str(), path, mode);
    if (raw == nullptr) {
        return nullptr;
    }
    auto *info = static_cast<fileio_info_t *>(lib_malloc(sizeof(fileio_info_t)));
    // Built from the name the caller asked for, so after a wildcard open it holds the pattern and
    // not the matched entry.
    std::string cbm_name = file_name;
    if (host_name) {
        charset_convert_string(cbm_name.data(), CONVERT_TO_PETSCII);
    }
    info->name = reinterpret_cast<uint8_t *>(lib_strdup(cbm_name.c_str()));
    info->length = static_cast<unsigned int>(cbm_name.size());
    info->type = type;
    info->format = FILEIO_FORMAT_RAW;
    info->rawfile = raw;
    return info;
}

// Wildcards are not expanded. The target is checked before the host is asked, so an existing file
// is not replaced, and renaming a file to its own name gives FILEIO_FILE_EXISTS.
unsigned int cbmfile_rename(const char *src_name, const char *dest_name, const char *path)
{
    const std::string src = ascii_of(src_name);
    const std::string dest = ascii_of(dest_name);
    if (!exists(path, src)) {
        return FILEIO_FILE_FAILED;
    }
    if (exists(path, dest)) {
        return FILEIO_FILE_EXISTS;
    }
    const unsigned int result = rawfile_rename(src.c_str(), dest.c_str(), path);
    // Only success and a permission error pass through; every other result becomes a plain
    // failure.
    return result == FILEIO_FILE_OK || result == FILEIO_FILE_PERMISSION ? result : FILEIO_FILE_FAILED;
}

unsigned int cbmfile_scratch(const char *file_name, const char *path)
{
    const std::string name = ascii_of(file_name);
    // The name is taken literally, and unlike in a rename, a permission error is also reported as
    // a plain failure.
    return rawfile_remove(name.c_str(), path) == FILEIO_FILE_SCRATCHED ? FILEIO_FILE_SCRATCHED : FILEIO_FILE_FAILED;
}
