// Snapshot files: the container of named, versioned modules that the machine's snapshot
// writes and reads. Reading goes through the compressed-file layer; writing produces a
// plain file.

#include "framework/snapshot.h"

#include <cstdio>
#include <cstring>

#include "framework/lib.h"
#include "framework/log.h"
#include "framework/vsync.h"
#include "framework/zfile.h"
#include "framework/util.h"

namespace {

// Lays a snapshot out as a file header followed by a chain of modules, each with a size field that
// covers its own header and data, so a reader can step over modules it does not want. A writer
// creates, fills and closes one module at a time; the size is counted in memory and stored on
// close. A reader finds modules by name, and its reads are checked against the module's end.
// Module handles share the snapshot's stream and position, so their use must not be interleaved,
// and they must be closed before the snapshot.
const char snapshot_magic_string[SNAPSHOT_MAGIC_LEN + 1] = SNAPSHOT_MAGIC_STRING;

// Raw little-endian stream access.

int snapshot_write_byte(FILE *f, uint8_t data)
{
    return (fputc(data, f) == EOF) ? -1 : 0;
}

int snapshot_write_dword(FILE *f, uint32_t data)
{
    uint8_t buf[4];
    util_u32_to_le_buf(buf, data);
    return fwrite(buf, 1, 4, f) == 4 ? 0 : -1;
}

// Always fills exactly len bytes. "AB" with padding 0 and length 4 gives A, B, 0, 0; a null string
// gives padding alone. A string of len or more characters is cut and leaves no terminator, so
// readers of the field must go by its length.
int snapshot_write_padded_string(FILE *f, const char *s, uint8_t pad_char, int len)
{
    int found_zero = (s == nullptr);
    for (int i = 0; i < len; i++) {
        uint8_t c;
        if (!found_zero && s[i] != 0) {
            c = (uint8_t)s[i];
        } else {
            // Once the end is seen, s is not read again, since the bytes behind its terminator are
            // not part of it.
            found_zero = 1;
            c = pad_char;
        }
        if (fputc(c, f) == EOF) {
            return -1;
        }
    }
    return 0;
}

int snapshot_write_byte_array(FILE *f, const uint8_t *data, unsigned int num)
{
    if (num > 0 && fwrite(data, 1, num, f) != num) {
        return -1;
    }
    return 0;
}

int snapshot_read_byte_array(FILE *f, uint8_t *b_return, unsigned int num)
{
    if (num > 0 && fread(b_return, 1, num, f) != num) {
        return -1;
    }
    return 0;
}

// True when the module has room for n more bytes at the stream's position.
bool module_has_room(snapshot_module_t *m, unsigned long n)
{
    long pos = ftell(m->file);
    if (pos < 0 || pos < m->offset) {
        return false;
    }
    unsigned long end = (unsigned long)m->offset + m->size;
    return (unsigned long)pos + n <= end;
}

// Reads n bytes of a module into buf; -1 (nothing consumed) when they do not fit in the
// module, -1 with the position restored when the stream ends early.
int module_read_raw(snapshot_module_t *m, uint8_t *buf, unsigned long n)
{
    if (!module_has_room(m, n)) {
        return -1;
    }
    if (n == 0) {
        return 0;
    }
    long pos = ftell(m->file);
    if (fread(buf, 1, n, m->file) != n) {
        // fseek clears only the end-of-file mark, so the error flag has to be reset separately for
        // later reads to start afresh.
        clearerr(m->file);
        fseek(m->file, pos, SEEK_SET);
        return -1;
    }
    return 0;
}

// The size grows only after a complete write. snapshot_module_close relies on this count, so data
// that goes to the stream by another way must be added to it by hand.
int module_write_raw(snapshot_module_t *m, const uint8_t *buf, unsigned long n)
{
    if (n > 0 && fwrite(buf, 1, n, m->file) != n) {
        return -1;
    }
    m->size += (uint32_t)n;
    return 0;
}

} // namespace

