// The "Peripheral Settings" sheet and the "Drive Settings" sheet on the running program: the
// printer pages' enabling by emulation and bus, their shared output file names, what OK and
// Cancel store; the file-system pages' enabling, attaching only a changed image name, a
// refused image keeping the sheet open on its page, an empty name letting the user leave, the
// folder chooser; the drive pages' type buttons by true drive emulation, bus and ROMs, the
// enabling by type and the clicks that act at once.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "media/attach.h"
#include "media/autostart_fixture.h"
#include "ui/uilib.h"
#include "ui/uisettings.h"
#include "ui_machine_fixture.h"

using namespace ui_machine_test;
using namespace vdrive_test;

namespace {

const int PRINTER_USERPORT = 0, PRINTER_4 = 1, PRINTER_5 = 2, UNIT_8 = 3, UNIT_9 = 4;
const std::vector<int> printer_fs_controls = {UIPRINTER_DRIVER, UIPRINTER_OUTPUT, UIPRINTER_OUTPUT_FILE,
                                              UIPRINTER_FILE1, UIPRINTER_FILE1 + 1, UIPRINTER_FILE1 + 2,
                                              UIPRINTER_FORMFEED};

std::vector<int> enabled_of(const dialog_t *d, const std::vector<int> &ids)
{
    std::vector<int> e;
    for (int id : ids) {
        e.push_back(dialog_is_enabled(d, id));
    }
    return e;
}

class UiPeripheralDialogs : public UiMachine {
protected:
    void SetUp() override
    {
        UiMachine::SetUp();
        file_system_detach_disk(-1);
        resources_set_int("VirtualDevices", 1);
        resources_set_int("DriveTrueEmulation", 0);
        resources_set_int("IECDevice4", 0);
        resources_set_int("IECDevice8", 0);
    }
    void TearDown() override
    {
        file_system_detach_disk(-1);
        resources_set_int("FileSystemDevice8", 1);
        resources_set_int("DriveTrueEmulation", 0);
        UiMachine::TearDown();
    }

