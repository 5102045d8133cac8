// Small helpers every subsystem uses: strings, line reading, file-name extensions, whole
// files, and little- and big-endian numbers in byte buffers. Returned strings are new
// memory (lib_free) unless noted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Strings.
char *util_concat(const char *s, ...);                  // NULL-terminated list, at most 128 parts
void util_append_string(char **s, const char *append);
void util_append_string_free(char **s, char *append);
uint8_t *util_buffer_append(uint8_t *buf, size_t *used, size_t *capacity,
                            const uint8_t *src, size_t length);
void util_trim_spaces(char *s);
// 0 when the owned string changed; -1 when the value equals the current one (no change,
// which a setter must treat as success).
int util_string_set(char **str, const char *new_value);
int util_check_null_string(const char *s);
int util_string_to_long(const char *str, const char **endptr, int base, long *result);
char *util_subst(const char *s, const char *string, const char *replacement);
const char *util_next_line(const char *text);
const char *util_prev_line(const char *text, const char *pos);
void util_fname_split(const char *path, char **directory_return, char **name_return);
void util_add_extension(char **name, const char *extension);
char *util_add_extension_copy(const char *name, const char *extension);
void util_add_extension_bounded(char *name, const char *extension, size_t maxlen);
const char *util_get_extension(const char *filename);
// A name in a folder, with one '/' between them; the name alone for no folder.
std::string util_join_path(const std::string &folder, const std::string &name);

// Files.
int util_file_exists(const char *path);
int util_check_filename_access(const char *path);
size_t util_file_length(FILE *fd);
int util_get_line(char *buf, int bufsize, FILE *f);
#define UTIL_FILE_LOAD_SKIP_ADDRESS 1   // the file may carry a 2-byte start address
#define UTIL_FILE_LOAD_FILL 2           // repeat the data to fill the buffer
int load_file(const char *name, void *dest, size_t size, unsigned int flags);
int save_file(const char *name, const void *src, size_t size);
int util_read_dwords(FILE *fd, uint32_t *buf, size_t num);
int util_write_dwords(FILE *fd, const uint32_t *buf, size_t num);

// Byte order.
void util_u32_to_be_buf(uint8_t *buf, uint32_t data);
void util_u32_to_le_buf(uint8_t *buf, uint32_t data);
uint32_t util_le_buf_to_u32(const uint8_t *buf);
uint32_t util_le_buf4_to_u32(const uint8_t *buf);
void util_int_to_be_buf4(uint8_t *buf, int data);
void util_int_to_le_buf4(uint8_t *buf, int data);
int util_le_buf4_to_int(const uint8_t *buf);
unsigned int util_le_buf4_to_uint(const uint8_t *buf);
void util_u16_to_be_buf(uint8_t *buf, uint16_t data);
void util_u16_to_le_buf(uint8_t *buf, uint16_t data);
uint16_t util_le_buf_to_u16(const uint8_t *buf);
