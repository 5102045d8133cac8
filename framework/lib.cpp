// Checked memory and the system's own printf-style formatter.

#include "framework/lib.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

// ---- Allocation ------------------------------------------------------------------

// Out of memory: the program ends at once; the exit handler still runs.
[[noreturn]] static void lib_out_of_memory(void)
{
    std::exit(-1);
}

void *safe_malloc(size_t size)
{
    void *p = std::malloc(size);
    if (p == nullptr && size != 0) {
        lib_out_of_memory();
    }
    return p;
}

void *safe_calloc(size_t count, size_t size)
{
    void *p = std::calloc(count, size);
    if (p == nullptr && count != 0 && size != 0) {
        lib_out_of_memory();
    }
    return p;
}

void *safe_realloc(void *p, size_t size)
{
    void *q = std::realloc(p, size);
    if (q == nullptr) {
        lib_out_of_memory();
    }
    return q;
}

void safe_free(void *p)
{
    std::free(p);
}

char *safe_strdup(const char *s)
{
    if (s == nullptr) {
        lib_out_of_memory();
    }
    const size_t len = std::strlen(s) + 1;
    char *copy = static_cast<char *>(safe_malloc(len));
    std::memcpy(copy, s, len);
    return copy;
}

// ---- Formatting --------------------------------------------------------------------

namespace {

struct conversion_spec {
    bool left = false;
    bool zero = false;
    bool plus = false;
    bool space = false;
    bool alt = false;
    bool has_width = false;
    int width = 0;
    int precision = -1;  // -1: none
};

enum length_kind { LEN_NONE, LEN_SHORT, LEN_LONG, LEN_LONG_LONG };

void pad(std::string &out, int count, char c)
{
    if (count > 0) {
        out.append(static_cast<size_t>(count), c);
    }
}

// Pads a string or a character with blanks; "0" never applies here.
void put_text(std::string &out, const conversion_spec &spec, const char *text, size_t len)
{
    const int fill = spec.width - static_cast<int>(len);
    if (!spec.left) {
        pad(out, fill, ' ');
    }
    out.append(text, len);
    if (spec.left) {
        pad(out, fill, ' ');
    }
}

void put_integer(std::string &out, const conversion_spec &spec, unsigned long long magnitude,
                 bool negative, bool is_signed, unsigned int base, bool upper)
{
    const char *digits_set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char digits[72];
    int ndigits = 0;
    do {
        digits[ndigits++] = digits_set[magnitude % base];
        magnitude /= base;
    } while (magnitude != 0);

    const char *sign = "";
    if (negative) {
        sign = "-";
    } else if (is_signed && spec.plus) {
        sign = "+";
    } else if (is_signed && spec.space) {
        sign = " ";
    }

    const char *prefix = "";
    if (spec.alt) {
        if (base == 8) {
            prefix = "0";
        } else if (base == 16) {
            prefix = upper ? "0X" : "0x";
        }
    }

    const int precision_zeros = spec.precision > ndigits ? spec.precision - ndigits : 0;
    const int body = static_cast<int>(std::strlen(sign) + std::strlen(prefix)) + precision_zeros
                     + ndigits;
    const int fill = spec.width - body;

    if (!spec.left && !spec.zero) {
        pad(out, fill, ' ');
    }
    out += sign;
    out += prefix;
    if (spec.zero && !spec.left) {
        pad(out, fill, '0');
    }
    pad(out, precision_zeros, '0');
    while (ndigits > 0) {
        out += digits[--ndigits];
    }
    if (spec.left) {
        pad(out, fill, ' ');
    }
}

}  // namespace

