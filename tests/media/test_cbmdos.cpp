// CBM DOS helpers and PETSCII conversions: the error texts, the OPEN-name parser, wildcard
// matching on padded names, name padding, and the conversions between ASCII, PETSCII and
// screen codes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/lib.h"
#include "media/cbmdos.h"
#include "media/charset.h"
#include "system/sys.h"
#include "support/logcapture.h"

namespace {

// Builds the 16-byte name field that the wildcard and padding tests compare against: shifted
// spaces (0xa0) throughout, with the text copied over the front. Text past 16 characters is cut,
// so "A NAME LONGER THAN SIXTEEN" becomes "A NAME LONGER TH". There is no terminator, so the
// result must be compared by length, not as a C string.
std::vector<uint8_t> padded(const std::string &s)
{
    std::vector<uint8_t> name(16, 0xa0);
    std::memcpy(name.data(), s.data(), s.size() < 16 ? s.size() : 16);
    return name;
}

} // namespace

TEST(CbmdosTest, ErrorTextsAndFileTypes)
{
    struct row {
        unsigned int nr;
        const char *text;
    };
    const row rows[] = {
        { 0, " OK" },
        { 1, "FILES SCRATCHED" },
        { 20, "READ ERROR" },
        { 24, "READ ERROR" },
        { 25, "WRITE ERROR" },
        { 26, "WRITE PROTECT ON" },
        { 39, "SYNTAX ERROR" },
        { 50, "RECORD NOT RESENT" },
        { 62, "FILE NOT FOUND" },
        { 67, "ILLEGAL SYSTEM T OR S" },
        { 73, "VIRTUAL DRIVE EMULATION V2.2" },
        { 77, "SELECTED PARTITION ILLEGAL" },
        { 81, "PERMISSION DENIED" },
        { 35, "UNKNOWN ERROR NUMBER" },
        { 71, "UNKNOWN ERROR NUMBER" },
        { 255, "UNKNOWN ERROR NUMBER" },
    };
    for (const row &r : rows) {
        EXPECT_STREQ(cbmdos_errortext(r.nr), r.text) << r.nr;
    }
    // Every number of the table has its own row: 38 known numbers.
    unsigned int known = 0;
    // Counts numbers, not distinct texts: 20 and 24 share "READ ERROR" and both add one. The loop
    // stops at 254 because 255 is already a row above.
    for (unsigned int nr = 0; nr < 255; nr++) {
        known += std::strcmp(cbmdos_errortext(nr), "UNKNOWN ERROR NUMBER") != 0 ? 1 : 0;
    }
    EXPECT_EQ(known, 38u);

    const char *const types[] = { "DEL", "SEQ", "PRG", "USR", "REL", "CBM" };
    for (unsigned int t = 0; t < 6; t++) {
        EXPECT_STREQ(cbmdos_filetype_get(t), types[t]);
    }
    // The first index past "CBM" yields a null pointer, not a placeholder text as the error table
    // does, so a caller has to check before printing it.
    EXPECT_EQ(cbmdos_filetype_get(6), nullptr);
}