// Module writes.

int snapshot_module_write_byte(snapshot_module_t *m, uint8_t data)
{
    return module_write_raw(m, &data, 1);
}

// The value is laid out in a buffer byte by byte, so the file does not depend on the byte order of
// the host.
int snapshot_module_write_word(snapshot_module_t *m, uint16_t data)
{
    uint8_t buf[2];
    util_u16_to_le_buf(buf, data);
    return module_write_raw(m, buf, 2);
}

int snapshot_module_write_dword(snapshot_module_t *m, uint32_t data)
{
    uint8_t buf[4];
    util_u32_to_le_buf(buf, data);
    return module_write_raw(m, buf, 4);
}

int snapshot_module_write_padded_string(snapshot_module_t *m, const char *s, uint8_t pad_char,
                                        int len)
{
    // A negative length would write nothing, yet its conversion to unsigned would spoil the
    // module's size.
    if (len < 0) {
        return -1;
    }
    if (snapshot_write_padded_string(m->file, s, pad_char, len) < 0) {
        return -1;
    }
    // The padded writer works on the bare stream, so its bytes are counted here.
    m->size += (uint32_t)len;
    return 0;
}

int snapshot_module_write_byte_array(snapshot_module_t *m, const uint8_t *data, unsigned int num)
{
    return module_write_raw(m, data, num);
}

// Elements go out one at a time to get the file's byte order. After a failure the elements already
// written remain in the module and in its size.
int snapshot_module_write_word_array(snapshot_module_t *m, const uint16_t *data, unsigned int num)
{
    for (unsigned int i = 0; i < num; i++) {
        if (snapshot_module_write_word(m, data[i]) < 0) {
            return -1;
        }
    }
    return 0;
}

int snapshot_module_write_dword_array(snapshot_module_t *m, const uint32_t *data, unsigned int num)
{
    for (unsigned int i = 0; i < num; i++) {
        if (snapshot_module_write_dword(m, data[i]) < 0) {
            return -1;
        }
    }
    return 0;
}

// Stores a 16-bit length that includes the terminating zero, then the text with that zero. "abc"
// is stored with length 4, an empty string with length 1, and a null pointer as length 0 alone, so
// the reader can tell the last two apart.
int snapshot_module_write_string(snapshot_module_t *m, const char *s)
{
    uint16_t len = 0;
    if (s != nullptr) {
        size_t l = strlen(s) + 1;
        // The largest length is 65535, thus 65534 characters. The test comes before any output, so
        // a string that is too long leaves the module unchanged.
        if (l > 0xffff) {
            return -1;
        }
        len = (uint16_t)l;
    }
    if (snapshot_module_write_word(m, len) < 0) {
        return -1;
    }
    if (len > 0) {
        return module_write_raw(m, (const uint8_t *)s, len);
    }
    return 0;
}

// Module reads.

int snapshot_module_read_byte(snapshot_module_t *m, uint8_t *b_return)
{
    uint8_t b;
    if (module_read_raw(m, &b, 1) < 0) {
        return -1;
    }
    *b_return = b;
    return 0;
}

int snapshot_module_read_word(snapshot_module_t *m, uint16_t *w_return)
{
    uint8_t b[2];
    if (module_read_raw(m, b, 2) < 0) {
        return -1;
    }
    *w_return = util_le_buf_to_u16(b);
    return 0;
}

int snapshot_module_read_dword(snapshot_module_t *m, uint32_t *dw_return)
{
    uint8_t b[4];
    if (module_read_raw(m, b, 4) < 0) {
        return -1;
    }
    *dw_return = util_le_buf_to_u32(b);
    return 0;
}

// The caller's buffer must hold num bytes. A request that passes the module's end fails as a
// whole, without a partial read.
int snapshot_module_read_byte_array(snapshot_module_t *m, uint8_t *b_return, unsigned int num)
{
    return module_read_raw(m, b_return, num);
}

