// Checked memory that never hands a failure to its caller (the program ends with status -1
// when memory runs out) and the system's own printf-style formatter into new memory.
#pragma once

#include <cstdarg>
#include <cstddef>

// Allocation. Memory from here is released with safe_free (or lib_free).
void *safe_malloc(size_t size);
void *safe_calloc(size_t count, size_t size);
void *safe_realloc(void *p, size_t size);
void safe_free(void *p);
char *safe_strdup(const char *s);

// The same family under its short names.
inline void *lib_malloc(size_t size) { return safe_malloc(size); }
inline void *lib_calloc(size_t count, size_t size) { return safe_calloc(count, size); }
inline void *lib_realloc(void *p, size_t size) { return safe_realloc(p, size); }
inline void lib_free(void *p) { safe_free(p); }
inline char *lib_strdup(const char *s) { return safe_strdup(s); }

// Formatting into new memory (never NULL; the caller frees it). Conversions: d i u o x X p
// c s %, flags "-0+ #", width and precision (also "*"), lengths h, l (long), ll, L, z, j and t
// (64 bits). There is no floating point: "%f" prints itself and takes no argument.
char *string_format(const char *format, ...) __attribute__((format(printf, 1, 2)));
char *string_vformat(const char *format, va_list ap);