TEST(CbmdosTest, ParseFileNameTable)
{
    struct row {
        std::string text;
        unsigned int secondary;
        unsigned int result;
        const char *name;  // nullptr: not compared
        unsigned int filetype;
        unsigned int readmode;
        unsigned int recordlength;
    };
    // Secondary addresses 0 and 1 override the mode in the text: "HELLO,S,W" on 0 still reads, and
    // "HELLO,P,R" on 1 still writes. On the other channels the text decides, with reading as the
    // default. A file type that is not named stays 0 there, except that a plain ",W" gives SEQ.
    // Record lengths 2 to 254 are accepted, while 1 and 255 overflow. In "DATA,L,,,W" the byte
    // after ",L," is the length 44, and the next comma then introduces the W.
    const row rows[] = {
        { "0:HELLO,S,W", 2, 0, "HELLO", CBMDOS_FT_SEQ, CBMDOS_FAM_WRITE, 0 },
        { "HELLO", 1, 0, "HELLO", CBMDOS_FT_PRG, CBMDOS_FAM_WRITE, 0 },
        { "HELLO,S,W", 0, 0, "HELLO", CBMDOS_FT_SEQ, CBMDOS_FAM_READ, 0 },
        { "HELLO,W", 5, 0, "HELLO", CBMDOS_FT_SEQ, CBMDOS_FAM_WRITE, 0 },
        { "HELLO,P,R", 1, 0, "HELLO", CBMDOS_FT_PRG, CBMDOS_FAM_WRITE, 0 },
        { "LOG,A", 2, 0, "LOG", 0, CBMDOS_FAM_APPEND, 0 },
        { "FILE,U,W", 3, 0, "FILE", CBMDOS_FT_USR, CBMDOS_FAM_WRITE, 0 },
        { std::string("DATA,L,") + char(20), 2, 0, "DATA", CBMDOS_FT_REL, CBMDOS_FAM_READ, 20 },
        { std::string("DATA,L,") + char(2), 2, 0, "DATA", CBMDOS_FT_REL, CBMDOS_FAM_READ, 2 },
        { std::string("DATA,L,") + char(254), 2, 0, "DATA", CBMDOS_FT_REL, CBMDOS_FAM_READ, 254 },
        // A record length of 44 is the comma itself: it is taken, not read as a separator.
        { std::string("DATA,L,,,W"), 2, 0, "DATA", CBMDOS_FT_REL, CBMDOS_FAM_WRITE, 44 },
        { "DATA,L", 2, 0, "DATA", CBMDOS_FT_REL, CBMDOS_FAM_READ, 0 },
        { std::string("DATA,L,") + char(1), 2, CBMDOS_IPE_OVERFLOW, nullptr, 0, 0, 0 },
        { std::string("DATA,L,") + char(255), 2, CBMDOS_IPE_OVERFLOW, nullptr, 0, 0, 0 },
        // ",L," at the very end has no record length to read.
        { "DATA,L,", 2, CBMDOS_IPE_INVAL, nullptr, 0, 0, 0 },
        { "NAME,", 2, CBMDOS_IPE_INVAL, nullptr, 0, 0, 0 },
        { "NAME,A,X", 2, CBMDOS_IPE_INVAL, nullptr, 0, 0, 0 },
        { "NAME,X", 2, 0, "NAME", 0, CBMDOS_FAM_READ, 0 },
        { "$", 0, 0, "", 0, CBMDOS_FAM_READ, 0 },
        { "$0:A*", 0, 0, "A*", 0, CBMDOS_FAM_READ, 0 },
        { "0:", 2, 0, "", 0, CBMDOS_FAM_READ, 0 },
    };
    for (const row &r : rows) {
        // Zeroed for each row, so no field carries over from the row before and parsecmd is null
        // unless the parser sets it.
        cbmdos_cmd_parse_t p = {};
        // The command is passed as pointer and length because a record length is a raw byte inside
        // it. The pointer borrows the row's string, which outlives the call.
        p.cmd = reinterpret_cast<const uint8_t *>(r.text.data());
        p.cmdlength = static_cast<unsigned int>(r.text.size());
        p.secondary = r.secondary;
        const unsigned int result = cbmdos_parse_file_name(&p);
        EXPECT_EQ(result, r.result) << r.text;
        // Failing rows check the result alone. Their name is null, which strlen below must not be
        // given, so a new row expecting 0 needs a real name, even if it is "".
        if (result == 0) {
            ASSERT_NE(p.parsecmd, nullptr) << r.text;
            EXPECT_STREQ(p.parsecmd, r.name) << r.text;
            EXPECT_EQ(p.parselength, std::strlen(r.name)) << r.text;
            EXPECT_EQ(p.filetype, r.filetype) << r.text;
            EXPECT_EQ(p.readmode, r.readmode) << r.text;
            EXPECT_EQ(p.recordlength, r.recordlength) << r.text;
        }
        // The parsed name belongs to the caller, so it is released after each row, whatever the
        // result.
        lib_free(p.parsecmd);
    }
}

// No text can mean a zero length behind a valid pointer or a null pointer with a non-zero length,
// and both give the same error. This differs from "$" or "0:" in the table above, which succeed
// with an empty name that has to be freed.
TEST(CbmdosTest, ParseEmptyTextAllocatesNothing)
{
    cbmdos_cmd_parse_t p = {};
    p.cmd = reinterpret_cast<const uint8_t *>("X");
    p.cmdlength = 0;
    EXPECT_EQ(cbmdos_parse_file_name(&p), static_cast<unsigned int>(CBMDOS_IPE_NO_NAME));
    EXPECT_EQ(p.parsecmd, nullptr);
    p.cmd = nullptr;
    p.cmdlength = 5;
    EXPECT_EQ(cbmdos_parse_file_name(&p), static_cast<unsigned int>(CBMDOS_IPE_NO_NAME));
    EXPECT_EQ(p.parsecmd, nullptr);
}