int snapshot_module_read_word_array(snapshot_module_t *m, uint16_t *w_return, unsigned int num)
{
    // Testing the whole array first keeps a request that is too large from changing any element.
    // If the stream itself ends early, the elements before that point are already filled.
    if (!module_has_room(m, (unsigned long)num * 2)) {
        return -1;
    }
    for (unsigned int i = 0; i < num; i++) {
        if (snapshot_module_read_word(m, w_return + i) < 0) {
            return -1;
        }
    }
    return 0;
}

int snapshot_module_read_dword_array(snapshot_module_t *m, uint32_t *dw_return, unsigned int num)
{
    if (!module_has_room(m, (unsigned long)num * 4)) {
        return -1;
    }
    for (unsigned int i = 0; i < num; i++) {
        if (snapshot_module_read_dword(m, dw_return + i) < 0) {
            return -1;
        }
    }
    return 0;
}

// The byte is unsigned, so the result lies between 0 and 255.
int snapshot_module_read_byte_into_int(snapshot_module_t *m, int *value_return)
{
    uint8_t b;
    if (snapshot_module_read_byte(m, &b) < 0) {
        return -1;
    }
    *value_return = (int)b;
    return 0;
}

// The result lies between 0 and 65535 and is never negative.
int snapshot_module_read_word_into_int(snapshot_module_t *m, int *value_return)
{
    uint16_t w;
    if (snapshot_module_read_word(m, &w) < 0) {
        return -1;
    }
    *value_return = (int)w;
    return 0;
}

int snapshot_module_read_dword_into_int(snapshot_module_t *m, int *value_return)
{
    uint32_t dw;
    if (snapshot_module_read_dword(m, &dw) < 0) {
        // The conversion keeps the bit pattern where int has 32 bits, so a stored 0xffffffff
        // becomes -1 and negative numbers survive a write and a read.
        return -1;
    }
    *value_return = (int)dw;
    return 0;
}

int snapshot_module_read_dword_into_uint(snapshot_module_t *m, unsigned int *value_return)
{
    uint32_t dw;
    if (snapshot_module_read_dword(m, &dw) < 0) {
        return -1;
    }
    *value_return = (unsigned int)dw;
    return 0;
}

// Only 32 bits are stored; where unsigned long is wider, the upper bits become zero.
int snapshot_module_read_dword_into_ulong(snapshot_module_t *m, unsigned long *value_return)
{
    uint32_t dw;
    if (snapshot_module_read_dword(m, &dw) < 0) {
        return -1;
    }
    *value_return = (unsigned long)dw;
    return 0;
}

// On entry *s must be null or a block that lib_free accepts, because the old text is released
// first. On success it is null for a stored null pointer, or else a new string that the caller
// owns. If the length cannot be read it is null, and if the text cannot be read it is an empty
// string that must still be freed.
int snapshot_module_read_string(snapshot_module_t *m, char **s)
{
    uint16_t len;

    if (*s != nullptr) {
        lib_free(*s);
        *s = nullptr;
    }
    if (snapshot_module_read_word(m, &len) < 0) {
        return -1;
    }
    if (len == 0) {
        return 0;
    }
    // A length beyond the module's end is not allocated: the string is left empty.
    char *text = (char *)lib_malloc(module_has_room(m, len) ? len : 1);
    if (!module_has_room(m, len)) {
        text[0] = 0;
        *s = text;
        return -1;
    }
    if (module_read_raw(m, (uint8_t *)text, len) < 0) {
        text[0] = 0;
        *s = text;
        return -1;
    }
    // Terminates the text whatever the file held in the last byte. The index is valid because a
    // length of 0 has returned above.
    text[len - 1] = 0;
    *s = text;
    return 0;
}

// Modules.

