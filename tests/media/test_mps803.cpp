// The MPS-803 driver's text picture byte for byte, with a synthetic character ROM: the
// character sets, double width, reverse, print positions, bit-image columns and repeats, and
// streams that move the print head past the end of the line, which stay inside it.
#include "media/printer_fixture.h"

#include <algorithm>

#include "media/printer/driver_select.h"

using namespace printer_test;

namespace {

constexpr int WIDTH = 480;

// A text row of the print line: the dots given, then paper up to 480.
std::string row(const std::string &dots)
{
    std::string r = dots;
    r.resize(WIDTH, ' ');
    return r;
}

// A whole print line: its seven rows and, outside bit-image mode, three blank rows.
std::string line(const std::vector<std::string> &rows7, bool gap = true)
{
    std::string out;
    for (int r = 0; r < 7; r++) {
        out += row(r < static_cast<int>(rows7.size()) ? rows7[static_cast<size_t>(r)] : "") + "\n";
    }
    return out + (gap ? "\n\n\n" : "");
}

// The frame glyph 'A' at a column, as the rows it draws.
std::vector<std::string> frame_at(int column)
{
    const std::string pad(static_cast<size_t>(column), ' ');
    return { pad + "******", pad + "*    *", pad + "*    *", pad + "* *  *", pad + "*    *", pad + "*    *",
             pad + "******" };
}

// The pictures compared row by row; a difference names the first row that differs, without
// its trailing paper.
testing::AssertionResult same_picture(const std::string &got, const std::string &expected)
{
    if (got == expected) {
        return testing::AssertionSuccess();
    }
    const std::vector<std::string> a = rows_of(got);
    const std::vector<std::string> b = rows_of(expected);
    auto trimmed = [](std::string r) {
        r.erase(r.find_last_not_of(' ') + 1);
        return "\"" + r + "\" (" + std::to_string(r.size()) + ")";
    };
    for (size_t i = 0; i < std::max(a.size(), b.size()); i++) {
        if (i >= a.size() || i >= b.size() || a[i] != b[i]) {
            return testing::AssertionFailure() << a.size() << " rows, expected " << b.size() << "; row " << i
                                               << " is " << (i < a.size() ? trimmed(a[i]) : "missing")
                                               << ", expected " << (i < b.size() ? trimmed(b[i]) : "none");
        }
    }
    return testing::AssertionFailure() << "the bytes after the last row differ";
}

class Mps803 : public PrinterFixture {
protected:
    void SetUp() override
    {
        PrinterFixture::SetUp();
        ASSERT_EQ(resources_set_string("Printer4Driver", "mps803"), 0);
    }