    // Runs the peripheral sheet with the script; true when it closed.
    bool peripherals(std::function<void(dialog_t *)> script)
    {
        return command_closes(182, script);
    }
};

// The sheet's pages in order, opening on "Drive 8".
TEST_F(UiPeripheralDialogs, SheetOpensOnTheFirstUnit)
{
    peripherals([](dialog_t *s) {
        EXPECT_STREQ(dialog_title(s), "Peripheral Settings");
        ASSERT_EQ(dialog_page_count(s), 7);
        const char *titles[] = {"Printer Userport", "Printer 4", "Printer 5", "Drive 8", "Drive 9", "Drive 10",
                                "Drive 11"};
        for (int i = 0; i < 7; i++) {
            EXPECT_STREQ(dialog_title(dialog_page(s, i)), titles[i]);
        }
        EXPECT_EQ(dialog_active_page(s), UNIT_8);
        dialog_press(s, DIALOG_ID_CANCEL);
    });
}

// The emulation list's enabling by page and bus, and the file-system printer controls by
// the emulation chosen.
TEST_F(UiPeripheralDialogs, PrinterEnabling)
{
    const struct {
        int page, virtual_devices, true_drives, iec, emulation;
        int list_enabled;
        const char *shown_text;
        int fs_enabled;
    } rows[] = {
        {PRINTER_4, 1, 0, 0, 1, 1, "File system", 1},
        {PRINTER_4, 1, 0, 0, 0, 1, "None", 0},
        {PRINTER_4, 1, 1, 0, 1, 0, "None", 0},     // the traps do not serve the bus
        {PRINTER_4, 0, 0, 0, 1, 0, "None", 0},
        {PRINTER_4, 1, 1, 1, 1, 1, "File system", 1}, // an IEC device
        {PRINTER_USERPORT, 0, 1, 0, 1, 1, "File system", 1},
        {PRINTER_5, 1, 0, 0, 2, 1, "Real IEC device", 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << r.page << " " << r.virtual_devices << r.true_drives << r.iec);
        resources_set_int("VirtualDevices", r.virtual_devices);
        resources_set_int("DriveTrueEmulation", r.true_drives);
        resources_set_int("IECDevice4", r.iec);
        const char *prefix = r.page == PRINTER_USERPORT ? "PrinterUserport" : r.page == PRINTER_4 ? "Printer4" : "Printer5";
        resources_set_int(prefix, r.emulation);
        peripherals([&](dialog_t *s) {
            dialog_switch_page(s, r.page);
            dialog_t *p = dialog_page(s, r.page);
            EXPECT_EQ(dialog_is_enabled(p, UIPRINTER_EMULATION), r.list_enabled);
            EXPECT_EQ(shown(p, UIPRINTER_EMULATION), r.shown_text);
            EXPECT_EQ(enabled_of(p, printer_fs_controls), std::vector<int>(7, r.fs_enabled));
            EXPECT_EQ(dialog_get_check(p, UIPRINTER_IEC), r.page == PRINTER_4 ? r.iec : 0);
            EXPECT_EQ(dialog_is_enabled(p, UIPRINTER_IEC), r.page == PRINTER_USERPORT ? 0 : 1);
            dialog_press(s, DIALOG_ID_CANCEL);
        });
        EXPECT_EQ(setting(prefix), r.emulation) << "Cancel stores nothing";
    }
    // Switching the emulation or the IEC box changes the enabling at once.
    resources_set_int("DriveTrueEmulation", 1);
    resources_set_int("Printer4", 0);
    peripherals([&](dialog_t *s) {
        dialog_switch_page(s, PRINTER_4);
        dialog_t *p = dialog_page(s, PRINTER_4);
        EXPECT_EQ(dialog_is_enabled(p, UIPRINTER_EMULATION), 0);
        dialog_press(p, UIPRINTER_IEC);
        EXPECT_EQ(dialog_is_enabled(p, UIPRINTER_EMULATION), 1);
        EXPECT_TRUE(choose(p, UIPRINTER_EMULATION, "File system"));
        EXPECT_EQ(enabled_of(p, printer_fs_controls), std::vector<int>(7, 1));
        dialog_press(p, UIPRINTER_IEC);
        EXPECT_EQ(shown(p, UIPRINTER_EMULATION), "None");
        EXPECT_EQ(enabled_of(p, printer_fs_controls), std::vector<int>(7, 0));
        dialog_press(s, DIALOG_ID_CANCEL);
    });
}

// The output file names are shared by the printer pages; OK stores every visited page's
// choices and the names; Cancel none.
TEST_F(UiPeripheralDialogs, PrinterPagesStoreAndShareNames)
{
    resources_set_int("Printer4", 1);
    resources_set_int("Printer5", 1);
    resources_set_string("Printer4Driver", "ascii");
    resources_set_string("Printer4Output", "text");
    resources_set_int("Printer4TextDevice", 0);
    resources_set_string("PrinterTextDevice1", "one.out");
    resources_set_string("PrinterTextDevice2", "two.out");
    resources_set_string("PrinterTextDevice3", "three.out");
    for (int ok : {0, 1}) {
        EXPECT_TRUE(peripherals([&](dialog_t *s) {
            dialog_switch_page(s, PRINTER_4);
            dialog_t *p4 = dialog_page(s, PRINTER_4);
            EXPECT_EQ(shown(p4, UIPRINTER_DRIVER), "ASCII");
            EXPECT_EQ(shown(p4, UIPRINTER_OUTPUT), "Text");
            EXPECT_EQ(shown(p4, UIPRINTER_OUTPUT_FILE), "1");
            EXPECT_STREQ(dialog_get_text(p4, UIPRINTER_FILE1 + 1), "two.out");
            EXPECT_TRUE(choose(p4, UIPRINTER_DRIVER, "NL10"));
            EXPECT_TRUE(choose(p4, UIPRINTER_OUTPUT, "Graphics"));
            EXPECT_TRUE(choose(p4, UIPRINTER_OUTPUT_FILE, "3"));
            dialog_type(p4, UIPRINTER_FILE1 + 2, "printed.txt");
            dialog_switch_page(s, PRINTER_5);
            EXPECT_STREQ(dialog_get_text(dialog_page(s, PRINTER_5), UIPRINTER_FILE1 + 2), "printed.txt");
            dialog_press(s, ok ? DIALOG_ID_OK : DIALOG_ID_CANCEL);
        }));
        EXPECT_EQ(string_setting("Printer4Driver"), ok ? "nl10" : "ascii");
        EXPECT_EQ(string_setting("Printer4Output"), ok ? "graphics" : "text");
        EXPECT_EQ(setting("Printer4TextDevice"), ok ? 2 : 0);
        EXPECT_EQ(string_setting("PrinterTextDevice3"), ok ? "printed.txt" : "three.out");
        EXPECT_EQ(string_setting("PrinterTextDevice1"), "one.out");
    }
    resources_set_string("Printer4Driver", "ascii");
    resources_set_string("Printer4Output", "text");
    resources_set_int("Printer4TextDevice", 0);
    resources_set_int("Printer4", 0);
    resources_set_int("Printer5", 0);
}

// A unit's kind as shown, and the controls each kind enables.
TEST_F(UiPeripheralDialogs, FileSystemPageShowsAndEnables)
{
    const fs::path disk = scratch / "disk.d64";
    format_image(disk, DISK_IMAGE_TYPE_D64);
    const std::vector<int> image_controls = {UIFS_IMAGE_NAME, UIFS_BROWSE, UIFS_AUTOSTART, UIFS_READONLY};
    const std::vector<int> dir_controls = {UIFS_DIR_NAME, UIFS_DIR_BROWSE, UIFS_READ_P00, UIFS_WRITE_P00,
                                           UIFS_HIDE_CBM};
    const std::vector<int> radios = {UIFS_IMAGE, UIFS_DIRECTORY, UIFS_NONE, UIFS_REAL};
    const struct {
        int kind;
        bool attached;
        int true_drives, iec;
        int checked;
        std::vector<int> radios_enabled;
    } rows[] = {
        {1, true, 0, 0, UIFS_IMAGE, {1, 1, 1, 0}},
        {1, false, 0, 0, UIFS_DIRECTORY, {1, 1, 1, 0}},
        {0, false, 0, 0, UIFS_NONE, {1, 1, 1, 0}},
        {1, false, 1, 0, UIFS_DIRECTORY, {0, 0, 0, 0}},
        {1, false, 1, 1, UIFS_DIRECTORY, {1, 1, 1, 0}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << r.kind << r.attached << r.true_drives << r.iec);
        file_system_detach_disk(8);
        if (r.attached) {
            ASSERT_EQ(file_system_attach_disk(8, disk.c_str()), 0);
        }
        resources_set_int("FileSystemDevice8", r.kind);
        resources_set_int("DriveTrueEmulation", r.true_drives);
        resources_set_int("IECDevice8", r.iec);
        peripherals([&](dialog_t *s) {
            dialog_t *p = dialog_page(s, UNIT_8);
            EXPECT_EQ(dialog_get_check(p, r.checked), 1);
            EXPECT_STREQ(dialog_get_text(p, UIFS_IMAGE_NAME), r.attached ? disk.c_str() : "");
            EXPECT_EQ(enabled_of(p, radios), r.radios_enabled);
            EXPECT_EQ(enabled_of(p, image_controls), std::vector<int>(4, r.checked == UIFS_IMAGE));
            EXPECT_EQ(enabled_of(p, dir_controls), std::vector<int>(5, r.checked == UIFS_DIRECTORY));
            dialog_press(s, DIALOG_ID_CANCEL);
        });
    }
    // Choosing a kind and the IEC box change the enabling at once.
    resources_set_int("IECDevice8", 0);
    peripherals([&](dialog_t *s) {
        dialog_t *p = dialog_page(s, UNIT_8);
        EXPECT_EQ(enabled_of(p, radios), std::vector<int>({0, 0, 0, 0}));
        dialog_press(p, UIFS_IEC);
        EXPECT_EQ(enabled_of(p, radios), std::vector<int>({1, 1, 1, 0}));
        dialog_press(p, UIFS_IMAGE);
        EXPECT_EQ(enabled_of(p, image_controls), std::vector<int>(4, 1));
        EXPECT_EQ(enabled_of(p, dir_controls), std::vector<int>(5, 0));
        dialog_press(s, DIALOG_ID_CANCEL);
    });
}

// OK on a unit page: a changed name is attached, an unchanged one is not attached again, a
// refused one keeps the sheet open on that page, an empty one lets the user leave; choosing
// "Directory" detaches; then the settings in their order.
TEST_F(UiPeripheralDialogs, FileSystemPageConfirms)
{
    const fs::path disk = scratch / "disk.d64";
    format_image(disk, DISK_IMAGE_TYPE_D64);
    const fs::path gone = scratch / "gone.d64";
    format_image(gone, DISK_IMAGE_TYPE_D64);

    // Attach a new name, with the other settings.
    EXPECT_TRUE(peripherals([&](dialog_t *s) {
        dialog_t *p = dialog_page(s, UNIT_8);
        dialog_press(p, UIFS_IMAGE);
        dialog_type(p, UIFS_IMAGE_NAME, gone.c_str());
        dialog_press(p, UIFS_READONLY);
        dialog_press(s, DIALOG_ID_OK);
    }));
    EXPECT_STREQ(file_system_get_disk_name(8), gone.c_str());
    EXPECT_EQ(setting("AttachDevice8Readonly"), 1);
    EXPECT_TRUE(box_texts().empty());

    // The unchanged name is not attached again: its file is gone, so attaching would fail.
    fs::remove(gone);
    EXPECT_TRUE(peripherals([&](dialog_t *s) {
        dialog_t *p = dialog_page(s, UNIT_8);
        EXPECT_EQ(dialog_get_check(p, UIFS_IMAGE), 1);
        EXPECT_EQ(dialog_get_check(p, UIFS_READONLY), 1);
        dialog_press(s, DIALOG_ID_OK);
    }));
    EXPECT_TRUE(box_texts().empty());
    EXPECT_STREQ(file_system_get_disk_name(8), gone.c_str());

    // A name that cannot be attached: the message, and the sheet stays open on the page.
    EXPECT_FALSE(peripherals([&](dialog_t *s) {
        dialog_t *p = dialog_page(s, UNIT_8);
        dialog_type(p, UIFS_IMAGE_NAME, (scratch / "missing.d64").c_str());
        dialog_switch_page(s, PRINTER_4);
        dialog_press(s, DIALOG_ID_OK);
        EXPECT_EQ(dialog_ended(s), 0);
        EXPECT_EQ(dialog_active_page(s), UNIT_8);
    }));
    EXPECT_EQ(box_texts(), std::vector<std::string>{"Cannot attach specified file"});
    headless_box_reset();

    // An empty name: the message, and the user may leave.
    EXPECT_TRUE(peripherals([&](dialog_t *s) {
        dialog_type(dialog_page(s, UNIT_8), UIFS_IMAGE_NAME, "");
        dialog_press(s, DIALOG_ID_OK);
    }));
    EXPECT_EQ(box_texts(), std::vector<std::string>{"Please enter a filename."});
    headless_box_reset();

    resources_set_int("AttachDevice8Readonly", 0);
    // "Directory" detaches the image and stores the folder and the P00 settings.
    ASSERT_EQ(file_system_attach_disk(8, disk.c_str()), 0);
    resources_set_int("FSDevice8ConvertP00", 1);
    resources_set_int("FSDevice8SaveP00", 0);
    resources_set_int("FSDevice8HideCBMFiles", 0);
    EXPECT_TRUE(peripherals([&](dialog_t *s) {
        dialog_t *p = dialog_page(s, UNIT_8);
        dialog_press(p, UIFS_DIRECTORY);
        dialog_type(p, UIFS_DIR_NAME, scratch.str().c_str());
        dialog_press(p, UIFS_WRITE_P00);
        dialog_press(p, UIFS_HIDE_CBM);
        dialog_press(s, DIALOG_ID_OK);
    }));
    EXPECT_EQ(file_system_get_disk_name(8), nullptr);
    EXPECT_EQ(setting("FileSystemDevice8"), 1);
    EXPECT_EQ(string_setting("FSDevice8Dir"), scratch.str());
    EXPECT_EQ(setting("FSDevice8ConvertP00"), 1);
    EXPECT_EQ(setting("FSDevice8SaveP00"), 1);
    EXPECT_EQ(setting("FSDevice8HideCBMFiles"), 1);

    // "None" stores 0; Cancel stores nothing.
    for (int ok : {0, 1}) {
        peripherals([&](dialog_t *s) {
            dialog_press(dialog_page(s, UNIT_9), UIFS_NONE); // not shown yet: refused
            dialog_switch_page(s, UNIT_9);
            dialog_press(dialog_page(s, UNIT_9), UIFS_NONE);
            dialog_press(s, ok ? DIALOG_ID_OK : DIALOG_ID_CANCEL);
        });
        EXPECT_EQ(setting("FileSystemDevice9"), ok ? 0 : 1);
    }
    resources_set_int("FileSystemDevice9", 1);
    resources_set_int("FSDevice8ConvertP00", 1);
    resources_set_int("FSDevice8SaveP00", 0);
    resources_set_int("FSDevice8HideCBMFiles", 0);
    resources_set_string("FSDevice8Dir", ".");
}

// The folder chooser gives the folder shown without a trailing separator; the page puts it
// into the folder field.
TEST_F(UiPeripheralDialogs, FolderChooser)
{
    const fs::path cbm = scratch.make("cbm");
    peripherals([&](dialog_t *s) {
        dialog_t *p = dialog_page(s, UNIT_8);
        dialog_press(p, UIFS_DIRECTORY);
        headless_dialog_script([&](dialog_t *f) {
            EXPECT_EQ(dialog_id(f), UIFS_FOLDER_HOOK);
            dialog_type(f, UILIB_NAME, (cbm.string() + "/").c_str());
            dialog_press(f, DIALOG_ID_OK);          // opens the folder
            EXPECT_EQ(dialog_ended(f), 0);
            dialog_press(f, UIFS_USE_FOLDER);
        });
        dialog_press(p, UIFS_DIR_BROWSE);
        EXPECT_STREQ(dialog_get_text(p, UIFS_DIR_NAME), cbm.c_str());
        headless_dialog_script([&](dialog_t *f) { dialog_press(f, DIALOG_ID_CANCEL); });
        dialog_press(p, UIFS_DIR_BROWSE);
        EXPECT_STREQ(dialog_get_text(p, UIFS_DIR_NAME), cbm.c_str()) << "cancelled: unchanged";
        dialog_press(s, DIALOG_ID_CANCEL);
    });
}

// ---- The drive sheet ----------------------------------------------------------------------------

std::vector<int> type_buttons_enabled(const dialog_t *d)
{
    std::vector<int> e;
    for (const uidrive_type_button_t &b : uidrive_type_buttons) {
        e.push_back(dialog_is_enabled(d, b.control));
    }
    return e;
}

unsigned int checked_type(const dialog_t *d)
{
    for (const uidrive_type_button_t &b : uidrive_type_buttons) {
        if (dialog_get_check(d, b.control)) {
            return b.type;
        }
    }
    return 9999;
}

fs::path rom_file(const fs::path &dir, const std::string &name, size_t size)
{
    const fs::path p = dir / name;
    std::ofstream f(p, std::ios::binary);
    const std::vector<char> data(size, '\x60');
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
    return p;
}

TEST_F(UiPeripheralDialogs, DrivePages)
{
    resources_set_int("Drive8Type", 1541);
    // Without true drive emulation, or with the unit an IEC device, no type may be chosen.
    for (int row = 0; row < 2; row++) {
        resources_set_int("DriveTrueEmulation", row == 0 ? 0 : 1);
        resources_set_int("IECDevice8", row == 0 ? 0 : 1);
        headless_dialog_script([&](dialog_t *s) {
            EXPECT_STREQ(dialog_title(s), "Drive Settings");
            EXPECT_EQ(dialog_active_page(s), 0);
            dialog_t *p = dialog_page(s, 0);
            EXPECT_EQ(type_buttons_enabled(p), std::vector<int>(13, 0));
            EXPECT_EQ(checked_type(p), 0u) << "None shown, whatever the type";
            dialog_press(s, DIALOG_ID_CANCEL);
        });
        command(133);
    }
    resources_set_int("IECDevice8", 0);
    resources_set_int("DriveTrueEmulation", 1);

    // With the 1541 and 1581 ROMs there: those types may be chosen, the IEEE-488 ones never.
    resources_set_string("DosName1541", rom_file(scratch.path(), "dos1541.bin", 0x4000).c_str());
    resources_set_string("DosName1581", rom_file(scratch.path(), "dos1581.bin", 0x8000).c_str());
    resources_set_int("Drive8Type", 1541);
    resources_set_int("Drive8ParallelCable", 0);
    resources_set_int("Drive8RAM2000", 0);
    resources_set_int("Drive8IdleMethod", 1);
    resources_set_int("Drive8ExtendImagePolicy", 0);
    headless_dialog_script([&](dialog_t *s) {
        dialog_t *p = dialog_page(s, 0);
        const std::vector<int> e = type_buttons_enabled(p);
        for (size_t i = 0; i < 13; i++) {
            const unsigned int type = uidrive_type_buttons[i].type;
            if (type >= 2031 || (type >= 1001 && type < 1541)) {
                EXPECT_EQ(e[i], 0) << type << ": IEEE-488";
            }
        }
        EXPECT_EQ(e[12], 1) << "None";
        if (!dialog_is_enabled(p, 117) || !dialog_is_enabled(p, 123)) {
            ADD_FAILURE() << "the 1541 and 1581 with their ROMs should be offered";
            dialog_press(s, DIALOG_ID_CANCEL);
            return;
        }
        EXPECT_EQ(checked_type(p), 1541u);
        EXPECT_EQ(dialog_get_check(p, UIDRIVE_IDLE_SKIP), 1);
        EXPECT_EQ(dialog_get_check(p, UIDRIVE_EXTEND_NEVER), 1);
        const std::vector<int> expansions = {UIDRIVE_PARALLEL, UIDRIVE_RAM2000, UIDRIVE_RAM2000 + 1,
                                             UIDRIVE_RAM2000 + 2, UIDRIVE_RAM2000 + 3, UIDRIVE_RAM2000 + 4};
        EXPECT_EQ(enabled_of(p, expansions), std::vector<int>(6, 1));
        dialog_press(p, 123);
        EXPECT_EQ(setting("Drive8Type"), 1581) << "at once";
        EXPECT_EQ(enabled_of(p, expansions), std::vector<int>(6, 0));
        dialog_press(p, 117);
        EXPECT_EQ(setting("Drive8Type"), 1541);
        EXPECT_EQ(enabled_of(p, expansions), std::vector<int>(6, 1));
        // The boxes set their settings from what they show.
        dialog_press(p, UIDRIVE_RAM2000);
        EXPECT_EQ(setting("Drive8RAM2000"), 1);
        resources_set_int("Drive8RAM2000", 0);   // changed behind the page's back
        dialog_press(p, UIDRIVE_RAM2000);
        EXPECT_EQ(setting("Drive8RAM2000"), 0) << "the box's state, not a toggle";
        dialog_press(p, UIDRIVE_PARALLEL);
        EXPECT_EQ(setting("Drive8ParallelCable"), 1);
        dialog_press(p, UIDRIVE_IDLE_TRAP);
        EXPECT_EQ(setting("Drive8IdleMethod"), 2);
        dialog_press(p, UIDRIVE_EXTEND_ACCESS);
        EXPECT_EQ(setting("Drive8ExtendImagePolicy"), 2);
        dialog_press(s, DIALOG_ID_CANCEL);
    });
    command(133);
    EXPECT_EQ(setting("Drive8IdleMethod"), 2) << "Cancel does not undo clicks";
    resources_set_int("Drive8ParallelCable", 0);
    resources_set_int("Drive8IdleMethod", 1);
    resources_set_int("Drive8ExtendImagePolicy", 0);
    resources_set_int("DriveTrueEmulation", 0);
}

} // namespace
