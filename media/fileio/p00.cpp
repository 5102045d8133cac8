// P00 files: a 26-byte header ("C64File", a zero, the CBM name in 16 bytes padded with zeros,
// a zero and the record length of a REL file) in front of the data, under a host name of at
// most eight characters, a point, the type's letter and two digits. A file is found by the
// name in its header; a new one gets the lowest free number. A rename moves the host file to
// its new name first and rewrites the header after, so that a failure leaves it as it was.
#include "media/fileio/fileio.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/hostfs.h"
#include "framework/lib.h"
#include "framework/util.h"
#include "media/cbmdos.h"

namespace {

// Maps CBM names to P00 files and back. Looking a name up means reading the directory, keeping the
// entries with a fitting extension and comparing the name in each header until one matches;
// creating a file means deriving a short host name and then writing the header. Open, rename and
// scratch are built on these steps and free the host names they get. Nothing is cached, so each
// call goes by the directory as it is at that moment.
constexpr char magic[8] = { 'C', '6', '4', 'F', 'i', 'l', 'e', 0 };
constexpr unsigned int name_length = 16;
constexpr unsigned int base_length = 8;
// The index of a letter is the DOS file type, so the order matters: p00_type_from_name returns the
// index and p00_make_host_name picks the letter by it.
constexpr char type_letters[] = { 'D', 'S', 'P', 'U', 'R' };

std::string joined(const char *path, const std::string &name)
{
    return util_join_path(path != nullptr ? path : "", name);
}

bool exists(const char *path, const std::string &name)
{
    uint32_t size = 0;
    unsigned int directory = 0;
    return hostfs_stat(joined(path, name).c_str(), &size, &directory) == 0;
}

// The first 16 bytes of a CBM name, padded with zero bytes.
void header_name(const char *cbm_name, uint8_t *out)
{
    // The buffer needs 17 bytes: 16 for the name and a zero that ends a full-length name for the
    // strlen in p00_open.
    std::memset(out, 0, name_length + 1);
    const size_t n = std::strlen(cbm_name);
    std::memcpy(out, cbm_name, n < name_length ? n : name_length);
}

// Whether the file's header name matches the padded CBM pattern.
bool header_matches(const char *path, const char *host_name, const uint8_t *pattern)
{
    rawfile_t *fd = rawfile_open(host_name, path, FILEIO_COMMAND_READ);
    if (fd == nullptr) {
        return false;
    }
    uint8_t name[name_length + 1];
    const bool valid = p00_read_header(fd, name, nullptr) == 0;
    rawfile_close(fd);
    if (!valid) {
        return false;
    }
    // The header pads with zeros, but the comparison works with 0xa0, the padding of CBM directory
    // names, so the zeros are changed first.
    for (unsigned int i = 0; i < name_length; i++) {
        if (name[i] == 0) {
            name[i] = 0xa0;
        }
    }
    return cbmdos_match_wildcard(pattern, name) != 0;
}

// Removes characters of the kind the test picks, from the last towards the first, until the
// base is short enough.
template <typename Pick>
void shorten(std::string *base, Pick pick)
{
    // Going backwards, an erase shifts only characters already looked at, so none is missed. The
    // size is tested before each step, so removal stops as soon as eight are left.
    for (size_t i = base->size(); i-- > 0 && base->size() > base_length;) {
        if (pick(static_cast<unsigned char>((*base)[i]))) {
            base->erase(i, 1);
        }
    }
}

} // namespace

int p00_type_from_name(const char *name)
{
    const char *dot = std::strrchr(name, '.');
    // The length is tested first, so dot[1] to dot[3] exist when they are read. GAME.P00 passes
    // and gives 2, the index of P; GAME.PRG fails at the digits.
    if (dot == nullptr || std::strlen(dot + 1) != 3 || !std::isdigit(static_cast<unsigned char>(dot[2]))
        || !std::isdigit(static_cast<unsigned char>(dot[3]))) {
        return -1;
    }
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(dot[1])));
    for (int type = 0; type < static_cast<int>(sizeof type_letters); type++) {
        if (type_letters[type] == letter) {
            return type;
        }
    }
    return -1;
}

