// The printer framework: the ASCII driver into text files byte for byte, text devices
// shared by slots, the graphics output's BMP pages (names, size, palette, page numbers past
// 99), the serial printers on the bus (attached by their settings, opened, auto-opened,
// closed), the userport interface's strobe and BUSY line and its printer opened again when
// its driver, output or text device changes, and the settings that refuse what they cannot do.
#include "media/printer_fixture.h"
#include "media/printer_bmp.h"

#include <cstring>

#include "media/printer/driver_select.h"
#include "media/printer/interface_serial.h"
#include "media/printer/interface_userport.h"
#include "media/printer/output_select.h"
#include "media/serial/serial.h"

using namespace printer_test;

namespace {

int put_text(unsigned int prnr, const std::string &text, unsigned int secondary = 4)
{
    for (char c : text) {
        if (driver_select_putc(prnr, secondary, static_cast<uint8_t>(c)) < 0) {
            return -1;
        }
    }
    return 0;
}

class Printer : public PrinterFixture {};

TEST_F(Printer, AsciiDriverWritesTheBytesWithALineFeedAfterEachReturn)
{
    ASSERT_EQ(driver_select_open(PRINTER_SLOT_UNIT4, 4), 0);
    const std::string in = std::string("HELLO\rWORLD\n\x01\x8d\xff", 15) + std::string(1, '\0') + "\r\r";
    ASSERT_EQ(put_text(PRINTER_SLOT_UNIT4, in), 0);
    driver_select_close(PRINTER_SLOT_UNIT4, 4);
    EXPECT_EQ(file_text(device(1)), std::string("HELLO\r\nWORLD\n\x01\x8d\xff", 16) + std::string(1, '\0') + "\r\n\r\n");
    EXPECT_EQ(driver_select_formfeed(PRINTER_SLOT_UNIT4), 0);
}

TEST_F(Printer, SlotsOnOneTextDeviceShareItsFile)
{
    ASSERT_EQ(resources_set_int("PrinterUserportTextDevice", 2), 0);
    ASSERT_EQ(driver_select_open(PRINTER_SLOT_UNIT4, 4), 0);
    ASSERT_EQ(driver_select_open(PRINTER_SLOT_UNIT5, 4), 0);
    ASSERT_EQ(driver_select_open(PRINTER_SLOT_USERPORT, 4), 0);
    ASSERT_EQ(put_text(PRINTER_SLOT_UNIT4, "four "), 0);
    ASSERT_EQ(put_text(PRINTER_SLOT_UNIT5, "five "), 0);
    ASSERT_EQ(put_text(PRINTER_SLOT_USERPORT, "user"), 0);
    ASSERT_EQ(put_text(PRINTER_SLOT_UNIT4, "four"), 0);

    // Closing either printer closes the shared file for both.
    driver_select_close(PRINTER_SLOT_UNIT5, 4);
    EXPECT_EQ(put_text(PRINTER_SLOT_UNIT4, "lost"), -1);
    EXPECT_EQ(file_text(device(1)), "four five four");
    driver_select_close(PRINTER_SLOT_USERPORT, 4);
    EXPECT_EQ(file_text(device(3)), "user");

    // A new open empties the file.
    ASSERT_EQ(driver_select_open(PRINTER_SLOT_UNIT5, 4), 0);
    driver_select_close(PRINTER_SLOT_UNIT5, 4);
    EXPECT_EQ(file_text(device(1)), "");
}

TEST_F(Printer, TextDevicesThatCannotBeOpenedFail)
{
    ASSERT_EQ(resources_set_string("PrinterTextDevice1", ""), 0);
    EXPECT_EQ(driver_select_open(PRINTER_SLOT_UNIT4, 4), -1);
    ASSERT_EQ(resources_set_string("PrinterTextDevice1", (scratch / "no/such/folder/out").c_str()), 0);
    EXPECT_EQ(driver_select_open(PRINTER_SLOT_UNIT4, 4), -1);
    EXPECT_EQ(put_text(PRINTER_SLOT_UNIT4, "x"), -1);
    EXPECT_EQ(resources_set_int("Printer4TextDevice", 3), -1);
    EXPECT_EQ(resources_set_int("Printer4TextDevice", -1), -1);
    EXPECT_NE(resources_set_string("Printer4Output", "Text"), 0);
    EXPECT_NE(resources_set_string("Printer4Driver", "mps-803"), 0);
}

TEST_F(Printer, GraphicsPagesAreBmpPicturesNamedAfterTheTextDevice)
{
    ASSERT_EQ(resources_set_string("Printer4Output", "graphics"), 0);
    ASSERT_EQ(driver_select_open(PRINTER_SLOT_UNIT4, 4), 0);
    // 594 rows make exactly one page; '*' is ink, anything else paper, and the last column
    // takes every byte beyond it.
    std::string row0(481, '*');
    row0[1] = 'x';
    row0[479] = ' ';
    ASSERT_EQ(put_text(PRINTER_SLOT_UNIT4, row0 + "\n"), 0);
    for (int r = 1; r < 593; r++) {
        ASSERT_EQ(put_text(PRINTER_SLOT_UNIT4, "\n"), 0);
    }
    ASSERT_EQ(put_text(PRINTER_SLOT_UNIT4, " *\r"), 0);  // the return adds the line feed
    driver_select_close(PRINTER_SLOT_UNIT4, 4);

    const bmp_page page = read_bmp(scratch / "dev101.bmp");
    ASSERT_TRUE(page.ok);
    EXPECT_EQ(page.width, 480);
    EXPECT_EQ(page.height, 594);
    EXPECT_EQ(page.bpp, 1);
    EXPECT_EQ(page.colour(0), 0x000000u);  // the ASCII driver brings no palette
    EXPECT_EQ(page.colour(1), 0xFFFFFFu);
    EXPECT_EQ(page.pixel(0, 0), 0);
    EXPECT_EQ(page.pixel(1, 0), 1);
    EXPECT_EQ(page.pixel(478, 0), 0);
    EXPECT_EQ(page.pixel(479, 0), 0) << "the 481st byte lands on the last column";
    EXPECT_EQ(page.pixel(0, 593), 1);
    EXPECT_EQ(page.pixel(1, 593), 0);
    EXPECT_EQ(page.pixel(0, 300), 1);
    EXPECT_FALSE(fs::exists(scratch / "dev102.bmp"));

    // A second open starts again at page 01; a row still held at the close is not lost,
    // and the rest of its page is blank.
    ASSERT_EQ(driver_select_open(PRINTER_SLOT_UNIT4, 4), 0);
    ASSERT_EQ(put_text(PRINTER_SLOT_UNIT4, "\n  *"), 0);
    driver_select_close(PRINTER_SLOT_UNIT4, 4);
    const bmp_page again = read_bmp(scratch / "dev101.bmp");
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(again.pixel(0, 0), 1);
    EXPECT_EQ(again.pixel(2, 1), 0);
    EXPECT_EQ(again.pixel(0, 593), 1);
    EXPECT_FALSE(fs::exists(scratch / "dev102.bmp"));
}

TEST_F(Printer, GraphicsPagesOfADeviceWithoutANameAndTheDriversPalette)
{
    ASSERT_EQ(resources_set_string("PrinterTextDevice2", ""), 0);
    ASSERT_EQ(resources_set_int("Printer5TextDevice", 1), 0);
    ASSERT_EQ(resources_set_string("Printer5Output", "graphics"), 0);
    ASSERT_EQ(resources_set_string("Printer5Driver", "mps803"), 0);
    const fs::path cwd = fs::current_path();
    fs::current_path(scratch.path());
    ASSERT_EQ(driver_select_open(PRINTER_SLOT_UNIT5, 4), 0);
    ASSERT_EQ(put_text(PRINTER_SLOT_UNIT5, "B\r"), 0);
    driver_select_close(PRINTER_SLOT_UNIT5, 4);
    fs::current_path(cwd);
    const bmp_page page = read_bmp(scratch / "prngfx01.bmp");
    ASSERT_TRUE(page.ok);
    EXPECT_EQ(page.colour(0), 0x102030u);  // mps803.kpl: ink, then paper
    EXPECT_EQ(page.colour(1), 0xF0E0D0u);
    EXPECT_EQ(page.pixel(5, 6), 0);
    EXPECT_EQ(page.pixel(6, 6), 1);
}

// Page numbers go on with more digits after 99, so no page is written over: each page's
// first row has ink at the column of its number.
TEST_F(Printer, PageNumbersGoOnPastNinetyNine)
{
    ASSERT_EQ(resources_set_string("Printer4Output", "graphics"), 0);
    ASSERT_EQ(driver_select_open(PRINTER_SLOT_UNIT4, 4), 0);
    for (int p = 1; p <= 101; p++) {
        ASSERT_EQ(put_text(PRINTER_SLOT_UNIT4, std::string(static_cast<size_t>(p), ' ') + "*\n"), 0);
        for (int r = 1; r < 594; r++) {
            ASSERT_EQ(put_text(PRINTER_SLOT_UNIT4, "\n"), 0);
        }
    }
    driver_select_close(PRINTER_SLOT_UNIT4, 4);
    for (const auto &[name, number] : std::vector<std::pair<std::string, int>>{
             { "dev101.bmp", 1 }, { "dev110.bmp", 10 }, { "dev199.bmp", 99 }, { "dev1100.bmp", 100 },
             { "dev1101.bmp", 101 } }) {
        const bmp_page page = read_bmp(scratch / name);
        ASSERT_TRUE(page.ok) << name;
        EXPECT_EQ(page.pixel(number, 0), 0) << name;
        EXPECT_EQ(page.pixel(number - 1, 0), 1) << name;
    }
    EXPECT_FALSE(fs::exists(scratch / "dev1102.bmp"));
    EXPECT_FALSE(fs::exists(scratch / "dev100.bmp"));
}

std::vector<unsigned int> busy_levels;
void record_busy(unsigned int level)
{
    busy_levels.push_back(level);
}

TEST_F(Printer, UserportPrintsTheLatchedByteOnAFallingStrobe)
{
    busy_levels.clear();
    printer_interface_userport_set_busy_callback(record_busy);
    printer_interface_userport_write_strobe(1);

    // Off: strobes print nothing.
    printer_interface_userport_write_data('x');
    printer_interface_userport_write_strobe(0);
    printer_interface_userport_write_strobe(1);
    EXPECT_TRUE(busy_levels.empty());

    ASSERT_EQ(resources_set_int("PrinterUserport", 1), 0);
    for (const char *text : { "OK", "\r" }) {
        for (const char *c = text; *c != 0; c++) {
            printer_interface_userport_write_data(static_cast<uint8_t>(*c));
            printer_interface_userport_write_strobe(0);
            printer_interface_userport_write_strobe(0);  // no edge
            printer_interface_userport_write_data('?');  // the byte was taken at the edge
            printer_interface_userport_write_strobe(1);
        }
    }
    EXPECT_EQ(busy_levels, (std::vector<unsigned int>{ 1, 0, 1, 0, 1, 0 }));
    ASSERT_EQ(resources_set_int("PrinterUserport", 0), 0);
    EXPECT_EQ(file_text(device(1)), "OK\r\n");

    printer_interface_userport_set_busy_callback(nullptr);
}

TEST_F(Printer, UserportPrinterIsOnOnlyWhenItsDriverOpens)
{
    ASSERT_EQ(resources_set_string("PrinterTextDevice1", ""), 0);
    EXPECT_EQ(resources_set_int("PrinterUserport", 1), -1);
    int on = -1;
    ASSERT_EQ(resources_get_int("PrinterUserport", &on), 0);
    EXPECT_EQ(on, 0);

    ASSERT_EQ(resources_set_string("PrinterTextDevice1", device(1).c_str()), 0);
    EXPECT_EQ(resources_set_int("PrinterUserport", 5), 0);
    ASSERT_EQ(resources_get_int("PrinterUserport", &on), 0);
    EXPECT_EQ(on, 1);
    EXPECT_TRUE(fs::exists(device(1)));
}

// Prints the text as a program does on the userport: data, strobe low, strobe high.
void strobe_out(const std::string &text)
{
    for (char c : text) {
        printer_interface_userport_write_data(static_cast<uint8_t>(c));
        printer_interface_userport_write_strobe(1);
        printer_interface_userport_write_strobe(0);
    }
}

// The userport printer is open for as long as it is on: a change of its driver, output or
// text device while it is on closes it through the old ones and opens it through the new.
TEST_F(Printer, UserportPrinterFollowsChangesOfItsDriverOutputAndTextDevice)
{
    const struct {
        const char *what;
        const char *setting;
        const char *text;  // a string setting's value, or nullptr
        int number;        // an int setting's value
        const char *dev1;  // what the text devices hold at the end
        const char *dev2;
        const char *page;  // the ink of dev1's first graphics page's first row, or nullptr
    } cases[] = {
        { "the same driver again", "PrinterUserportDriver", "ascii", 0, "A\r\nB\r\n", nullptr, nullptr },
        { "the same output again", "PrinterUserportOutput", "text", 0, "A\r\nB\r\n", nullptr, nullptr },
        { "another text device", "PrinterUserportTextDevice", nullptr, 1, "A\r\n", "B\r\n", nullptr },
        { "the graphics output", "PrinterUserportOutput", "graphics", 0, "A\r\n", nullptr, "*" },
        { "another file name", "PrinterTextDevice1", "renamed", 0, "A\r\n", nullptr, nullptr },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path renamed = scratch / "renamed";
        ASSERT_EQ(resources_set_string("PrinterTextDevice1", device(1).c_str()), 0);
        ASSERT_EQ(resources_set_int("PrinterUserport", 1), 0);
        strobe_out("A\r");
        if (c.text != nullptr) {
            const std::string value = std::string(c.text) == "renamed" ? renamed.string() : c.text;
            ASSERT_EQ(resources_set_string(c.setting, value.c_str()), 0);
        } else {
            ASSERT_EQ(resources_set_int(c.setting, c.number), 0);
        }
        strobe_out(c.page != nullptr ? "*\r" : "B\r");
        ASSERT_EQ(resources_set_int("PrinterUserport", 0), 0);

        EXPECT_EQ(file_text(device(1)), c.dev1);
        EXPECT_EQ(file_text(device(2)), c.dev2 != nullptr ? c.dev2 : "");
        if (std::string(c.setting) == "PrinterTextDevice1") {
            EXPECT_EQ(file_text(renamed), "B\r\n");
        }
        if (c.page != nullptr) {
            const bmp_page page = read_bmp(scratch / "dev101.bmp");
            ASSERT_TRUE(page.ok);
            EXPECT_EQ(page.pixel(0, 0), 0);
            EXPECT_EQ(page.pixel(1, 0), 1);
        }
        SetUp();
        fs::remove(device(1));
        fs::remove(device(2));
    }

    // A change it cannot open with switches the printer off, and says so.
    ASSERT_EQ(resources_set_int("PrinterUserport", 1), 0);
    ASSERT_EQ(resources_set_string("PrinterTextDevice1", ""), 0);
    EXPECT_TRUE(logged("Cannot open the userport printer; it is switched off."));
    int on = -1;
    ASSERT_EQ(resources_get_int("PrinterUserport", &on), 0);
    EXPECT_EQ(on, 0);
}

uint8_t bus_status;
void collect_status(uint8_t st)
{
    bus_status |= st;
}

// The bus as it is before the machine's serial set-up, then after it.
void restart_serial_bus()
{
    printer_interface_serial_shutdown();
    serial_device_table_init();
}

bool unit_attached(unsigned int unit, const char *name)
{
    const serial_t *p = serial_device_get(unit);
    return p->inuse && std::strcmp(p->name, name) == 0;
}

TEST_F(Printer, SerialPrintersAttachAsTheirSettingSays)
{
    restart_serial_bus();
    // Any value but 0 attaches at the bus's set-up, also 2 from a configuration file.
    ASSERT_EQ(resources_set_int("Printer4", 2), 0);
    ASSERT_EQ(resources_set_int("Printer5", 0), 0);
    EXPECT_FALSE(serial_device_get(4)->inuse);
    ASSERT_EQ(printer_interface_serial_late_init(), 0);
    EXPECT_TRUE(unit_attached(4, "Printer #4 device"));
    EXPECT_FALSE(serial_device_get(5)->inuse);
    // After it, 1 attaches and every other value detaches.
    const struct {
        const char *setting;
        int value;
        int result;
        bool unit4, unit5;
    } steps[] = {
        { "Printer4", 0, 0, false, false }, { "Printer5", 1, 0, false, true }, { "Printer4", 1, 0, true, true },
        { "Printer5", 2, 0, true, false },  { "Printer4", 3, -1, true, false }, { "Printer4", 2, 0, false, false },
    };
    for (const auto &s : steps) {
        EXPECT_EQ(resources_set_int(s.setting, s.value), s.result) << s.setting << " " << s.value;
        EXPECT_EQ(unit_attached(4, "Printer #4 device"), s.unit4) << s.setting << " " << s.value;
        EXPECT_EQ(unit_attached(5, "Printer #5 device"), s.unit5) << s.setting << " " << s.value;
    }
}

TEST_F(Printer, SerialPrinterOnTheBus)
{
    restart_serial_bus();
    ASSERT_EQ(resources_set_int("Printer4", 1), 0);
    ASSERT_EQ(printer_interface_serial_late_init(), 0);
    auto send = [](uint8_t secondary, const std::string &bytes) {
        for (char c : bytes) {
            serial_bus_write(4, secondary, static_cast<uint8_t>(c), collect_status);
        }
    };

    // OPEN 1,4,7,"X", PRINT#1,"HI", CLOSE 1; a second OPEN meanwhile is ignored.
    bus_status = 0;
    serial_bus_open(4, 0xF7, collect_status);
    send(0xF7, "X");
    serial_bus_unlisten(4, 0xF7, collect_status);
    serial_bus_open(4, 0xF2, collect_status);
    serial_bus_unlisten(4, 0xF2, collect_status);
    EXPECT_TRUE(logged("Open printer #4 while still open - ignoring."));
    serial_bus_listen(4, 0x67, collect_status);
    send(0x67, "HI\r");
    serial_bus_unlisten(4, 0x67, collect_status);
    EXPECT_EQ(serial_bus_read(4, 0x67, collect_status), 0);
    EXPECT_EQ(bus_status, SERIAL_ST_NOT_PRESENT) << "nothing to read";
    serial_bus_close(4, 0xE7, collect_status);
    EXPECT_EQ(file_text(device(1)), "HI\r\n");
    serial_bus_close(4, 0xE2, collect_status);
    EXPECT_TRUE(logged("Close printer #4 while being closed - ignoring."));

    // PRINT# to a file opened without a name: the first byte opens the printer; switching
    // the printer off flushes and closes it.
    serial_bus_listen(4, 0x61, collect_status);
    EXPECT_TRUE(logged("Flush printer #4 while being closed - ignoring."));
    send(0x61, "Z");
    EXPECT_TRUE(logged("Auto-opening printer #4."));
    ASSERT_EQ(resources_set_int("Printer4", 0), 0);
    EXPECT_EQ(file_text(device(1)), "Z");

    // A printer whose output cannot open fails the OPEN.
    ASSERT_EQ(resources_set_int("Printer4", 1), 0);
    ASSERT_EQ(resources_set_string("PrinterTextDevice1", ""), 0);
    bus_status = 0;
    serial_bus_open(4, 0xF0, collect_status);
    send(0xF0, "X");
    serial_bus_unlisten(4, 0xF0, collect_status);
    EXPECT_NE(bus_status, 0);
    EXPECT_TRUE(logged("Couldn't open device #4."));
    EXPECT_EQ(serial_device_get(4)->isopen[0], SERIAL_CHANNEL_CLOSED);
    restart_serial_bus();
}

} // namespace
