// The NL-10 driver with a synthetic ROM, through a capture output: the page geometry (rows
// per line, rows per page, characters per line, print positions, tab stops), the widths of
// the character pitches and the graphics modes, fonts and character tables, quote mode,
// download characters, macros, and a table of hostile byte streams that each end quickly
// with every dot inside the page and the pages the length they should be; last its pages
// as BMP pictures through the graphics output.
#include "media/printer_fixture.h"

#include <algorithm>

#include "media/printer/driver_select.h"

using namespace printer_test;

namespace {

constexpr unsigned int SLOT = PRINTER_SLOT_UNIT4;
constexpr uint8_t ESC = 27;

class Nl10 : public PrinterFixture {
protected:
    void SetUp() override
    {
        PrinterFixture::SetUp();
        ASSERT_EQ(resources_set_string("Printer4Driver", "nl10"), 0);
        ASSERT_EQ(resources_set_string("Printer4Output", "capture"), 0);
        ASSERT_EQ(driver_select_open(SLOT, 4), 0);
    }

    const nl10_state_t *state() const { return drv_nl10_state(SLOT); }

    void send(const std::vector<uint8_t> &bytes)
    {
        for (uint8_t b : bytes) {
            ASSERT_EQ(driver_select_putc(SLOT, 4, b), 0);
        }
    }

    std::vector<std::string> rows() const { return rows_of(captured[SLOT].bytes); }

    // The column after the bytes, from a fresh line at the left margin.
    int column_after(const std::vector<uint8_t> &bytes)
    {
        send({ 13 });
        send(bytes);
        return state()->column;
    }

