// The formatter's conversions, flags, widths and lengths, and the checked string copy.

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "framework/lib.h"

namespace {

// Takes ownership of the formatter's heap string: the text is copied before the buffer is freed,
// so the result may be kept and the argument must not be used again.
std::string fmt_take(char *s)
{
    std::string r = s;
    lib_free(s);
    return r;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
#pragma GCC diagnostic ignored "-Wformat-zero-length"
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wformat-overflow"
#endif

// Several rows differ from the standard printf and must stay that way: "%#x" of 0 keeps its
// prefix, "%.0d" of 0 prints a digit, "%06.3d" still pads with zeros despite the precision, and a
// null string prints "<NULL>". Floating point is not formatted: "%5.1f" comes out as "%f" and
// takes no argument, so the 7 goes to the "%d" after it.
TEST(StringFormat, ConversionsFlagsAndWidths)
{
    // Some rows traced: "%5.2s" cuts "abc" to "ab" and then pads it to five characters. "%hd"
    // keeps the low 16 bits of 0x18000, which is 0x8000 or -32768 when signed. A width of -3
    // passed through "*" means left-aligned in three columns.
    struct Case {
        std::string got;
        const char *expected;
    } cases[] = {
        {fmt_take(string_format("%5.2s|", "abc")), "   ab|"},
        {fmt_take(string_format("%-4d|", -3)), "-3  |"},
        {fmt_take(string_format("%05d", -42)), "-0042"},
        {fmt_take(string_format("%+d % d", 5, 5)), "+5  5"},
        {fmt_take(string_format("%+ d|% +d", 5, 5)), "+5|+5"},
        {fmt_take(string_format("%#x", 0)), "0x0"},
        {fmt_take(string_format("%#o", 8)), "010"},
        {fmt_take(string_format("%X", 255)), "FF"},
        {fmt_take(string_format("%#X", 255)), "0XFF"},
        {fmt_take(string_format("%p", (void *)0x1234)), "00001234"},
        {fmt_take(string_format("%s", (const char *)nullptr)), "<NULL>"},
        {fmt_take(string_format("%.0d", 0)), "0"},
        {fmt_take(string_format("%hd", 0x18000)), "-32768"},
        {fmt_take(string_format("%hu", 0x18000)), "32768"},
        {fmt_take(string_format("%3c|", 'A')), "  A|"},
        {fmt_take(string_format("%-3c|", 'A')), "A  |"},
        {fmt_take(string_format("%*d", -3, 7)), "7  "},
        {fmt_take(string_format("%.*d|", -2, 7)), "7|"},
        {fmt_take(string_format("%6.3d|", 7)), "   007|"},
        {fmt_take(string_format("%06.3d|", -7)), "-00007|"},
        {fmt_take(string_format("%-05d|", 12)), "12   |"},
        {fmt_take(string_format("%-5s|%5s", "ab", "cd")), "ab   |   cd"},
        {fmt_take(string_format("%05s|", "ab")), "   ab|"},
        {fmt_take(string_format("%u %o %x", 4294967295u, 8u, 48879u)), "4294967295 10 beef"},
        {fmt_take(string_format("%i%%", -1)), "-1%"},
        {fmt_take(string_format("100%")), "100%"},
        {fmt_take(string_format("%f")), "%f"},
        {fmt_take(string_format("%5.1f|%d", 7)), "%f|7"},
        {fmt_take(string_format("")), ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.got, c.expected);
    }
}

#pragma GCC diagnostic pop

// On this host "l" reads a long (64 bits) and "ll" a long long; the arguments after them
// still line up.
TEST(StringFormat, LongArgumentsAreReadWhole)
{
    // The value needs 33 bits; reading only 32 would print 591751049. The string after it shows
    // that the next argument is still found.
    EXPECT_EQ(fmt_take(string_format("%ld|%s", 0x123456789L, "x")), "4886718345|x");
    // The magnitude of LONG_MIN does not fit in a long, so a plain negation before printing the
    // digits would overflow.
    EXPECT_EQ(fmt_take(string_format("%ld", LONG_MIN)), "-9223372036854775808");
    EXPECT_EQ(fmt_take(string_format("%lx %lu", 0xfedcba9876543210UL, ULONG_MAX)),
              "fedcba9876543210 18446744073709551615");
    EXPECT_EQ(fmt_take(string_format("%lld|%d", -5LL, 9)), "-5|9");
    EXPECT_EQ(fmt_take(string_format("%d", INT_MIN)), "-2147483648");
    EXPECT_EQ(fmt_take(string_format("%zu|%s", static_cast<size_t>(1) << 40, "y")), "1099511627776|y");
}

TEST(StringFormat, LongResultsGrowTheBuffer)
{
    const std::string big(5000, 'q');
    // The result is 5003 characters long. The ">1" after the long string shows that formatting
    // goes on correctly once the buffer has grown.
    EXPECT_EQ(fmt_take(string_format("<%s>%d", big.c_str(), 1)), "<" + big + ">1");
}

TEST(SafeMemory, StrdupCopiesAndZeroSizesAreAllowed)
{
    char *copy = lib_strdup("kelp");
    EXPECT_STREQ(copy, "kelp");
    lib_free(copy);
    safe_free(nullptr);
    void *z = safe_calloc(4, 8);
    ASSERT_NE(z, nullptr);
    // 4 times 8 gives 32 bytes, so index 31 is the last one and must be zeroed too.
    EXPECT_EQ(static_cast<unsigned char *>(z)[31], 0);
    safe_free(z);
}

TEST(SafeMemoryDeathTest, FailuresEndTheProgramWithStatusMinusOne)
{
    // Each statement runs in a child process, so the test program itself survives. An exit status
    // of -1 is seen by the parent as its low eight bits, 255.
    EXPECT_EXIT(safe_strdup(nullptr), testing::ExitedWithCode(255), "");
    // Half of SIZE_MAX is more than the address space can provide, so the allocation is sure to
    // fail.
    EXPECT_EXIT(safe_malloc(SIZE_MAX / 2), testing::ExitedWithCode(255), "");
}

}  // namespace