    // The text file after the bytes were printed through a printer opened with the
    // secondary address.
    std::string print(const std::vector<uint8_t> &bytes, unsigned int secondary = 4)
    {
        EXPECT_EQ(driver_select_open(PRINTER_SLOT_UNIT4, secondary), 0);
        for (uint8_t b : bytes) {
            EXPECT_EQ(driver_select_putc(PRINTER_SLOT_UNIT4, secondary, b), 0);
        }
        driver_select_close(PRINTER_SLOT_UNIT4, secondary);
        return file_text(device(1));
    }
};

TEST_F(Mps803, CharactersFromTheRomInTheirSets)
{
    struct {
        const char *what;
        std::vector<uint8_t> bytes;
        unsigned int secondary;
        std::string expected;
    } cases[] = {
        { "upper-case set", { 'A', 'A', 13 }, 4,
          line({ "************", "*    **    *", "*    **    *", "* *  ** *  *", "*    **    *", "*    **    *",
                 "************" }) },
        { "a line feed returns to column 0", { 'A', 10, 'A', 13 }, 4, line(frame_at(0)) + line(frame_at(0)) },
        { "secondary address 7: lower case until the return", { 'A', 13, 'A', 13 }, 7,
          line({ "*", " *", "  *", "   *", "    *", "     *" }) + line(frame_at(0)) },
        { "145 and 17 switch the set", { 145, 'A', 17, 'A', 13 }, 4,
          line({ "*     ******", " *    *    *", "  *   *    *", "   *  * *  *", "    * *    *", "     **    *",
                 "      ******" }) },
        { "double width", { 14, 'B', 15, 'B', 13 }, 4,
          line(std::vector<std::string>(7, std::string(18, '*'))) },
        { "reverse", { 18, 'A', 146, 'B', 13 }, 4,
          line({ "      ******", " **** ******", " **** ******", " * ** ******", " **** ******", " **** ******",
                 "      ******" }) },
        { "print position 10 characters", { 16, '1', '0', 'A', 13 }, 4, line(frame_at(60)) },
        { "print position as a dot address", { 27, 16, 1, 0, 'A', 13 }, 4, line(frame_at(256)) },
        { "escape before another byte is forgotten", { 27, 'B', 16, '0', '2', 'A', 13 }, 4,
          line({ "******      ******", "******      *    *", "******      *    *", "******      * *  *",
                 "******      *    *", "******      *    *", "******      ******" }) },
    };
    for (const auto &c : cases) {
        SetUp();
        EXPECT_TRUE(same_picture(print(c.bytes, c.secondary), c.expected)) << c.what;
    }
}

TEST_F(Mps803, EightyCharactersFillALine)
{
    std::vector<uint8_t> bytes(81, 'B');
    bytes.push_back(13);
    const std::string full(WIDTH, '*');
    EXPECT_TRUE(same_picture(print(bytes),
                             line(std::vector<std::string>(7, full)) + line(std::vector<std::string>(7, "******"))));
}

TEST_F(Mps803, BitImageColumnsAndRepeats)
{
    struct {
        const char *what;
        std::vector<uint8_t> bytes;
        std::string expected;
    } cases[] = {
        { "two columns, bit 6 at the top; the return leaves out the gap", { 8, 0x81, 0xC0, 13 },
          line({ " *", "", "", "", "", "", "*" }, false) },
        { "bytes with bit 7 clear are dropped", { 8, 0x81, 'A', 'B', 0xC0, 13 },
          line({ " *", "", "", "", "", "", "*" }, false) },
        { "a repeat count of 3: the five columns four times", { 8, 26, 3, 0xC0, 0x80, 0xFF, 0x80, 0xC1, 15, 13 },
          line({ "* * ** * ** * ** * *", "  *    *    *    *  ", "  *    *    *    *  ", "  *    *    *    *  ",
                 "  *    *    *    *  ", "  *    *    *    *  ", "  * *  * *  * *  * *" }) },
        { "a repeat after the columns repeats nothing", { 8, 0xC0, 0xC0, 26, 3, 15, 13 },
          line({ "**" }) },
        { "14 ends bit-image mode too and sets double width", { 8, 0xC0, 14, 'B', 13 },
          line({ std::string(13, '*'), ' ' + std::string(12, '*'), ' ' + std::string(12, '*'),
                 ' ' + std::string(12, '*'), ' ' + std::string(12, '*'), ' ' + std::string(12, '*'),
                 ' ' + std::string(12, '*') }) },
    };
    for (const auto &c : cases) {
        SetUp();
        EXPECT_TRUE(same_picture(print(c.bytes), c.expected)) << c.what;
    }
}

// The print head moved past the line by a print position, a character that does not fit
// or a repeat that runs off the end: nothing is drawn beyond column 479, and the next byte
// begins a new line.
TEST_F(Mps803, NothingIsDrawnPastTheEndOfTheLine)
{
    struct {
        const char *what;
        std::vector<uint8_t> bytes;
        std::string expected;
    } cases[] = {
        { "position 99", { 16, '9', '9', 'B', 'B', 13 },
          line({}) + line(std::vector<std::string>(7, "************")) },
        { "dot address 65535", { 27, 16, 255, 255, 'B', 13 }, line({}) + line(std::vector<std::string>(7, "******")) },
        { "a character at column 477", { 27, 16, 1, 221, 'B', 13 },
          line(std::vector<std::string>(7, std::string(477, ' ') + "***")) + line({}) },
        { "a double-width character at column 474", { 27, 16, 1, 218, 14, 'B', 13 },
          line(std::vector<std::string>(7, std::string(474, ' ') + "******")) + line({}) },
        { "a repeat of 255 runs off the line", { 27, 16, 0, 200, 8, 26, 255, 0xC0, 0x80, 0x80, 15, 13 },
          [] {
              std::string top(200, ' ');
              for (int x = 200; x < WIDTH; x++) {
                  top += (x - 200) % 3 == 0 ? '*' : ' ';
              }
              return line({ top }) + line({});
          }() },
    };
    for (const auto &c : cases) {
        SetUp();
        EXPECT_TRUE(same_picture(print(c.bytes), c.expected)) << c.what;
    }
}

} // namespace
