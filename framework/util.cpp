// String, line, extension, whole-file and byte-order helpers.

#include "framework/util.h"

#include <cctype>
#include <cstdarg>
#include <cstring>
#include <string>
#include <strings.h>

#include "framework/lib.h"

// ---- Strings ---------------------------------------------------------------------------

#define UTIL_CONCAT_MAX_STRINGS 128

// Builds and edits heap strings, parses numbers and lines, loads and saves whole files, and
// converts integers to and from fixed byte orders. Functions taking a char ** replace the caller's
// string: they build the new one first, free the old one and store the new pointer, so earlier
// copies of that pointer become stale. util_concat underlies the appending and extension helpers,
// and the 32-bit converters share one big-endian writer, one little-endian writer and one
// little-endian reader. Failure is mostly reported as -1.
char *util_concat(const char *s, ...)
{
    const char *parts[UTIL_CONCAT_MAX_STRINGS];
    int count = 0;
    size_t total = 0;

    va_list ap;
    va_start(ap, s);
    // The first pass collects the pointers and the total length, so that one allocation fits the
    // result; "ab" and "cde" give 5 + 1 bytes.
    for (const char *p = s; p != nullptr && count < UTIL_CONCAT_MAX_STRINGS;
         p = va_arg(ap, const char *)) {
        parts[count++] = p;
        total += std::strlen(p);
    }
    va_end(ap);

    char *result = static_cast<char *>(lib_malloc(total + 1));
    char *out = result;
    for (int i = 0; i < count; i++) {
        const size_t len = std::strlen(parts[i]);
        std::memcpy(out, parts[i], len);
        out += len;
    }
    *out = '\0';
    return result;
}

// A null *s counts as an empty string. The joined string is complete before the old one is freed,
// so append may point into *s.
void util_append_string(char **s, const char *append)
{
    char *joined = util_concat(*s != nullptr ? *s : "", append, nullptr);
    lib_free(*s);
    *s = joined;
}

// Takes ownership of append, which must therefore be a separate lib allocation and not part of *s.
void util_append_string_free(char **s, char *append)
{
    util_append_string(s, append);
    lib_free(append);
}

// Returns the buffer, which may have moved: the caller must replace its pointer with the result.
// *used and *capacity are updated in place.
uint8_t *util_buffer_append(uint8_t *buf, size_t *used, size_t *capacity, const uint8_t *src,
                            size_t length)
{
    // Growth goes to the next 4096 boundary above the need: 4000 used plus 200 makes 4200, giving
    // a capacity of 8192. An exact multiple still gets another 4096 bytes.
    if (*used + length > *capacity) {
        *capacity = ((*used + length) & ~static_cast<size_t>(4095)) + 4096;
        buf = static_cast<uint8_t *>(lib_realloc(buf, *capacity));
    }
    // With nothing to append, src is not touched and may be null.
    if (length > 0) {
        std::memcpy(buf + *used, src, length);
    }
    *used += length;
    return buf;
}

// Works in place and removes blanks only, not tabs or line ends. A string of blanks is used up by
// the first loop and becomes empty.
void util_trim_spaces(char *s)
{
    size_t start = 0;
    while (s[start] == ' ') {
        start++;
    }
    size_t len = std::strlen(s + start);
    while (len > 0 && s[start + len - 1] == ' ') {
        len--;
    }
    // Source and destination overlap when there were leading blanks, hence memmove.
    std::memmove(s, s + start, len);
    s[len] = '\0';
}

int util_string_set(char **str, const char *new_value)
{
    if (*str == nullptr) {
        if (new_value != nullptr) {
            *str = lib_strdup(new_value);
        }
    } else if (new_value == nullptr) {
        lib_free(*str);
        *str = nullptr;
    } else {
        if (std::strcmp(*str, new_value) == 0) {
            return -1;
        }
        // Copied before the old string is freed, because new_value may point into it.
        char *copy = lib_strdup(new_value);
        lib_free(*str);
        *str = copy;
    }
    return 0;
}

int util_check_null_string(const char *s)
{
    return (s != nullptr && *s != '\0') ? 0 : -1;
}

// The value of a digit or letter in the base, or -1 when it is none.
static int digit_value(char c, int base)
{
    // Letters count from 10 in either case, so 'f' gives 15 in base 16, while '9' in base 8 fails
    // the final range test.
    int v;
    if (c >= '0' && c <= '9') {
        v = c - '0';
    } else if (c >= 'a' && c <= 'z') {
        v = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'Z') {
        v = c - 'A' + 10;
    } else {
        return -1;
    }
    return v < base ? v : -1;
}