snapshot_module_t *snapshot_module_create(snapshot_t *s, const char *name, uint8_t major_version,
                                          uint8_t minor_version)
{
    if (s == nullptr || !s->write_mode) {
        return nullptr;
    }
    if (fseek(s->file, 0, SEEK_END) != 0) {
        return nullptr;
    }
    long offset = ftell(s->file);
    if (offset < 0) {
        return nullptr;
    }
    if (snapshot_write_padded_string(s->file, name, 0, SNAPSHOT_MODULE_NAME_LEN) < 0
        || snapshot_write_byte(s->file, major_version) < 0
        || snapshot_write_byte(s->file, minor_version) < 0) {
        return nullptr;
    }
    // The size is not known yet: a zero holds its place, and its position is kept so that the
    // close can come back to it.
    long size_offset = ftell(s->file);
    if (size_offset < 0 || snapshot_write_dword(s->file, 0) < 0) {
        return nullptr;
    }

    snapshot_module_t *m = new snapshot_module_t;
    m->file = s->file;
    m->write_mode = 1;
    // Counting starts with the header, so a module holding one word and one byte ends with the
    // header size plus 3.
    m->size = SNAPSHOT_MODULE_HEADER_SIZE;
    m->offset = offset;
    m->size_offset = size_offset;
    return m;
}

snapshot_module_t *snapshot_module_open(snapshot_t *s, const char *name, uint8_t *major_version_return,
                                        uint8_t *minor_version_return)
{
    // Searches from the first module at each call, so modules can be opened in any order and the
    // first one of that name wins. On success the stream stands right behind the header, ready for
    // the data. The version results are set only on a match, and null may be passed for either.
    if (s == nullptr || s->write_mode || name == nullptr) {
        return nullptr;
    }
    if (fseek(s->file, s->first_module_offset, SEEK_SET) != 0) {
        return nullptr;
    }

    size_t name_len = strlen(name);
    long offset = s->first_module_offset;

    for (;;) {
        uint8_t header[SNAPSHOT_MODULE_HEADER_SIZE];
        if (snapshot_read_byte_array(s->file, header, sizeof header) < 0) {
            break;
        }
        const char *stored = (const char *)header;
        // The size follows the name and the two version bytes, at bytes 18 to 21 of the header.
        uint32_t size = util_le_buf_to_u32(header + 18);

        // The byte behind the compared part must be zero, so "CPU" does not match a stored "CPU2".
        // A name that fills the whole field has no such byte, and the length test keeps the code
        // from looking for it.
        bool match = name_len <= SNAPSHOT_MODULE_NAME_LEN
                     && memcmp(stored, name, name_len) == 0
                     && (name_len == SNAPSHOT_MODULE_NAME_LEN || stored[name_len] == 0);
        if (match) {
            // A size beyond the end of the file (a damaged or cut file) is bounded by the
            // bytes the file really holds, so that no reader trusts more than is there.
            long here = ftell(s->file);
            long file_end = -1;
            if (here >= 0 && fseek(s->file, 0, SEEK_END) == 0) {
                file_end = ftell(s->file);
            }
            if (here < 0 || file_end < 0 || fseek(s->file, here, SEEK_SET) != 0) {
                break;
            }
            // With offset 1000, a stored size of 5000 and a file of 3000 bytes, 6000 lies beyond
            // the end and the size becomes 2000.
            if ((unsigned long)offset + size > (unsigned long)file_end) {
                size = (uint32_t)(file_end - offset);
            }
            snapshot_module_t *m = new snapshot_module_t;
            m->file = s->file;
            m->write_mode = 0;
            m->size = size;
            m->offset = offset;
            m->size_offset = offset + SNAPSHOT_MODULE_NAME_LEN + 2;
            if (major_version_return != nullptr) {
                *major_version_return = header[16];
            }
            if (minor_version_return != nullptr) {
                *minor_version_return = header[17];
            }
            return m;
        }
        if (size < SNAPSHOT_MODULE_HEADER_SIZE) {
            break; // damaged chain: do not loop
        }
        // The size counts from the module's own start, so adding it gives the header of the next
        // one.
        offset += (long)size;
        if (fseek(s->file, offset, SEEK_SET) != 0) {
            break;
        }
    }

    // Running off the end is the normal way to miss a name, so the stream's flags are cleared and
    // its position reset for the next search.
    clearerr(s->file);
    fseek(s->file, s->first_module_offset, SEEK_SET);
    return nullptr;
}