char *string_vformat(const char *format, va_list ap)
{
    std::string out;
    va_list args;
    va_copy(args, ap);

    const char *p = format;
    while (*p != '\0') {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        p++;  // the '%'
        if (*p == '\0') {
            out += '%';
            break;
        }

        conversion_spec spec;
        for (;; p++) {
            if (*p == '-') {
                spec.left = true;
            } else if (*p == '0') {
                spec.zero = true;
            } else if (*p == '+') {
                spec.plus = true;
            } else if (*p == ' ') {
                spec.space = true;
            } else if (*p == '#') {
                spec.alt = true;
            } else {
                break;
            }
        }

        if (*p == '*') {
            int w = va_arg(args, int);
            if (w < 0) {
                spec.left = true;
                w = -w;
            }
            spec.width = w;
            spec.has_width = true;
            p++;
        } else if (*p >= '0' && *p <= '9') {
            while (*p >= '0' && *p <= '9') {
                spec.width = spec.width * 10 + (*p++ - '0');
            }
            spec.has_width = true;
        }

        if (*p == '.') {
            p++;
            spec.precision = 0;
            if (*p == '*') {
                const int prec = va_arg(args, int);
                spec.precision = prec < 0 ? 0 : prec;
                p++;
            } else {
                while (*p >= '0' && *p <= '9') {
                    spec.precision = spec.precision * 10 + (*p++ - '0');
                }
            }
        }

        length_kind length = LEN_NONE;
        if (*p == 'h') {
            length = LEN_SHORT;
            p++;
        } else if (*p == 'l') {
            length = LEN_LONG;
            p++;
            if (*p == 'l') {
                length = LEN_LONG_LONG;
                p++;
            }
        } else if (*p == 'L' || *p == 'z' || *p == 'j' || *p == 't') {
            // 64-bit on this host, like the size and pointer-difference types.
            length = LEN_LONG_LONG;
            p++;
        }

        if (spec.left) {
            spec.zero = false;
        }

        const char conv = *p;
        if (conv == '\0') {
            out += '%';
            break;
        }
        p++;

        switch (conv) {
            case 'd':
            case 'i': {
                long long v;
                if (length == LEN_LONG) {
                    v = va_arg(args, long);
                } else if (length == LEN_LONG_LONG) {
                    v = va_arg(args, long long);
                } else {
                    v = va_arg(args, int);
                    if (length == LEN_SHORT) {
                        v = static_cast<int16_t>(static_cast<uint16_t>(v));
                    }
                }
                const bool negative = v < 0;
                const unsigned long long magnitude =
                    negative ? 0ull - static_cast<unsigned long long>(v)
                             : static_cast<unsigned long long>(v);
                put_integer(out, spec, magnitude, negative, true, 10, false);
                break;
            }
            case 'u':
            case 'o':
            case 'x':
            case 'X': {
                unsigned long long v;
                if (length == LEN_LONG) {
                    v = va_arg(args, unsigned long);
                } else if (length == LEN_LONG_LONG) {
                    v = va_arg(args, unsigned long long);
                } else {
                    v = va_arg(args, unsigned int);
                    if (length == LEN_SHORT) {
                        v &= 0xffffu;
                    }
                }
                const unsigned int base = conv == 'u' ? 10 : (conv == 'o' ? 8 : 16);
                put_integer(out, spec, v, false, false, base, conv == 'X');
                break;
            }
            case 'p': {
                const auto v = reinterpret_cast<uintptr_t>(va_arg(args, void *));
                if (!spec.has_width) {
                    spec.width = 8;
                    spec.zero = !spec.left;
                }
                put_integer(out, spec, v, false, false, 16, false);
                break;
            }
            case 'c': {
                const char c = static_cast<char>(va_arg(args, int));
                put_text(out, spec, &c, 1);
                break;
            }
            case 's': {
                const char *s = va_arg(args, const char *);
                if (s == nullptr) {
                    s = "<NULL>";
                }
                size_t len = std::strlen(s);
                if (spec.precision >= 0 && static_cast<size_t>(spec.precision) < len) {
                    len = static_cast<size_t>(spec.precision);
                }
                put_text(out, spec, s, len);
                break;
            }
            case '%':
                out += '%';
                break;
            default:
                // Unknown conversion: printed as it stands, no argument taken.
                out += '%';
                out += conv;
                break;
        }
    }
    va_end(args);

    char *result = static_cast<char *>(safe_malloc(out.size() + 1));
    std::memcpy(result, out.c_str(), out.size() + 1);
    return result;
}

char *string_format(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    char *s = string_vformat(format, ap);
    va_end(ap);
    return s;
}