// Parses an optional sign, blanks after it, and digits up to the first character outside the base:
// "12abc" in base 10 gives 12 with *endptr at "abc". On failure neither *endptr nor *result is
// written. Values too large for the type wrap without an error.
int util_string_to_long(const char *str, const char **endptr, int base, long *result)
{
    if (str == nullptr || base < 2 || base > 36) {
        return -1;
    }
    const char *p = str;
    if (!(*p == ' ' || *p == '+' || *p == '-' || digit_value(*p, base) >= 0)) {
        return -1;
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        p++;
    }
    while (*p == ' ') {
        p++;
    }
    // Accumulated and negated as unsigned, where overflow is defined, so the most negative long
    // can be formed too.
    unsigned long value = 0;
    const char *digits = p;
    for (int d; (d = digit_value(*p, base)) >= 0; p++) {
        value = value * static_cast<unsigned long>(base) + static_cast<unsigned long>(d);
    }
    // A sign or blanks without a digit are not a number.
    if (p == digits) {
        return -1;
    }
    if (endptr != nullptr) {
        *endptr = p;
    }
    *result = negative ? static_cast<long>(0ul - value) : static_cast<long>(value);
    return 0;
}

// Replaces matches from left to right without overlap and does not search the inserted text again:
// "aaa" with "aa" replaced by "b" gives "ba".
char *util_subst(const char *s, const char *string, const char *replacement)
{
    const size_t pattern_len = std::strlen(string);
    // An empty pattern matches everywhere without advancing, so the loop below would not end.
    if (pattern_len == 0) {
        return lib_strdup(s);
    }
    std::string out;
    const char *p = s;
    for (const char *hit; (hit = std::strstr(p, string)) != nullptr; p = hit + pattern_len) {
        out.append(p, hit);
        out += replacement;
    }
    out += p;
    return lib_strdup(out.c_str());
}

// Returns a pointer into text. When no line feed is left the argument itself comes back, which is
// how a caller can tell that it is on the last line.
const char *util_next_line(const char *text)
{
    const char *lf = std::strchr(text, '\n');
    return lf != nullptr ? lf + 1 : text;
}

// pos is expected at the start of a line, and the result points into text. In "ab\ncd\nef" with
// pos at 'e', the scan starts at 'd', stops at the first line feed and returns the 'c'.
const char *util_prev_line(const char *text, const char *pos)
{
    if (pos - text <= 2) {
        return text;
    }
    // Steps over the line feed that ends the previous line, which would otherwise stop the scan at
    // once.
    const char *p = pos - 2;
    for (; p != text; p--) {
        if (*p == '\n') {
            return p + 1;
        }
    }
    return *p == '\n' ? p + 1 : p;
}

// Either result may be declined with a null pointer; the others are separate allocations owned by
// the caller. "/a/b" gives "/a" and "b", "a/" gives "a" and an empty name, and a path without a
// separator gives a null directory.
void util_fname_split(const char *path, char **directory_return, char **name_return)
{
    if (path == nullptr) {
        if (directory_return != nullptr) {
            *directory_return = nullptr;
        }
        if (name_return != nullptr) {
            *name_return = nullptr;
        }
        return;
    }
    const char *sep = std::strrchr(path, '/');
    if (sep == nullptr) {
        if (directory_return != nullptr) {
            *directory_return = nullptr;
        }
        if (name_return != nullptr) {
            *name_return = lib_strdup(path);
        }
        return;
    }
    if (directory_return != nullptr) {
        // The root keeps its separator, so that "/x" splits into "/" and "x".
        const size_t dir_len = sep == path ? 1 : static_cast<size_t>(sep - path);
        char *dir = static_cast<char *>(lib_malloc(dir_len + 1));
        std::memcpy(dir, path, dir_len);
        dir[dir_len] = '\0';
        *directory_return = dir;
    }
    if (name_return != nullptr) {
        *name_return = lib_strdup(sep + 1);
    }
}

// Compares without regard to case. The name must be at least two characters longer than the
// extension: for "d64", "a.d64" passes with 5 > 4, but ".d64" does not.
static bool has_extension(const char *name, const char *extension)
{
    const size_t name_len = std::strlen(name);
    const size_t ext_len = std::strlen(extension);
    return name_len > ext_len + 1 && strcasecmp(name + name_len - ext_len, extension) == 0;
}