TEST(CbmdosTest, WildcardsAndPadding)
{
    struct row {
        const char *pattern;
        const char *name;
        int match;
    };
    const row rows[] = {
        { "*", "ANYTHING", 1 },
        { "*", "", 1 },
        { "AB", "AB", 1 },
        { "AB", "ABC", 0 },
        { "AB", "A", 0 },
        { "A*", "APPLE", 1 },
        { "A*", "BANANA", 0 },
        { "???", "ABC", 1 },
        { "???", "AB", 1 },
        { "???", "", 1 },
        { "???", "ABCD", 0 },
        { "A?C", "ABC", 1 },
        { "A?C", "ABD", 0 },
        { "SIXTEEN-LETTERS!", "SIXTEEN-LETTERS!", 1 },
        { "SIXTEEN-LETTERS!", "SIXTEEN-LETTERS?", 0 },
    };
    for (const row &r : rows) {
        // The temporary vectors live until the end of the full expression, so both data pointers
        // stay valid during the call.
        EXPECT_EQ(cbmdos_match_wildcard(padded(r.pattern).data(), padded(r.name).data()), r.match)
            << r.pattern << " / " << r.name;
    }

    EXPECT_EQ(cbmdos_has_wildcard(reinterpret_cast<const uint8_t *>("AB*"), 3), 1);
    EXPECT_EQ(cbmdos_has_wildcard(reinterpret_cast<const uint8_t *>("A?B"), 3), 1);
    // The star is the fourth byte and the length is 3, so it must not be seen.
    EXPECT_EQ(cbmdos_has_wildcard(reinterpret_cast<const uint8_t *>("ABC*"), 3), 0);

    // The padded name is a new buffer of 16 bytes that the caller frees.
    uint8_t *name = cbmdos_pad_name(reinterpret_cast<const uint8_t *>("HELLO"), 5);
    EXPECT_EQ(std::vector<uint8_t>(name, name + 16), padded("HELLO"));
    lib_free(name);
    name = cbmdos_pad_name(reinterpret_cast<const uint8_t *>("A NAME LONGER THAN SIXTEEN"), 26);
    EXPECT_EQ(std::vector<uint8_t>(name, name + 16), padded("A NAME LONGER TH"));
    lib_free(name);
    // A null name of length 0 still gives a full field, all 0xa0.
    name = cbmdos_pad_name(nullptr, 0);
    EXPECT_EQ(std::vector<uint8_t>(name, name + 16), padded(""));
    lib_free(name);
}

TEST(CharsetTest, SingleCharacterTables)
{
    struct row {
        uint8_t in;
        uint8_t petscii;        // charset_ascii_to_petscii_char
        uint8_t ascii;          // charset_petscii_to_ascii_char, controls dropped
        uint8_t ascii_ctrl;     // the same, controls kept as letters
        uint8_t screen;         // charset_petscii_to_screencode_char
    };
    // Each input byte goes through the four conversions independently; the columns are not a
    // chain. 'A' (0x41) as ASCII becomes the shifted 0xc1, while the same byte read as PETSCII is
    // a lower-case 'a'. Controls kept as letters gain 0x40, so 0x0d becomes 0x4d, 'M'. Code 0xff
    // is an exception: its screen code is 0x5e, not the 0x7f that subtracting 0x80, as for 0xc1,
    // would give.
    const row rows[] = {
        { 0x0d, 0x0d, 0x0a, 'M', 0x0d },
        { 0x0a, 0x0a, 0x0a, 'J', 0x0a },
        { 0x05, 0x05, '.', 'E', 0x05 },
        { 0x20, 0x20, 0x20, 0x20, 0x20 },
        { 0x40, 0x40, 0x40, 0x40, 0x00 },
        { 'A', 0xc1, 'a', 'a', 0x01 },
        { 'Z', 0xda, 'z', 'z', 0x1a },
        { 0x5b, 0x7b, 0x7b, 0x7b, 0x1b },
        { 0x60, 0x40, 0x60, 0x60, 0x40 },
        { 'a', 0x41, 'A', 'A', 0x41 },
        { 0x7e, 0x5e, 0x5e, 0x5e, 0x5e },
        { 0x7f, 0x7f, 0x5f, 0x5f, 0x5f },
        { 0xa0, 0xa0, 0x20, 0x20, 0x60 },
        { 0xc1, 0xc1, 'A', 'A', 0x41 },
        { 0xe0, 0xe0, 0x20, 0x20, 0x60 },
        { 0xfe, 0xfe, '.', '.', 0x7e },
        { 0xff, 0xff, '.', '.', 0x5e },
        { 0x90, 0x90, '.', '.', 0x90 },
    };
    for (const row &r : rows) {
        EXPECT_EQ(charset_ascii_to_petscii_char(r.in), r.petscii) << int(r.in);
        EXPECT_EQ(charset_petscii_to_ascii_char(r.in, 0), r.ascii) << int(r.in);
        EXPECT_EQ(charset_petscii_to_ascii_char(r.in, 1), r.ascii_ctrl) << int(r.in);
        EXPECT_EQ(charset_petscii_to_screencode_char(r.in), r.screen) << int(r.in);
    }
    // The offset depends on the range: 0x00 to 0x1f gain 0x40, 0x40 gains 0x20, and 0x20 and 0x80
    // stay as they are.
    EXPECT_EQ(charset_screencode_to_petscii_char(0x00), 0x40);
    EXPECT_EQ(charset_screencode_to_petscii_char(0x1f), 0x5f);
    EXPECT_EQ(charset_screencode_to_petscii_char(0x40), 0x60);
    EXPECT_EQ(charset_screencode_to_petscii_char(0x20), 0x20);
    EXPECT_EQ(charset_screencode_to_petscii_char(0x80), 0x80);
}