int p00_read_header(rawfile_t *fd, uint8_t *cbmname_return, unsigned int *recsize_return)
{
    uint8_t header[P00_HDR_LEN];
    // Reads on from the current position, so fd must stand at the start of the file; afterwards it
    // stands at the first data byte. A file shorter than the header is refused too.
    if (rawfile_read(fd, header, sizeof header) != sizeof header || std::memcmp(header, magic, sizeof magic) != 0) {
        return -1;
    }
    // The name field is 16 bytes, whatever follows it.
    std::memcpy(cbmname_return, header + sizeof magic, name_length);
    cbmname_return[name_length] = 0;
    if (recsize_return != nullptr) {
        *recsize_return = header[25];
    }
    return 0;
}

int p00_write_header(rawfile_t *fd, const uint8_t *cbmname, uint8_t recsize)
{
    uint8_t header[P00_HDR_LEN] = {};
    std::memcpy(header, magic, sizeof magic);
    std::memcpy(header + sizeof magic, cbmname, name_length);
    // Bytes 0-7 are the magic, 8-23 the name, and 24 stays zero, which puts the record length at
    // 25.
    header[25] = recsize;
    if (rawfile_seek_set(fd, 0) != 0 || rawfile_write(fd, header, sizeof header) != sizeof header) {
        return -1;
    }
    return 0;
}

char *p00_find_file(const char *file_name, const char *path)
{
    hostfs_dir_t *dir = hostfs_opendir(path != nullptr ? path : "");
    if (dir == nullptr) {
        return nullptr;
    }
    uint8_t *pattern = cbmdos_pad_name(reinterpret_cast<const uint8_t *>(file_name),
                                       static_cast<unsigned int>(std::strlen(file_name)));
    char *found = nullptr;
    for (const char *entry; found == nullptr && (entry = hostfs_readdir(dir)) != nullptr;) {
        if (p00_type_from_name(entry) >= 0 && header_matches(path, entry, pattern)) {
            found = lib_strdup(entry);
        }
    }
    lib_free(pattern);
    hostfs_closedir(dir);
    return found;
}

// Keeps letters (as capitals) and digits of the first 16 characters, turns a blank or hyphen into
// an underscore and drops the rest; the passes then shorten the result. MAZE-RUNNER 2 becomes
// MAZE_RUNNER_2, without underscores MAZERUNNER2, and after losing E, U and E from the end
// MAZRNNR2. With type 2 the host name is MAZRNNR2.P00 if that is free.
char *p00_make_host_name(const char *file_name, unsigned int type, const char *path)
{
    if (type >= sizeof type_letters) {
        return nullptr;
    }
    std::string base;
    for (size_t i = 0; file_name[i] != 0 && i < name_length; i++) {
        const auto c = static_cast<unsigned char>(file_name[i]);
        if (c == ' ' || c == '-') {
            base += '_';
        } else if (c >= 'a' && c <= 'z') {
            base += static_cast<char>(c - 'a' + 'A');
        } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            base += static_cast<char>(c);
        }
    }
    if (base.empty()) {
        base.push_back('_');
    }
    shorten(&base, [](unsigned char c) { return c == '_'; });
    shorten(&base, [](unsigned char c) { return std::strchr("AEIOU", c) != nullptr && c != 0; });
    shorten(&base, [](unsigned char c) { return c >= 'A' && c <= 'Z'; });
    // Only digits can still be too many here, and they are cut from the end: 1234567890 becomes
    // 12345678.
    shorten(&base, [](unsigned char) { return true; });

    for (int number = 0; number < 100; number++) {
        // Eight characters, the point, the letter, two digits and the closing zero make 13 bytes.
        char host[base_length + 5];
        std::snprintf(host, sizeof host, "%s.%c%02d", base.c_str(), type_letters[type], number);
        if (!exists(path, host)) {
            return lib_strdup(host);
        }
    }
    return nullptr;
}