// Walks the chain without opening modules. name_return needs SNAPSHOT_MODULE_NAME_LEN + 1 bytes
// and receives the name of the module where a cut or a bad size was found, or an empty string when
// all are whole. A file without modules counts as whole. The stream is left at the first module.
int snapshot_check_modules(snapshot_t *s, char *name_return)
{
    if (s == nullptr || s->write_mode || name_return == nullptr) {
        return -1;
    }
    name_return[0] = 0;
    if (fseek(s->file, 0, SEEK_END) != 0) {
        return -1;
    }
    const long file_end = ftell(s->file);
    long offset = s->first_module_offset;
    int result = SNAPSHOT_MODULES_WHOLE;
    while (file_end >= 0 && offset < file_end) {
        uint8_t header[SNAPSHOT_MODULE_HEADER_SIZE] = {};
        const long left = file_end - offset;
        // Near the end of the file only the remaining bytes are read: with 10 bytes left, got is
        // 10, and as much of the name as exists can still be reported.
        const size_t got = left < (long)sizeof header ? (size_t)left : sizeof header;
        if (fseek(s->file, offset, SEEK_SET) != 0 || fread(header, 1, got, s->file) != got) {
            result = -1;
            break;
        }
        // A name that fills its field has no terminator, so the search is bounded by the field and
        // by the bytes read.
        const size_t name_len = strnlen((const char *)header, got < SNAPSHOT_MODULE_NAME_LEN ? got
                                                                                          : SNAPSHOT_MODULE_NAME_LEN);
        memcpy(name_return, header, name_len);
        name_return[name_len] = 0;
        if (got < sizeof header) {
            result = SNAPSHOT_MODULE_CUT;
            break;
        }
        const uint32_t size = util_le_buf_to_u32(header + 18);
        // A size below the header's would move the walk by too little, or not at all with 0;
        // stopping here guarantees that each round advances.
        if (size < SNAPSHOT_MODULE_HEADER_SIZE) {
            result = SNAPSHOT_MODULE_BAD_SIZE;
            break;
        }
        // The module may end exactly at the end of the file; one byte more means that it is cut.
        if ((unsigned long)size > (unsigned long)left) {
            result = SNAPSHOT_MODULE_CUT;
            break;
        }
        offset += (long)size;
    }
    if (file_end < 0) {
        result = -1;
    }
    if (result == SNAPSHOT_MODULES_WHOLE) {
        name_return[0] = 0;
    }
    clearerr(s->file);
    if (fseek(s->file, s->first_module_offset, SEEK_SET) != 0) {
        return -1;
    }
    return result;
}

// Completes a written module by storing its final size; without this call the header keeps the
// zero put there by snapshot_module_create. The handle is deleted even when -1 is returned, so it
// must not be closed again.
int snapshot_module_close(snapshot_module_t *m)
{
    if (m == nullptr) {
        return -1;
    }
    int result = 0;
    if (m->write_mode) {
        if (fseek(m->file, m->size_offset, SEEK_SET) != 0
            || snapshot_write_dword(m->file, m->size) < 0) {
            result = -1;
        }
    }
    // Puts the stream behind the module, which for a written one also undoes the jump back to the
    // size field.
    if (fseek(m->file, m->offset + (long)m->size, SEEK_SET) != 0) {
        result = -1;
    }
    delete m;
    return result;
}

// Files.

