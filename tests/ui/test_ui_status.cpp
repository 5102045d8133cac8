// What the status bar says on the running program, and what keeps the window as the person
// left it: attaching and detaching a disk through the menu shows "Attached %s to device#%s"
// and "Detached device %s" in the message part, which fade after five speed updates; a
// netplay server's "Server is waiting for a client..." goes when it is disconnected; OK in
// the VIC-II dialog keeps the size the person gave the window (growing it only for a larger
// picture) and follows the picture when the person gave it none.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "framework/network.h"
#include "media/attach.h"
#include "media/vdrive_fixture.h"
#include "ui/statusbar.h"
#include "ui/uilib.h"
#include "ui/uisettings.h"
#include "ui_machine_fixture.h"

using namespace ui_machine_test;

namespace {

const int ALT = 65536;

class UiStatus : public UiMachine {
protected:
    void SetUp() override
    {
        UiMachine::SetUp();
        file_system_detach_disk(-1);
        ui_display_statustext("", 0);
    }

    void TearDown() override
    {
        file_system_detach_disk(-1);
        UiMachine::TearDown();
    }

    // The message part as the main window's status bar draws it.
    static std::string drawn_message(void)
    {
        const host_statusbar_t *bar = statusbar_of(ui_get_main_window());
        if (bar == nullptr || bar->part_count < 1) {
            return "<no status bar>";
        }
        const host_statusbar_part_t &part = bar->parts[0];
        for (int i = 0; i < part.draw_count; i++) {
            if (part.draws[i].kind == HOST_DRAW_TEXT) {
                return part.draws[i].text;
            }
        }
        return "";
    }

    // The speed display, as the frame timing calls it every two seconds.
    static void speed_updates(int n)
    {
        for (int i = 0; i < n; i++) {
            ui_display_speed(100.0f, 50.0f, 0);
        }
    }

    static void answer_with(const fs::path &path)
    {
        headless_dialog_script([path](dialog_t *d) {
            dialog_type(d, UILIB_NAME, path.c_str());
            dialog_press(d, DIALOG_ID_OK);
        });
    }
};

TEST_F(UiStatus, AttachAndDetachShowTheirMessageUntilItFades)
{
    const fs::path disk = scratch / "work disk.d64";
    vdrive_test::format_image(disk, DISK_IMAGE_TYPE_D64);
    const struct {
        const char *what;
        int command;           // the menu's, or its accelerator's
        bool attach;
        std::string message;
    } steps[] = {
        {"Alt+8", ALT + 112, true, "Attached work disk.d64 to device#8"},
        {"Drive 8 of Detach disk image", 119, false, "Detached device 8"},
        {"Drive 9 of Attach disk image", 113, true, "Attached work disk.d64 to device#9"},
        {"Alt+A", ALT + 123, false, "Detached device 11"},  // all four, the last one shown
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.what);
        if (s.attach) {
            answer_with(disk);
        }
        command(s.command);
        EXPECT_EQ(statusbar_text(), s.message);
        EXPECT_EQ(drawn_message(), s.message);
        speed_updates(4);
        EXPECT_EQ(drawn_message(), s.message) << "gone before the fifth speed update";
        speed_updates(1);
        EXPECT_EQ(drawn_message(), "") << "still there after the fifth speed update";
    }
}

int free_port(void)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

// Started and disconnected at once, well before the text would fade by itself.
TEST_F(UiStatus, DisconnectingTheServerTakesItsWaitingTextAway)
{
    const std::string port = std::to_string(free_port());
    ASSERT_EQ(network_get_mode(), 0);
    ASSERT_TRUE(command_closes(178, [&](dialog_t *d) {
        dialog_type(d, UINET_PORT, port.c_str());
        dialog_press(d, UINET_START_SERVER);
    }));
    ASSERT_EQ(network_get_mode(), 1) << "the server listens";
    EXPECT_EQ(drawn_message(), "Server is waiting for a client...");
    ASSERT_TRUE(command_closes(178, [](dialog_t *d) {
        EXPECT_STREQ(dialog_get_text(d, UINET_MODE), "Server listening");
        dialog_press(d, UINET_DISCONNECT);
    }));
    EXPECT_EQ(network_get_mode(), 0);
    EXPECT_EQ(drawn_message(), "");
    resources_set_int("NetworkServerPort", 6502);
}

TEST_F(UiStatus, ViciiOkKeepsTheSizeThePersonGaveTheWindow)
{
    host_window_t *main = ui_get_main_window();
    headless_window_t *hw = headless_window_of(main);
    ASSERT_NE(hw, nullptr);
    ASSERT_EQ(resources_set_int("VICIIBorderMode", 0), 0);
    const int normal_w = hw->width, normal_h = hw->height;
    // The natural size of the window for full borders.
    ASSERT_EQ(resources_set_int("VICIIBorderMode", 1), 0);
    const int full_w = hw->width, full_h = hw->height;
    ASSERT_GT(full_w, normal_w);
    ASSERT_GT(full_h, normal_h);
    const struct {
        const char *what;
        int width, height;             // the person's size; 0: none given
        int kept_width, kept_height;   // after OK with full borders
    } cases[] = {
        {"no size given: the window follows the picture", 0, 0, full_w, full_h},
        {"larger than either picture", full_w + 200, full_h + 120, full_w + 200, full_h + 120},
        {"wide but low: it grows to the picture's height", full_w + 50, normal_h + 2, full_w + 50, full_h},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(resources_set_int("VICIIBorderMode", 0), 0);
        ASSERT_EQ(hw->width, normal_w);
        if (c.width != 0) {
            // The person drags the window's edge.
            host_window_resize(main, c.width, c.height);
            host_event_t e{};
            e.kind = HOST_EVENT_RESIZE;
            e.window = main;
            ui_handle_event(&e);
        }
        ASSERT_TRUE(command_closes(203, [](dialog_t *d) {
            dialog_press(d, UIVICII_FULL);
            dialog_press(d, DIALOG_ID_OK);
        }));
        EXPECT_EQ(setting("VICIIBorderMode"), 1);
        EXPECT_EQ(hw->width, c.kept_width);
        EXPECT_EQ(hw->height, c.kept_height);
        // The status bar is laid out for the width the window has.
        const host_statusbar_t *bar = statusbar_of(main);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->parts[bar->part_count - 1].right, hw->width);
    }
    ASSERT_EQ(resources_set_int("VICIIBorderMode", 0), 0);
}

} // namespace