// Replaces *name only when the extension is added; an empty extension or one already there leaves
// the pointer as it was.
void util_add_extension(char **name, const char *extension)
{
    if (extension == nullptr || *extension == '\0' || name == nullptr || *name == nullptr) {
        return;
    }
    if (has_extension(*name, extension)) {
        return;
    }
    char *joined = util_concat(*name, ".", extension, nullptr);
    lib_free(*name);
    *name = joined;
}

char *util_add_extension_copy(const char *name, const char *extension)
{
    char *copy = lib_strdup(name);
    util_add_extension(&copy, extension);
    return copy;
}

// maxlen is the size of the whole buffer, terminator included: "disk" with "d64" needs 4 + 1 + 3 +
// 1 = 9. If that does not fit, the name stays unchanged instead of being cut.
void util_add_extension_bounded(char *name, const char *extension, size_t maxlen)
{
    if (extension == nullptr || *extension == '\0' || name == nullptr) {
        return;
    }
    if (has_extension(name, extension)) {
        return;
    }
    const size_t name_len = std::strlen(name);
    const size_t ext_len = std::strlen(extension);
    if (name_len + 1 + ext_len + 1 > maxlen) {
        return;
    }
    name[name_len] = '.';
    // The extra byte copies the extension's terminator, which ends the joined name.
    std::memcpy(name + name_len + 1, extension, ext_len + 1);
}

// Points into filename, so it must not be freed. A name ending in a dot gives an empty string, one
// without a dot gives null.
const char *util_get_extension(const char *filename)
{
    if (filename == nullptr) {
        return nullptr;
    }
    const char *dot = std::strrchr(filename, '.');
    return dot != nullptr ? dot + 1 : nullptr;
}

// ---- Files -------------------------------------------------------------------------------

int util_file_exists(const char *path)
{
    FILE *f = std::fopen(path, "r");
    if (f == nullptr) {
        return 0;
    }
    std::fclose(f);
    return 1;
}

int util_check_filename_access(const char *path)
{
    // Reading is tried first, so a readable file is left untouched.
    FILE *f = std::fopen(path, "r");
    if (f != nullptr) {
        std::fclose(f);
        return 0;
    }
    f = std::fopen(path, "w");
    if (f != nullptr) {
        std::fclose(f);
        std::remove(path);
        return 0;
    }
    return -1;
}

// Measures by seeking to the end, then restores the caller's position. A failed measurement gives
// 0, which load_file rejects.
size_t util_file_length(FILE *fd)
{
    const long pos = std::ftell(fd);
    std::fseek(fd, 0, SEEK_END);
    const long length = std::ftell(fd);
    std::fseek(fd, pos, SEEK_SET);
    return length < 0 ? 0 : static_cast<size_t>(length);
}

// Returns the trimmed length, so 0 is a blank line and -1 the end of the file or an error. A line
// longer than bufsize - 1 arrives in pieces over several calls.
int util_get_line(char *buf, int bufsize, FILE *f)
{
    if (std::fgets(buf, bufsize, f) == nullptr) {
        return -1;
    }
    size_t len = std::strlen(buf);
    while (len > 0 && (buf[len - 1] == '\r' || buf[len - 1] == '\n')) {
        len--;
    }
    while (len > 0 && buf[len - 1] == ' ') {
        len--;
    }
    buf[len] = '\0';
    size_t start = 0;
    while (buf[start] == ' ') {
        start++;
    }
    if (start > 0) {
        // The count includes the terminator.
        std::memmove(buf, buf + start, len - start + 1);
        len -= start;
    }
    return static_cast<int>(len);
}

int load_file(const char *name, void *dest, size_t size, unsigned int flags)
{
    if (util_check_null_string(name) < 0) {
        return -1;
    }
    FILE *f = std::fopen(name, "r");
    if (f == nullptr) {
        return -1;
    }
    size_t length = util_file_length(f);
    long start = 0;
    if ((flags & UTIL_FILE_LOAD_SKIP_ADDRESS) && (length & 2)) {
        start = 2;
        length -= 2;
    }
    const bool fill = (flags & UTIL_FILE_LOAD_FILL) != 0;
    // Filling accepts any file up to the buffer's size; otherwise the length must match exactly.
    // An empty file would also keep the loop below from advancing.
    if (length == 0 || (fill ? length > size : length != size)) {
        std::fclose(f);
        return -1;
    }

    int result = 0;
    uint8_t *out = static_cast<uint8_t *>(dest);
    // Only whole copies are written: a 4096-byte file in an 8192-byte buffer is read at offsets 0
    // and 4096. A tail shorter than the file keeps its old contents.
    for (size_t offset = 0; offset + length <= size; offset += length) {
        if (std::fseek(f, start, SEEK_SET) != 0 || std::fread(out + offset, 1, length, f) != length) {
            result = -1;
            break;
        }
        if (!fill) {
            break;
        }
    }
    std::fclose(f);
    return result;
}