fileio_info_t *p00_open(const char *file_name, const char *path, unsigned int command, unsigned int type)
{
    const unsigned int mode = command & FILEIO_COMMAND_MASK;
    char *host = nullptr;
    if (command & FILEIO_COMMAND_FSNAME) {
        host = lib_strdup(file_name);
    } else if (mode == FILEIO_COMMAND_WRITE) {
        host = p00_make_host_name(file_name, type, path);
    } else if (mode == FILEIO_COMMAND_READ || mode == FILEIO_COMMAND_APPEND) {
        host = p00_find_file(file_name, path);
    }
    if (host == nullptr || (mode != FILEIO_COMMAND_READ && mode != FILEIO_COMMAND_WRITE
                            && mode != FILEIO_COMMAND_APPEND)) {
        lib_free(host);
        return nullptr;
    }
    // The type comes from the extension, not from the argument. A host name without a P00
    // extension fails before anything is opened, so a write creates nothing and fileio_open can go
    // on to the plain format.
    const int host_type = p00_type_from_name(host);
    if (host_type < 0) {
        lib_free(host);
        return nullptr;
    }
    rawfile_t *fd = rawfile_open(host, path, mode);
    lib_free(host);
    if (fd == nullptr) {
        return nullptr;
    }

    uint8_t name[name_length + 1];
    if (mode == FILEIO_COMMAND_WRITE) {
        header_name(file_name, name);
        if (p00_write_header(fd, name, 0) != 0) {
            rawfile_close(fd);
            return nullptr;
        }
    } else if (p00_read_header(fd, name, nullptr) != 0) {
        rawfile_close(fd);
        return nullptr;
    }
    auto *info = static_cast<fileio_info_t *>(lib_malloc(sizeof(fileio_info_t)));
    info->name = reinterpret_cast<uint8_t *>(lib_strdup(reinterpret_cast<const char *>(name)));
    info->length = static_cast<unsigned int>(std::strlen(reinterpret_cast<const char *>(name)));
    info->type = static_cast<unsigned int>(host_type);
    info->format = FILEIO_FORMAT_P00;
    info->rawfile = fd;
    return info;
}

unsigned int p00_rename(const char *src_name, const char *dest_name, const char *path)
{
    // The new name is looked up first, so nothing has been touched when it is taken.
    char *taken = p00_find_file(dest_name, path);
    if (taken != nullptr) {
        lib_free(taken);
        return FILEIO_FILE_EXISTS;
    }
    char *old_host = p00_find_file(src_name, path);
    if (old_host == nullptr) {
        return FILEIO_FILE_FAILED;
    }
    // The type letter is carried over. The old host file still exists here, so a new name with the
    // same base gets another number: GAME-1 in GAME_1.P00, renamed to GAME 1, moves to GAME_1.P01
    // if that is free.
    char *new_host = p00_make_host_name(dest_name, static_cast<unsigned int>(p00_type_from_name(old_host)), path);
    if (new_host == nullptr) {
        lib_free(old_host);
        return FILEIO_FILE_FAILED;
    }
    unsigned int result = rawfile_rename(old_host, new_host, path);
    if (result == FILEIO_FILE_OK) {
        // Update mode, because write mode would truncate the file and lose the data behind the
        // header.
        rawfile_t *fd = rawfile_open(new_host, path, FILEIO_MODE_UPDATE);
        uint8_t name[name_length + 1];
        header_name(dest_name, name);
        const bool written = fd != nullptr && p00_write_header(fd, name, 0) == 0;
        rawfile_close(fd);
        if (!written) {
            rawfile_rename(new_host, old_host, path);
            result = FILEIO_FILE_FAILED;
        }
    } else if (result != FILEIO_FILE_PERMISSION) {
        result = FILEIO_FILE_FAILED;
    }
    lib_free(old_host);
    lib_free(new_host);
    return result;
}

unsigned int p00_scratch(const char *file_name, const char *path)
{
    char *host = p00_find_file(file_name, path);
    if (host == nullptr) {
        return FILEIO_FILE_FAILED;
    }
    // Only the first matching file goes, even when wildcards in the name fit several.
    const unsigned int result = rawfile_remove(host, path);
    lib_free(host);
    return result == FILEIO_FILE_SCRATCHED ? FILEIO_FILE_SCRATCHED : FILEIO_FILE_FAILED;
}