snapshot_t *snapshot_create(const char *filename, uint8_t major_version, uint8_t minor_version,
                            const char *snapshot_machine_name)
{
    if (filename == nullptr || *filename == 0) {
        return nullptr;
    }
    FILE *f = fopen(filename, "wb");
    if (f == nullptr) {
        return nullptr;
    }
    if (snapshot_write_byte_array(f, (const uint8_t *)snapshot_magic_string, SNAPSHOT_MAGIC_LEN) < 0
        || snapshot_write_byte(f, major_version) < 0
        || snapshot_write_byte(f, minor_version) < 0
        || snapshot_write_padded_string(f, snapshot_machine_name, 0, SNAPSHOT_MACHINE_NAME_LEN) < 0) {
        fclose(f);
        remove(filename);
        return nullptr;
    }

    snapshot_t *s = new snapshot_t;
    s->file = f;
    // The modules begin right behind the file header, and searches start from this position.
    s->first_module_offset = ftell(f);
    s->write_mode = 1;
    return s;
}

snapshot_t *snapshot_open(const char *filename, uint8_t *major_version_return,
                          uint8_t *minor_version_return, const char *snapshot_machine_name)
{
    if (filename == nullptr) {
        return nullptr;
    }
    // The stream comes from the compressed-file layer, so every way out must hand it to
    // zfile_close and not to fclose.
    FILE *f = zfile_open(filename, "r");
    if (f == nullptr) {
        return nullptr;
    }

    uint8_t magic[SNAPSHOT_MAGIC_LEN];
    uint8_t version[2];
    char machine[SNAPSHOT_MACHINE_NAME_LEN];

    // The reads follow the order in which snapshot_create writes, and the magic is compared before
    // anything else is read.
    if (snapshot_read_byte_array(f, magic, SNAPSHOT_MAGIC_LEN) < 0
        || memcmp(magic, snapshot_magic_string, SNAPSHOT_MAGIC_LEN) != 0
        || snapshot_read_byte_array(f, version, 2) < 0
        || snapshot_read_byte_array(f, (uint8_t *)machine, SNAPSHOT_MACHINE_NAME_LEN) < 0) {
        zfile_close(f);
        return nullptr;
    }

    // The stored name must agree in full: the byte after the compared part has to be zero unless
    // the name fills its field. A null name expects a field starting with zero, which is what
    // snapshot_create writes for a null name. A name longer than the field is refused.
    size_t want = snapshot_machine_name ? strlen(snapshot_machine_name) : 0;
    if (want > SNAPSHOT_MACHINE_NAME_LEN
        || memcmp(machine, snapshot_machine_name ? snapshot_machine_name : "", want) != 0
        || (want < SNAPSHOT_MACHINE_NAME_LEN && machine[want] != 0)) {
        log_error(LOG_DEFAULT, "SNAPSHOT: Wrong machine type.");
        zfile_close(f);
        return nullptr;
    }

    // The versions are handed out only after the machine has matched; judging them is left to the
    // caller.
    if (major_version_return != nullptr) {
        *major_version_return = version[0];
    }
    if (minor_version_return != nullptr) {
        *minor_version_return = version[1];
    }

    snapshot_t *s = new snapshot_t;
    s->file = f;
    s->first_module_offset = ftell(f);
    s->write_mode = 0;

    // Reading a file stalls the emulation: the frame timing restarts its speed measurement.
    vsync_suspend_speed_eval();
    return s;
}

// The stream is closed by the layer that opened it. When writing, a failed close can mean that
// buffered data did not reach the file, so the result matters. The snapshot is deleted in either
// case and must not be used again.
int snapshot_close(snapshot_t *s)
{
    if (s == nullptr) {
        return -1;
    }
    int result;
    if (s->write_mode) {
        result = (fclose(s->file) == EOF) ? -1 : 0;
    } else {
        result = (zfile_close(s->file) < 0) ? -1 : 0;
    }
    delete s;
    return result;
}