int save_file(const char *name, const void *src, size_t size)
{
    if (util_check_null_string(name) < 0) {
        return -1;
    }
    FILE *f = std::fopen(name, "w");
    if (f == nullptr) {
        return -1;
    }
    // One item of size bytes makes the write all or nothing; a size of 0 yields no item and so
    // reports failure.
    const bool ok = std::fwrite(src, size, 1, f) == 1;
    // Buffered data may reach the disk only on closing, so that result counts as well.
    const bool closed = std::fclose(f) == 0;
    return ok && closed ? 0 : -1;
}

// num counts bytes, not words: 10 reads ten bytes and converts two words. A short read leaves buf
// untouched.
int util_read_dwords(FILE *fd, uint32_t *buf, size_t num)
{
    uint8_t *bytes = static_cast<uint8_t *>(lib_malloc(num > 0 ? num : 1));
    const bool ok = std::fread(bytes, 1, num, fd) == num;
    if (ok) {
        for (size_t i = 0; i < num / 4; i++) {
            buf[i] = util_le_buf_to_u32(bytes + i * 4);
        }
    }
    lib_free(bytes);
    return ok ? 0 : -1;
}

// num is in bytes here too, rounded down to whole words: 10 writes 8 bytes.
int util_write_dwords(FILE *fd, const uint32_t *buf, size_t num)
{
    const size_t count = num / 4;
    uint8_t *bytes = static_cast<uint8_t *>(lib_malloc(count > 0 ? count * 4 : 1));
    for (size_t i = 0; i < count; i++) {
        util_u32_to_le_buf(bytes + i * 4, buf[i]);
    }
    const bool ok = std::fwrite(bytes, 1, count * 4, fd) == count * 4;
    lib_free(bytes);
    return ok ? 0 : -1;
}

// ---- Byte order ----------------------------------------------------------------------------

void util_u32_to_be_buf(uint8_t *buf, uint32_t data)
{
    buf[0] = static_cast<uint8_t>(data >> 24);
    buf[1] = static_cast<uint8_t>(data >> 16);
    buf[2] = static_cast<uint8_t>(data >> 8);
    buf[3] = static_cast<uint8_t>(data);
}

void util_u32_to_le_buf(uint8_t *buf, uint32_t data)
{
    buf[0] = static_cast<uint8_t>(data);
    buf[1] = static_cast<uint8_t>(data >> 8);
    buf[2] = static_cast<uint8_t>(data >> 16);
    buf[3] = static_cast<uint8_t>(data >> 24);
}

uint32_t util_le_buf_to_u32(const uint8_t *buf)
{
    // Each byte is widened before the shift; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign.
    return static_cast<uint32_t>(buf[0]) | (static_cast<uint32_t>(buf[1]) << 8)
           | (static_cast<uint32_t>(buf[2]) << 16) | (static_cast<uint32_t>(buf[3]) << 24);
}

uint32_t util_le_buf4_to_u32(const uint8_t *buf)
{
    return util_le_buf_to_u32(buf);
}

void util_int_to_be_buf4(uint8_t *buf, int data)
{
    util_u32_to_be_buf(buf, static_cast<uint32_t>(data));
}

void util_int_to_le_buf4(uint8_t *buf, int data)
{
    util_u32_to_le_buf(buf, static_cast<uint32_t>(data));
}

// The bits are reinterpreted as signed, so four 0xff bytes read as -1.
int util_le_buf4_to_int(const uint8_t *buf)
{
    return static_cast<int>(util_le_buf_to_u32(buf));
}

unsigned int util_le_buf4_to_uint(const uint8_t *buf)
{
    return util_le_buf_to_u32(buf);
}

void util_u16_to_be_buf(uint8_t *buf, uint16_t data)
{
    buf[0] = static_cast<uint8_t>(data >> 8);
    buf[1] = static_cast<uint8_t>(data);
}

void util_u16_to_le_buf(uint8_t *buf, uint16_t data)
{
    buf[0] = static_cast<uint8_t>(data);
    buf[1] = static_cast<uint8_t>(data >> 8);
}

uint16_t util_le_buf_to_u16(const uint8_t *buf)
{
    return static_cast<uint16_t>(buf[0] | (buf[1] << 8));
}

// An empty folder adds no separator, which keeps a relative name relative.
std::string util_join_path(const std::string &folder, const std::string &name)
{
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}