TEST(CharsetTest, RoundTrips)
{
    // Printable ASCII goes to PETSCII and back unchanged, except '`', which PETSCII has not.
    for (unsigned int c = 0x20; c <= 0x7e; c++) {
        const uint8_t back = charset_petscii_to_ascii_char(charset_ascii_to_petscii_char(static_cast<uint8_t>(c)), 0);
        // The backquote (0x60) becomes PETSCII 0x40 and so comes back as '@'.
        EXPECT_EQ(back, c == 0x60 ? 0x40 : c) << c;
    }
    // The screen codes of the letters, digits and signs ($00-$3F) and of the shifted letters
    // ($40-$5F) go to PETSCII and back unchanged.
    for (unsigned int s = 0x00; s <= 0x5f; s++) {
        // For example 0x5f goes to 0x7f and back to 0x5f.
        EXPECT_EQ(charset_petscii_to_screencode_char(charset_screencode_to_petscii_char(static_cast<uint8_t>(s))), s)
            << s;
    }
}

TEST(CharsetTest, Strings)
{
    // A writable array, because the conversion works in place and returns the pointer it was
    // given; the next check compares addresses, not text.
    char hello[] = "hello";
    EXPECT_EQ(charset_convert_string(hello, CONVERT_TO_PETSCII), hello);
    EXPECT_EQ(std::string(hello), "\x48\x45\x4c\x4c\x4f");
    EXPECT_STREQ(charset_convert_string(hello, CONVERT_TO_ASCII), "hello");
    char ctrl[] = "A\rB";
    EXPECT_STREQ(charset_convert_string(ctrl, CONVERT_TO_ASCII_WITH_CTRLCODES), "aMb");

    log_lines.clear();
    sys_debug_hook_t old = sys_set_debug_hook(log_capture);
    char same[] = "hello";
    // 3 names no conversion rule: the string has to stay untouched and the only sign is a log
    // line.
    charset_convert_string(same, 3);
    // Put back before the checks, so that later tests do not log into this capture.
    sys_set_debug_hook(old);
    EXPECT_STREQ(same, "hello");
    EXPECT_TRUE(logged("Unkown conversion rule."));

    uint8_t *screen = nullptr;
    // Starts at a wrong value, so the check fails if the call does not write the length.
    unsigned int length = 99;
    // Three ranges in one string: 0x48 loses 0x40, 0xc9 loses 0x80 and '!' is unchanged.
    charset_petscii_to_screencode_string("\x48\xc9!", &screen, &length);
    ASSERT_EQ(length, 3u);
    EXPECT_EQ(screen[0], 0x08);
    EXPECT_EQ(screen[1], 0x49);
    EXPECT_EQ(screen[2], 0x21);
    lib_free(screen);
    // An empty string reports length 0 and must still replace the pointer, since the old buffer is
    // already freed and the new one is freed below.
    charset_petscii_to_screencode_string("", &screen, &length);
    EXPECT_EQ(length, 0u);
    lib_free(screen);
}