    // Ejects the page from a fresh one and gives the 145 buffer rows that held the line.
    std::vector<std::string> buffer_rows()
    {
        EXPECT_EQ(state()->rows_on_page, 0);
        const size_t before = rows().size();
        send({ 12 });
        const std::vector<std::string> all = rows();
        return std::vector<std::string>(all.begin() + static_cast<long>(before) + 2,
                                        all.begin() + static_cast<long>(before) + 2 + NL10_BUFFER_ROWS);
    }
};

int first_ink(const std::string &row)
{
    const size_t at = row.find('*');
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int last_ink(const std::string &row)
{
    const size_t at = row.rfind('*');
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

TEST_F(Nl10, OpensItsOutputOnceWithThePageGeometry)
{
    EXPECT_EQ(captured[SLOT].opens, 1);
    EXPECT_EQ(captured[SLOT].params.width, 2432u);
    EXPECT_EQ(captured[SLOT].params.height, 3172u);
    EXPECT_EQ(captured[SLOT].params.dpi_x, 300u);
    EXPECT_EQ(captured[SLOT].params.dpi_y, 300u);
    ASSERT_NE(captured[SLOT].params.palette, nullptr);
    EXPECT_EQ(captured[SLOT].params.palette->entries[0].red, 0x10);
    driver_select_close(SLOT, 4);
    ASSERT_EQ(driver_select_open(SLOT, 7), 0);
    EXPECT_EQ(captured[SLOT].opens, 1);
    EXPECT_TRUE(captured[SLOT].open) << "closing the channel leaves the output open";
    EXPECT_TRUE(state()->flags & NL10_CBM_LOWERCASE);
    EXPECT_EQ(state()->char_table[static_cast<unsigned char>('a')], 'a' - 32);
}

TEST_F(Nl10, FormFeedBeforeTheFirstOpenDoesNothing)
{
    ASSERT_EQ(resources_set_string("Printer5Driver", "nl10"), 0);
    ASSERT_EQ(resources_set_string("Printer5Output", "capture"), 0);
    EXPECT_EQ(printer_formfeed(PRINTER_SLOT_UNIT5), 0);
    EXPECT_TRUE(captured[PRINTER_SLOT_UNIT5].bytes.empty());
}

TEST_F(Nl10, RowsPerLineAndPerPage)
{
    // Every page begins with two empty rows; a line feed at spacing 36 sends 48 rows.
    send({ 10 });
    EXPECT_EQ(rows().size(), 2u + 48u);
    EXPECT_EQ(rows()[0], "");
    EXPECT_EQ(rows()[1], "");
    EXPECT_EQ(rows()[2].size(), 2432u);
    // 66 lines fill a page of exactly 3172 rows, the last two empty; the next page begins
    // with line 1.
    for (int i = 1; i < 66; i++) {
        send({ 10 });
    }
    EXPECT_EQ(rows().size(), 3172u);
    EXPECT_EQ(rows()[3169].size(), 2432u);
    EXPECT_EQ(rows()[3170], "");
    EXPECT_EQ(rows()[3171], "");
    EXPECT_EQ(state()->rows_on_page, 0);
    EXPECT_EQ(state()->line_count, 1);
    // At spacing 21 a line is 28 rows, and a return feeds one too; ESC J 3 feeds 4 rows
    // once and leaves the spacing.
    send({ ESC, '1', 13 });
    EXPECT_EQ(rows().size(), 3172u + 2u + 28u);
    send({ ESC, 'J', 3 });
    EXPECT_EQ(rows().size(), 3172u + 2u + 28u + 4u);
    EXPECT_EQ(state()->line_spacing, 21);
}

// An eject near the end of a page finishes that page at its length; the pages after it
// keep their boundaries.
TEST_F(Nl10, EjectsKeepThePageLength)
{
    for (int i = 0; i < 64; i++) {
        send({ 10 });
    }
    send({ 'A', 12 });
    send({ 'B' });
    for (int i = 0; i < 70; i++) {
        send({ 10 });
    }
    send({ 12, 12 });
    const std::vector<std::string> all = rows();
    ASSERT_EQ(all.size() % 3172, 0u);
    for (size_t page = 0; page < all.size(); page += 3172) {
        EXPECT_EQ(all[page], "") << page;
        EXPECT_EQ(all[page + 1], "") << page;
        EXPECT_EQ(all[page + 3171], "") << page;
        EXPECT_EQ(all[page + 2].size(), 2432u) << page;
    }
    // The 'A' of line 65 fits on the first page, its lower rows go to the next.
    EXPECT_EQ(first_ink(all[2 + 64 * 48 + 1]), 15);
}

TEST_F(Nl10, CharactersPerLineAndPrintPositions)
{
    // 80 pica characters fit between the default margins; the 81st feeds a line first.
    for (int i = 0; i < 80; i++) {
        send({ 'B' });
    }
    EXPECT_EQ(state()->column, 2416);
    EXPECT_EQ(state()->line_count, 1);
    send({ 'B' });
    EXPECT_EQ(state()->line_count, 2);
    EXPECT_EQ(state()->column, 16 + 30);
    // 96 elite characters.
    send({ 13, ESC, 'M' });
    for (int i = 0; i < 96; i++) {
        send({ 'B' });
    }
    EXPECT_EQ(state()->line_count, 3);
    send({ 'B' });
    EXPECT_EQ(state()->line_count, 4);

    send({ ESC, 'P' });
    const struct {
        const char *what;
        std::vector<uint8_t> bytes;
        int column;
    } cases[] = {
        { "16 1 0", { 16, '1', '0' }, 316 },
        { "16 9 9 stops at position 79", { 16, '9', '9' }, 2386 },
        { "16 with a byte that is no digit", { 16, 'x', '5' }, 166 },
        { "ESC 16 1 44", { ESC, 16, 1, 44 }, 1516 },
        { "ESC 16 stops at 479", { ESC, 16, 255, 255 }, 479 * 5 + 16 },
        { "a line feed keeps the column", { 'B', 10 }, 46 },
        { "a return goes to the left margin", { 'B', 13 }, 16 },
        { "ESC l 10: the left margin ten spaces in", { ESC, 'l', 10, 13, 'B' }, 16 + 300 + 30 },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(column_after(c.bytes), c.column) << c.what;
    }
}

TEST_F(Nl10, HorizontalAndVerticalTabs)
{
    send({ ESC, ']', 1 });
    EXPECT_EQ(column_after({ 9 }), 256);
    send({ 9 });
    EXPECT_EQ(state()->column, 496);
    // Own stops: the list ends at a byte not above the one before it.
    send({ ESC, 'D', 2, 5, 5 });
    EXPECT_EQ(column_after({ 9, 9 }), 16 + 150);
    EXPECT_EQ(state()->htabs[2], 0);
    send({ 9 });
    EXPECT_EQ(state()->column, 16 + 150) << "no stop further right";
    // Vertical tab stops at lines 3 and 10, from line 1.
    SetUp();
    send({ ESC, 'B', 3, 10, 0 });
    send({ 11 });
    EXPECT_EQ(state()->line_count, 3);
    send({ 11 });
    EXPECT_EQ(state()->line_count, 10);
    EXPECT_EQ(rows().size(), 2u + 9u * 48u);
    send({ 11 });  // no stop below: the page is ejected and the first stop taken
    EXPECT_EQ(state()->line_count, 3);
    EXPECT_EQ(rows().size(), 3172u + 2u + 2u * 48u);
}

TEST_F(Nl10, CharacterWidths)
{
    const struct {
        const char *what;
        std::vector<uint8_t> setup;
        uint8_t byte;
        std::vector<int> advances;  // of successive characters after a return
    } cases[] = {
        { "pica", {}, 'B', { 30, 30 } },
        { "elite", { ESC, 'M' }, 'B', { 25, 25 } },
        { "condensed (standard 15)", { ESC, ']', 1, 15 }, 'B', { 18, 17, 18, 17, 18, 18 } },
        { "double width", { 14 }, 'B', { 60 } },
        { "print size 2", { ESC, 'h', 1 }, 'B', { 60 } },
        { "NLQ: elite and condensed change nothing", { ESC, 'x', 1, ESC, 'M', ESC, ']', 1, 15 }, 'B', { 30, 30 } },
        { "NLQ double width", { ESC, 'x', '1', ESC, 'W', '1' }, 'B', { 60 } },
        { "CBM reverse", { 18 }, 'B', { 30 } },
        { "proportional draws the glyph's columns", { ESC, 'p', 1 }, 'B', { 30 } },
        { "a byte without a glyph", {}, 1, { 0 } },
    };
    for (const auto &c : cases) {
        SetUp();
        send(c.setup);
        send({ 13 });
        for (size_t i = 0; i < c.advances.size(); i++) {
            const int before = state()->column;
            const int count = state()->chars_since_cr;
            send({ c.byte });
            EXPECT_EQ(state()->column - before, c.advances[i]) << c.what << " character " << i;
            EXPECT_EQ(state()->chars_since_cr, count + 1) << c.what;
        }
    }
}

TEST_F(Nl10, GraphicsModesAdvanceTheColumn)
{
    const struct {
        const char *what;
        std::vector<uint8_t> bytes;
        int advance;
    } cases[] = {
        { "ESC K: 5 pixels a column", { ESC, 'K', 8, 0, 1, 2, 3, 4, 5, 6, 7, 8 }, 40 },
        { "ESC L: 3 and 2 by the count", { ESC, 'L', 4, 0, 1, 2, 3, 4 }, 10 },
        { "ESC Z: 2 at every fourth count, else 1", { ESC, 'Z', 8, 0, 1, 2, 3, 4, 5, 6, 7, 8 }, 10 },
        { "ESC * 4", { ESC, '*', 4, 4, 0, 1, 2, 3, 4 }, 3 + 4 + 4 + 4 },
        { "ESC * 5", { ESC, '*', 5, 6, 0, 1, 2, 3, 4, 5, 6 }, 5 + 4 * 5 },
        { "ESC * 6", { ESC, '*', 6, 3, 0, 1, 2, 3 }, 4 + 3 + 3 },
        { "ESC * 7 is no mode: the bytes after it print", { ESC, '*', 7, 1, 0, 'B' }, 30 },
        { "a count of 0 takes no data", { ESC, 'K', 0, 0, 'B' }, 30 },
        { "ESC K 3 0: three columns, then a character", { ESC, 'K', 3, 0, 'B', 'B', 'B', 'B' }, 15 + 30 },
        { "CBM 8: 7-dot columns with bit 7, characters still print", { 8, 0x81, 'B', 0xFF, 14 }, 5 + 30 + 5 },
        { "CBM 8 then 26 4 0x80: the column four times", { 8, 26, 4, 0x80 }, 20 },
        { "CBM 9: 3 and 2 by a running count", { 9, 0x80, 0x80, 0x80 }, 3 + 2 + 3 },
        { "ESC 18 in CBM mode", { ESC, 18, 0x80, 0xFF }, 10 },
    };
    for (const auto &c : cases) {
        SetUp();
        EXPECT_EQ(column_after(c.bytes) - 16, c.advance) << c.what;
    }
    // The CBM graphics mode lasts until 14 or 15, which sets the spacing back to 36.
    SetUp();
    send({ 8 });
    EXPECT_EQ(state()->line_spacing, 21);
    send({ 15, 0x80 });
    EXPECT_EQ(state()->gfx_mode, 0);
    EXPECT_EQ(state()->line_spacing, 36);
}

TEST_F(Nl10, CharacterTables)
{
    // The CBM upper-case table after the open, national set 0.
    EXPECT_EQ(state()->char_table[static_cast<unsigned char>('#')], 35);
    EXPECT_EQ(state()->char_table[96], 134);
    EXPECT_EQ(state()->char_table[219], 161);
    EXPECT_EQ(state()->char_table[1], 255);
    // Standard table, national set 2: '#' stays, '@' becomes glyph 16.
    send({ ESC, ']', 1, ESC, 'R', 2 });
    EXPECT_EQ(state()->char_table[static_cast<unsigned char>('#')], 35);
    EXPECT_EQ(state()->char_table[static_cast<unsigned char>('@')], 16);
    EXPECT_EQ(state()->char_table[96], 96);
    // Slashed zero changes '0' only.
    nl10_state_t before = *state();
    send({ ESC, '~', '1' });
    for (int c = 0; c < 256; c++) {
        EXPECT_EQ(state()->char_table[c], c == '0' ? 31 : before.char_table[c]) << c;
    }
    // A national set above 7 is refused.
    send({ ESC, 'R', 8 });
    EXPECT_EQ(state()->national, 2);
    // ESC @ leaves the table: the standard one stays in force in CBM mode.
    send({ ESC, '@' });
    EXPECT_FALSE(state()->flags & NL10_STANDARD);
    EXPECT_EQ(state()->char_table[96], 96);
    send({ 145 });  // a rebuild
    EXPECT_EQ(state()->char_table[96], 134);
}

TEST_F(Nl10, DotsOfTheFonts)
{
    // Draft 'A' (every column full) at pica: 8 dot rows 4 pixel rows apart; the columns
    // alternate plus shapes (x - 1 to x + 1) and blocks (x, x + 1) 2 and 3 pixels apart.
    send({ 'A' });
    std::vector<std::string> r = buffer_rows();
    EXPECT_EQ(first_ink(r[0]), 16);
    EXPECT_EQ(first_ink(r[1]), 15);
    EXPECT_EQ(r[1].substr(15, 28), std::string(28, '*'));
    EXPECT_EQ(last_ink(r[1]), 42);
    EXPECT_EQ(last_ink(r[29]), 42);
    EXPECT_EQ(first_ink(r[31]), -1);

    // In CBM reverse a space is a solid field of 12 half-columns by 7 dot rows.
    send({ 16, '0', '0', 18, ' ' });
    r = buffer_rows();
    for (int k = 0; k < 7; k++) {
        EXPECT_EQ(first_ink(r[static_cast<size_t>(1 + 4 * k)]), 15) << k;
        EXPECT_EQ(r[static_cast<size_t>(1 + 4 * k)].substr(15, 30), std::string(30, '*')) << k;
    }
    EXPECT_EQ(first_ink(r[27]), -1);

    // NLQ 'A' has only its first column: 16 half-rows 2 pixel rows apart. With superscript
    // it is drawn from the draft font at half height in the upper part of the line.
    send({ 16, '0', '0', 146, ESC, 'x', 1, 'A' });
    r = buffer_rows();
    EXPECT_EQ(first_ink(r[2]), 16);
    EXPECT_EQ(last_ink(r[2]), 17);
    EXPECT_EQ(first_ink(r[32]), 16);
    EXPECT_EQ(first_ink(r[33]), -1);
    send({ 16, '0', '0', ESC, 'S', 0, 'A' });
    r = buffer_rows();
    EXPECT_EQ(last_ink(r[1]), 42);
    EXPECT_EQ(last_ink(r[3]), 42);
    EXPECT_EQ(last_ink(r[2]), 41) << "dot rows 2 pixel rows apart";
    EXPECT_NE(first_ink(r[16]), -1);
    EXPECT_EQ(first_ink(r[17]), -1);

    // Underline: a block at every pixel column x with x mod 4 = 1 under the character.
    send({ 16, '0', '0', ESC, 'T', ESC, 'x', 0, ESC, '-', 1, 'B' });
    r = buffer_rows();
    EXPECT_EQ(r[33].substr(16, 32), " **  **  **  **  **  **  **  ** ");
    EXPECT_EQ(r[32].substr(16, 32), r[33].substr(16, 32));
}

TEST_F(Nl10, QuoteModePrintsTheRomSymbols)
{
    // After '"' the byte 147 prints its symbol sequence instead of setting the
    // skip-over-perforation; the return ends quote mode.
    send({ '"' });
    const int after_quote = state()->column;
    send({ 147 });
    EXPECT_EQ(state()->column, after_quote + 60);
    EXPECT_EQ(state()->skip_perforation, 0);
    send({ 13, 147 });
    EXPECT_FALSE(state()->flags & NL10_QUOTE);
    EXPECT_EQ(state()->skip_perforation, 6);
}

TEST_F(Nl10, DownloadCharacters)
{
    // A draft character with the end 3 is repaired to 0x0A (0x8A with bit 7); neighbouring
    // dots of a row lose the second.
    std::vector<uint8_t> def = { ESC, '&', 0, 'B', 'C', 0x03, 0x01, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                 0x83, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    send(def);
    EXPECT_EQ(state()->esc_count, 0);
    EXPECT_TRUE(logged("Illegal prop-end value: 3"));
    EXPECT_TRUE(logged("Illegal dot col=2, row=1"));
    EXPECT_EQ(state()->download_draft[('B' - 32) * 12], 0x0A);
    EXPECT_EQ(state()->download_draft[('B' - 32) * 12 + 1], 0x01);
    EXPECT_EQ(state()->download_draft[('B' - 32) * 12 + 2], 0x00);
    EXPECT_EQ(state()->download_draft[('C' - 32) * 12], 0x8A);
    // ESC % 1 0 prints them; ESC : 0 0 0 copies the ROM characters into both sets.
    send({ ESC, '%', 1, 0 });
    EXPECT_TRUE(state()->flags & NL10_DOWNLOAD);
    send({ ESC, ':', 0, 0, 0 });
    EXPECT_EQ(state()->download_draft[('A' - 32) * 12], 0x8B);
    EXPECT_EQ(state()->download_nlq[('A' - 32) * 47 + 1], 0xFF);
}

TEST_F(Nl10, EscapeSequencesEndWhereTheyShould)
{
    // ESC 15 is two bytes; an unknown command is two bytes and logged.
    EXPECT_EQ(column_after({ ESC, 15, 'B' }), 16 + 60);
    log_lines.clear();
    EXPECT_EQ(column_after({ ESC, 'z', 'B' }), 16 + 60);
    EXPECT_TRUE(logged("Unsupported escape-sequence: 27 122"));
    EXPECT_TRUE(state()->flags & NL10_DOUBLE_WIDTH);
    send({ ESC, 'C', 0, 11 });
    EXPECT_TRUE(logged("Command 'set page length to n inches' (27 67 0 11) not implemented."));
    EXPECT_EQ(state()->esc_count, 0);
    // A macro of two characters, run.
    send({ ESC, 'W', 0, ESC, '+', 'B', 'B', 30 });
    EXPECT_EQ(column_after({ ESC, '+', 1, 0 }), 16 + 60);
}

// Byte streams that would loop for ever, draw outside the page buffer or let the pages
// drift. Each ends, and the page accounting still holds: everything sent is whole pages
// and the rows of the page begun.
TEST_F(Nl10, HostileStreamsEndInsideThePage)
{
    const std::vector<uint8_t> text = { 'A', 'B', 'A', 'B', 13 };
    auto with_text = [&](std::vector<uint8_t> head, int times = 3) {
        for (int i = 0; i < times; i++) {
            head.insert(head.end(), text.begin(), text.end());
        }
        return head;
    };
    std::vector<uint8_t> long_graphics = { ESC, 'K', 0xFF, 0xFF };
    long_graphics.resize(4 + 0xFFFF, 0xFF);
    std::vector<uint8_t> cbm_graphics = { 8 };
    cbm_graphics.resize(20000, 0xFF);
    std::vector<uint8_t> backspaces = { ESC, ']', 1, ESC, 'h', 2, ESC, 'W', 1 };
    backspaces.resize(200, 8);
    std::vector<uint8_t> tabs = { ESC, 'D' };
    for (int i = 1; i <= 58; i++) {
        tabs.push_back(static_cast<uint8_t>(i * 4));
    }

    const struct {
        const char *what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        { "dot address past the row", with_text({ ESC, 16, 255, 255 }) },
        { "big print, underlined, subscript, at the right edge",
          with_text({ ESC, 'h', 2, ESC, '!', 0xBF, ESC, 'S', 1, ESC, 16, 1, 223 }) },
        { "NLQ at print size 4, double width, underlined", with_text({ ESC, 'x', 1, ESC, 'h', 6, 14, ESC, '-', 1 }) },
        { "a left margin past the page", with_text({ ESC, 'h', 2, 14, ESC, 'l', 255, ESC, 'h', 0, 15 }) },
        { "a right margin at the left border", with_text({ ESC, 'Q', 0 }) },
        { "a long graphics run", with_text(long_graphics) },
        { "CBM graphics without end", cbm_graphics },
        { "backspaces past the left edge", with_text(backspaces) },
        { "a top margin past the page", with_text({ ESC, 'r', 255 }, 4) },
        { "a skip-over-perforation past the page", with_text({ ESC, 'N', 255 }) },
        { "top margin and skip-over-perforation together", with_text({ ESC, 'r', 60, ESC, 'N', 30 }) },
        { "tall lines and a top margin", with_text({ ESC, 'A', 255, ESC, 'r', 255 }) },
        { "skip-over-perforation at spacing 0", with_text({ ESC, '3', 0, ESC, 'N', 6, 147 }, 10) },
        { "top margin at spacing 0", with_text({ ESC, 'A', 0, ESC, 'r', 200 }) },
        { "vertical tab stops past the page", with_text({ ESC, 'B', 100, 200, 0, 11, 11, 11 }) },
        { "a macro that runs itself", with_text({ ESC, '+', ESC, '+', 1, 0, 'B', 30, ESC, '+', 1, 0 }) },
        { "a quote symbol that prints itself", with_text({ '"', 148, 148 }) },
        { "an escape buffer that overflows", with_text(tabs) },
        { "a definition of many download characters", with_text({ ESC, '&', 0, 0, 255 }, 100) },
        { "form feeds", { 12, 12, 'A', 12 } },
    };
    for (const auto &c : cases) {
        SetUp();
        send(c.bytes);
        printer_formfeed(SLOT);
        const std::vector<std::string> all = rows();
        EXPECT_EQ(all.size() % NL10_PAGE_ROWS, static_cast<size_t>(state()->rows_on_page)) << c.what;
        EXPECT_LE(all.size(), 12u * NL10_PAGE_ROWS) << c.what;
        for (const std::string &row : all) {
            if (row.size() != 0 && row.size() != 2432) {
                ADD_FAILURE() << c.what << ": a row of " << row.size();
                break;
            }
        }
        EXPECT_GE(state()->left_margin, 0) << c.what;
        EXPECT_LE(state()->left_margin, 2416) << c.what;
    }
}

} // namespace

namespace {

// Through the graphics output each page of the printer is one BMP picture of 2432 x 3172
// pixels at 300 dots per inch, named after the text device.
TEST_F(Nl10, PagesAreBmpPictures)
{
    ASSERT_EQ(resources_set_string("Printer5Driver", "nl10"), 0);
    ASSERT_EQ(resources_set_string("Printer5Output", "graphics"), 0);
    ASSERT_EQ(driver_select_open(PRINTER_SLOT_UNIT5, 4), 0);
    auto put = [](uint8_t b) { ASSERT_EQ(driver_select_putc(PRINTER_SLOT_UNIT5, 4, b), 0); };
    put('B');
    for (int i = 0; i < 66; i++) {
        put(10);
    }
    put('B');
    put(12);
    put(10);
    printer_formfeed(PRINTER_SLOT_UNIT5);
    driver_select_close(PRINTER_SLOT_UNIT5, 4);
    output_select_close(PRINTER_SLOT_UNIT5);

    // The 'B' of the first line, and the one after the 66 line feeds, which keep the column.
    const struct {
        const char *name;
        int b_at;  // 0: no 'B'
    } pages[] = { { "dev101.bmp", 16 }, { "dev102.bmp", 46 }, { "dev103.bmp", 0 } };
    for (const auto &[name, b_at] : pages) {
        const std::string bmp = file_text(scratch / name);
        ASSERT_GT(bmp.size(), 62u) << name;
        auto u32 = [&](size_t at) {
            return static_cast<uint32_t>(static_cast<uint8_t>(bmp[at]) | static_cast<uint8_t>(bmp[at + 1]) << 8 |
                                         static_cast<uint8_t>(bmp[at + 2]) << 16 |
                                         static_cast<uint8_t>(bmp[at + 3]) << 24);
        };
        EXPECT_EQ(u32(18), 2432u) << name;
        EXPECT_EQ(u32(22), 3172u) << name;
        EXPECT_EQ(u32(38), 11811u) << name;  // 300 dots per inch in pixels per metre
        // The top dot of 'B' at pixel row 1 of the line, below the two empty rows of the page;
        // rows are stored bottom up.
        const size_t offset = u32(10);
        const size_t row_size = (2432 + 31) / 32 * 4;
        auto ink = [&](int x, int y) {
            const uint8_t b = static_cast<uint8_t>(bmp[offset + row_size * static_cast<size_t>(3171 - y) +
                                                       static_cast<size_t>(x / 8)]);
            return ((b >> (7 - x % 8)) & 1) == 0;
        };
        if (b_at != 0) {
            EXPECT_TRUE(ink(b_at - 1, 2 + 1)) << name;
            EXPECT_TRUE(ink(b_at, 2 + 2)) << name;
            EXPECT_FALSE(ink(b_at + 2, 2 + 1)) << name;
            EXPECT_FALSE(ink(b_at, 2 + 3)) << name;
        } else {
            EXPECT_FALSE(ink(16, 3)) << name;
            EXPECT_FALSE(ink(46, 3)) << name;
        }
    }
    EXPECT_FALSE(fs::exists(scratch / "dev104.bmp"));
}

} // namespace
