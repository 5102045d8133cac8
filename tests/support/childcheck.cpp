/*
 * Formats a failure onto stderr, which is unbuffered, because _exit skips stdio flushing and exit
 * handlers.
 */
#include "support/childcheck.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>

void fail(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::vfprintf(stderr, format, ap);
    va_end(ap);
    std::fputc('\n', stderr);
    _exit(1);
}
