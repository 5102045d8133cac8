// The monitor's windows on the headless host over the monitor's test fixture (a flat 64 KB
// computer): the MonitorDimensions text and its damaged forms, the default and a saved
// arrangement, an arrangement without a console, the commands of the menu and the tool bar,
// the register window's red for what changed since the monitor was left, the disassembly
// window's colours by flags with its popup menu and its following the program counter, the
// memory-space items with and without true drive emulation, and the monitor's loop through
// the windows (a console closed while a line is awaited runs nothing).
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "framework/resources.h"
#include "monitor/mon_fixture.h"
#include "system/headless/headless.h"
#include "system/host.h"
#include "ui/console.h"
#include "ui/monwin.h"
#include "ui/textwin.h"
#include "ui/ui.h"

namespace {

using mon_fixture::run;
using mon_fixture::s;

const uint32_t WHITE = 0xffffff, BLACK = 0x000000, RED = 0xff0000, YELLOW = 0xffff00, BLUE = 0x0000ff,
               TEAL = 0x008080;

int true_drives;
int set_true_drives(int value, void *)
{
    true_drives = value;
    return 0;
}

std::string setting_text(const char *name)
{
    const char *v = nullptr;
    resources_get_string(name, &v);
    return v != nullptr ? v : "";
}

headless_text_window_t *hw(textwin_t *w)
{
    return headless_text_window_of(textwin_host(w));
}

textwin_t *find_view(int kind)
{
    for (textwin_t *w : monwin_floating()) {
        if (monwin_view_kind(w) == kind) {
            return w;
        }
    }
    return nullptr;
}

const host_menu_item_t *menu_item(int id)
{
    const host_menu_t *bar = monwin_menu();
    for (int i = 0; i < bar->count; i++) {
        const host_menu_t *m = bar->items[i].submenu;
        for (int k = 0; m != nullptr && k < m->count; k++) {
            if (m->items[k].text != nullptr && m->items[k].id == id) {
                return &m->items[k];
            }
        }
    }
    return nullptr;
}

const host_toolbar_item_t *tool(int id)
{
    const host_toolbar_t *bar = monwin_toolbar();
    for (int i = 0; i < bar->count; i++) {
        if (bar->items[i].id == id) {
            return &bar->items[i];
        }
    }
    return nullptr;
}

void post_command(int id)
{
    host_event_t e{};
    e.kind = HOST_EVENT_COMMAND;
    e.window = monwin_frame();
    e.code = id;
    headless_post_event(e);
}

class MonitorWindows : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ui_install_contract();
        resources_init("C64DTV");
        ASSERT_EQ(ui_resources_init(), 0);
        static const resource_int_t ints[] = {
            {"DriveTrueEmulation", 0, RESOURCE_EVENT_NONE, 0, &true_drives, set_true_drives, nullptr},
            RESOURCE_INT_LIST_END};
        ASSERT_EQ(resources_register_int(ints), 0);
    }

    void SetUp() override
    {
        headless_reset();
        headless_box_reset();
        headless_box_set_quiet(1);
        resources_set_defaults();
        mon_fixture::setup();
        console_init();  // the real monitor windows in place of the fixture's
        monwin_set_windowed(1);
        static const host_ui_hooks_t ui_handle_event_hooks = {.handle_event = ui_handle_event};
        host_set_ui_hooks(&ui_handle_event_hooks);
        // $1000 LDA #$00, STA $D020, NOP, JMP $1000; the program counter at $1000.
        const uint8_t code[] = {0xa9, 0x00, 0x8d, 0x20, 0xd0, 0xea, 0x4c, 0x00, 0x10};
        std::copy(code, code + sizeof code, s().memory + 0x1000);
        s().regs.pc = 0x1000;
    }

    void TearDown() override
    {
        monwin_close();
        console_close_all();
        host_set_ui_hooks(nullptr);
        headless_reset();
        headless_box_set_quiet(0);
    }

    static textwin_placement_t place_of(textwin_t *w)
    {
        textwin_placement_t p;
        textwin_get_placement(w, &p);
        return p;
    }
    static host_placement_t frame_place(void)
    {
        host_placement_t p{};
        host_window_get_placement(monwin_frame(), &p);
        return p;
    }
};

TEST_F(MonitorWindows, LayoutTextRoundTripAndDamage)
{
    for (size_t length : {44u, 45u, 46u, 89u, 134u, 600u}) {
        std::vector<uint8_t> payload(length);
        for (size_t i = 0; i < length; i++) {
            payload[i] = static_cast<uint8_t>(i * 37 + 11);
        }
        const std::string text = monwin_layout_encode(payload);
        EXPECT_EQ(text.size(), 4 * (1 + (length + 2) / 3)) << length;
        EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return c >= '?' && c <= '~'; }));
        std::vector<uint8_t> back;
        ASSERT_TRUE(monwin_layout_decode(text.c_str(), &back)) << length;
        EXPECT_EQ(back, payload);
    }
    // A frame and one console: 89 bytes in 124 characters.
    std::vector<uint8_t> payload(89, 0x5a);
    const std::string good = monwin_layout_encode(payload);
    ASSERT_EQ(good.size(), 124u);
    std::vector<uint8_t> back;
    struct {
        const char *what;
        std::string text;
    } damaged[] = {
        {"empty", ""},
        {"shorter than a group", good.substr(0, 3)},
        {"a header character", std::string(1, good[0] == '~' ? '}' : '~') + good.substr(1)},
        {"a payload character", good.substr(0, 9) + (good[9] == '?' ? "@" : "?") + good.substr(10)},
        {"outside ? to ~", good.substr(0, 17) + "!" + good.substr(18)},
        {"a group missing", good.substr(0, 120)},
        {"one character more", good + "?"},
        {"the last group's filling", good.substr(0, 122) + (good[122] == '?' ? "@" : "?") + good.substr(123)},
        {"below 44 bytes", monwin_layout_encode(std::vector<uint8_t>(43, 1))},
    };
    for (const auto &d : damaged) {
        EXPECT_FALSE(monwin_layout_decode(d.text.c_str(), &back)) << d.what;
    }
    EXPECT_TRUE(monwin_layout_decode(good.c_str(), &back));
}

TEST_F(MonitorWindows, DefaultAndSavedArrangements)
{
    // The factory value: the frame at 0, 0, 472 x 354 with the console maximised.
    console_t *record = monwin_open();
    ASSERT_NE(record, nullptr);
    ASSERT_NE(monwin_frame(), nullptr);
    host_placement_t f = frame_place();
    EXPECT_EQ(f.x, 0);
    EXPECT_EQ(f.y, 0);
    EXPECT_EQ(f.width, 472);
    EXPECT_EQ(f.height, 354);
    EXPECT_EQ(headless_window_of(monwin_frame())->title, "Sorrel monitor");
    textwin_t *console = console_window(monwin_console());
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(textwin_title(console), "Monitor");
    EXPECT_EQ(textwin_get_show(console), HOST_SHOW_MAXIMIZED);
    EXPECT_EQ(hw(console)->width, 472);
    EXPECT_EQ(record->width, monwin_console()->width) << "the monitor is handed the console's size";
    EXPECT_EQ(record->height, monwin_console()->height);
    EXPECT_EQ(menu_item(311)->checked, 1);
    EXPECT_EQ(tool(311)->checked, 1);

    // Placed otherwise, saved on closing and found so again.
    textwin_placement_t moved{HOST_SHOW_NORMAL, 10, 20, 400, 300};
    textwin_set_placement(console, &moved);
    const host_placement_t frame_moved{HOST_SHOW_NORMAL, 100, 50, 600, 500};
    host_window_set_placement(monwin_frame(), &frame_moved);
    monwin_close();
    EXPECT_EQ(monwin_frame(), nullptr);
    const std::string text = setting_text("MonitorDimensions");
    EXPECT_EQ(text.size(), 124u);
    EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return c >= '?' && c <= '~'; }));
    monwin_open();
    f = frame_place();
    EXPECT_EQ(f.show, HOST_SHOW_NORMAL);
    EXPECT_EQ(f.x, 100);
    EXPECT_EQ(f.y, 50);
    EXPECT_EQ(f.width, 600);
    EXPECT_EQ(f.height, 500);
    console = console_window(monwin_console());
    ASSERT_NE(console, nullptr);
    const textwin_placement_t p = place_of(console);
    EXPECT_EQ(p.show, HOST_SHOW_NORMAL);
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 20);
    EXPECT_EQ(p.width, 400);
    EXPECT_EQ(p.height, 300);
    monwin_close();

    // One character changed: the default arrangement, and the next close writes a new text.
    std::string changed = setting_text("MonitorDimensions");
    changed[40] = changed[40] == '?' ? '@' : '?';
    resources_set_string("MonitorDimensions", changed.c_str());
    monwin_open();
    EXPECT_EQ(frame_place().width, 472);
    EXPECT_EQ(textwin_get_show(console_window(monwin_console())), HOST_SHOW_MAXIMIZED);
    monwin_close();
    std::vector<uint8_t> payload;
    EXPECT_TRUE(monwin_layout_decode(setting_text("MonitorDimensions").c_str(), &payload));
}

// The disassembly and register windows float: activating the console, or opening it anew,
// leaves them above it in their own order, and the host is told which windows float.
TEST_F(MonitorWindows, FloatingWindowsStayAboveTheConsole)
{
    monwin_open();
    textwin_t *dis = monwin_open_disassembly();
    textwin_t *reg = monwin_open_registers();
    ASSERT_NE(dis, nullptr);
    ASSERT_NE(reg, nullptr);
    const std::vector<textwin_t *> expected = {reg, dis, console_window(monwin_console())};
    textwin_activate(console_window(monwin_console()));
    EXPECT_EQ(textwin_list(monwin_frame()), expected);
    EXPECT_EQ(textwin_active(monwin_frame()), console_window(monwin_console()));
    monwin_toggle_console(0);
    monwin_toggle_console(1);
    textwin_activate(console_window(monwin_console()));
    EXPECT_EQ(textwin_list(monwin_frame()), (std::vector<textwin_t *>{reg, dis, console_window(monwin_console())}));
    textwin_activate(dis);
    EXPECT_EQ(textwin_list(monwin_frame()), (std::vector<textwin_t *>{dis, reg, console_window(monwin_console())}));
    for (textwin_t *w : textwin_list(monwin_frame())) {
        EXPECT_EQ((hw(w)->style & HOST_TEXT_FLOATING) != 0, w != console_window(monwin_console())) << textwin_title(w);
    }
    // The active one closed by its close box: the console is active again and gets the keys.
    host_event_t close{};
    close.kind = HOST_EVENT_CLOSE;
    close.window = textwin_host(dis);
    headless_post_event(close);
    ui_pump_message();
    EXPECT_EQ(find_view(MONWIN_DISASSEMBLY), nullptr);
    EXPECT_EQ(textwin_active(monwin_frame()), console_window(monwin_console()));
    EXPECT_EQ(hw(console_window(monwin_console()))->active, 1);
}

TEST_F(MonitorWindows, AnArrangementOfViewsWithoutAConsole)
{
    monwin_open();
    monwin_command(310);  // disassembly
    monwin_command(308);  // registers
    monwin_command(310);
    ASSERT_EQ(monwin_floating().size(), 3u);
    textwin_t *first = monwin_floating().back();
    textwin_placement_t p{HOST_SHOW_NORMAL, 50, 60, 200, 150};
    textwin_set_placement(first, &p);
    monwin_command(311);  // the console closes
    EXPECT_EQ(monwin_console(), nullptr);
    EXPECT_EQ(menu_item(311)->checked, 0);
    EXPECT_EQ(tool(311)->checked, 0);
    monwin_close();

    monwin_open();
    EXPECT_EQ(monwin_console(), nullptr) << "a layout without a console opens none";
    ASSERT_EQ(monwin_floating().size(), 3u);
    EXPECT_EQ(monwin_view_kind(monwin_floating()[0]), MONWIN_DISASSEMBLY);
    EXPECT_EQ(monwin_view_kind(monwin_floating()[1]), MONWIN_REGISTERS);
    EXPECT_EQ(monwin_view_kind(monwin_floating()[2]), MONWIN_DISASSEMBLY);
    p = place_of(monwin_floating()[2]);
    EXPECT_EQ(p.x, 50);
    EXPECT_EQ(p.width, 200);
    // Text is dropped; a line request waits until the tool bar queues a command.
    EXPECT_EQ(monwin_out("dropped"), 0);
    post_command(302);
    int ended = 0;
    EXPECT_EQ(monwin_in("(C:$1000) ", &ended), nullptr);
    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(mon_command_queued());
    EXPECT_EQ(mon_state.pending_command, "z");
    // Or until the console is opened from the menu.
    mon_state.have_pending_command = false;
    post_command(311);
    EXPECT_EQ(monwin_in("(C:$1000) ", &ended), nullptr);
    EXPECT_NE(monwin_console(), nullptr);
    EXPECT_FALSE(mon_command_queued());
}

TEST_F(MonitorWindows, MenuAndToolBarCommands)
{
    monwin_open();
    const struct {
        int id;
        const char *queued;  // nullptr: nothing queued
    } commands[] = {
        {101, "x"}, {299, "x"}, {302, "z"}, {303, "n"}, {304, "ret"},
        {296, nullptr}, {297, nullptr}, {298, nullptr}, {300, nullptr}, {301, nullptr},
        {305, nullptr}, {306, nullptr}, {307, nullptr}, {309, nullptr},
    };
    for (const auto &c : commands) {
        mon_state.have_pending_command = false;
        // Exit is only in the menu, the others in both.
        const host_toolbar_item_t *button = tool(c.id);
        ASSERT_TRUE(button != nullptr || c.id == 101) << c.id;
        ASSERT_NE(menu_item(c.id), nullptr) << c.id;
        if (button != nullptr) {
            EXPECT_EQ(button->enabled, c.queued != nullptr) << c.id;
        }
        {
            EXPECT_EQ(menu_item(c.id)->enabled, c.queued != nullptr) << c.id;
        }
        post_command(c.id);
        ui_pump_message();
        EXPECT_EQ(mon_command_queued() != 0, c.queued != nullptr) << c.id;
        if (c.queued != nullptr) {
            EXPECT_EQ(mon_state.pending_command, c.queued) << c.id;
        }
    }
    // A queued command is echoed on the console and ends the line awaited there.
    const int rows_before = hw(console_window(monwin_console()))->views;
    mon_state.have_pending_command = false;
    post_command(303);
    int ended = 0;
    char *line = monwin_in("(C:$1000) ", &ended);
    lib_free(line);
    EXPECT_TRUE(mon_command_queued());
    EXPECT_GT(hw(console_window(monwin_console()))->views, rows_before);
    bool echoed = false;
    for (int y = 0; y < 25; y++) {
        echoed = echoed || headless_text_row(hw(console_window(monwin_console())), y).rfind("(C:$1000) n ", 0) == 0;
    }
    EXPECT_TRUE(echoed);
    // Closing the frame asks the monitor to leave.
    mon_state.have_pending_command = false;
    host_event_t close{};
    close.kind = HOST_EVENT_CLOSE;
    close.window = monwin_frame();
    headless_post_event(close);
    ui_pump_message();
    EXPECT_EQ(mon_state.pending_command, "x");
    EXPECT_NE(monwin_frame(), nullptr) << "the frame stays until the monitor is left";
}

TEST_F(MonitorWindows, RegisterValuesInRedOnlyWhenChangedSinceTheMonitorWasLeft)
{
    s().regs.a = 0x11;
    s().regs.x = 0x22;
    monwin_open();
    textwin_t *w = monwin_open_registers();
    ASSERT_NE(w, nullptr);
    // The row of the computer's registers fits the window exactly, two rows high; a name longer
    // than its value ("R10" over two digits) takes the columns of its name.
    headless_text_window_t *h = hw(w);
    EXPECT_EQ(h->width, 87 * 8 + 8);
    EXPECT_EQ(h->height, 2 * 16 + 28);
    // Wider than the frame: the frame grows so that all of it, its close box too, is seen.
    int client_width = 0, client_height = 0;
    ASSERT_EQ(host_window_client_size(monwin_frame(), &client_width, &client_height), 0);
    EXPECT_EQ(client_width, h->x + h->width);
    EXPECT_GE(client_height, h->y + h->height);
    EXPECT_EQ(hw(console_window(monwin_console()))->width, client_width) << "the maximised console follows";
    EXPECT_EQ(headless_text_row(h, 0).substr(0, 12), " PC  AC XR Y");
    EXPECT_EQ(headless_text_row(h, 1).substr(0, 11), "1000 11 22 ");
    EXPECT_NE(headless_text_row(h, 0).find(" R9 R10 R11 R12 R13 R14 R15 ACM XYM"), std::string::npos)
        << headless_text_row(h, 0);
    // Shown first: everything red.
    for (int column : {0, 3, 5, 6, 8, 9}) {
        EXPECT_EQ(headless_text_cell(h, column, 1).fg, RED) << column;
    }
    // The monitor is left and entered again with the accumulator changed.
    monwin_suspend();
    s().regs.a = 0x33;
    monwin_resume();
    monwin_notify_change();
    EXPECT_EQ(headless_text_row(h, 1).substr(0, 11), "1000 33 22 ");
    EXPECT_EQ(headless_text_cell(h, 5, 1).fg, RED);
    EXPECT_EQ(headless_text_cell(h, 6, 1).fg, RED);
    for (int column : {0, 3, 8, 9}) {
        EXPECT_EQ(headless_text_cell(h, column, 1).fg, BLACK) << column;
    }
    // Bit flags change bit by bit: the status with carry set.
    const int flags_column = 5 + 7 * 3;  // PC, then seven 8-bit registers
    EXPECT_EQ(headless_text_row(h, 0).substr(static_cast<size_t>(flags_column), 8), "NV-BDIZC");
    monwin_suspend();
    s().regs.p |= 0x01;
    monwin_resume();
    monwin_notify_change();
    for (int bit = 0; bit < 8; bit++) {
        EXPECT_EQ(headless_text_cell(h, flags_column + bit, 1).fg, bit == 7 ? RED : BLACK) << bit;
    }
    // Closed and opened again (the window comes back from the arrangement): all red again.
    monwin_close();
    monwin_open();
    w = find_view(MONWIN_REGISTERS);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(headless_text_cell(hw(w), 0, 1).fg, RED);
    EXPECT_EQ(headless_text_cell(hw(w), 8, 1).fg, RED);
}

TEST_F(MonitorWindows, DisassemblyColoursByFlagsAndItsPopupMenu)
{
    run("break 1002");
    run("break 1005");
    run("disable 2");
    monwin_open();
    textwin_t *w = monwin_open_disassembly();
    ASSERT_NE(w, nullptr);
    headless_text_window_t *h = hw(w);
    auto colours = [&](int row_index) {
        const host_text_cell_t c = headless_text_cell(h, 0, row_index);
        const host_text_cell_t end = headless_text_cell(h, h->view->columns - 1, row_index);
        EXPECT_EQ(c.bg, end.bg) << "the whole row in the line's background";
        return std::make_pair(c.fg, c.bg);
    };
    EXPECT_EQ(headless_text_row(h, 0).substr(0, 24), "1000: A9 00      LDA #$0");
    EXPECT_EQ(colours(0), std::make_pair(WHITE, BLUE));    // the program counter
    EXPECT_EQ(colours(1), std::make_pair(BLACK, RED));     // an enabled breakpoint
    EXPECT_EQ(colours(2), std::make_pair(BLACK, YELLOW));  // a disabled one
    EXPECT_EQ(colours(3), std::make_pair(BLACK, WHITE));
    EXPECT_EQ(h->view->scroll_position, 0x1000);
    EXPECT_EQ(h->view->scroll_range, 0x10000);
    // The program counter on the breakpoints.
    s().regs.pc = 0x1002;
    monwin_notify_change();
    EXPECT_EQ(colours(0), std::make_pair(BLACK, WHITE));
    EXPECT_EQ(colours(1), std::make_pair(WHITE, TEAL));
    s().regs.pc = 0x1005;
    monwin_notify_change();
    EXPECT_EQ(colours(2), std::make_pair(WHITE, BLUE));

    // The popup menu of the JMP's row offers to set a breakpoint there.
    auto click = [&](int button, int row_index) {
        host_event_t e{};
        e.kind = HOST_EVENT_MOUSE_BUTTON;
        e.window = textwin_host(w);
        e.code = button;
        e.value = 1;
        e.dx = 12;
        e.dy = row_index * 16 + 4;
        headless_post_event(e);
        ui_pump_message();
    };
    click(2, 3);
    ASSERT_NE(h->popup, nullptr);
    std::vector<std::string> items;
    for (int i = 0; i < h->popup->count; i++) {
        items.push_back(h->popup->items[i].text != nullptr ? h->popup->items[i].text : "-");
    }
    EXPECT_EQ(items, (std::vector<std::string>{"go&to PC", "&goto address", "-", "&set breakpoint"}));
    host_event_t chosen{};
    chosen.kind = HOST_EVENT_COMMAND;
    chosen.window = textwin_host(w);
    chosen.code = 322;
    headless_post_event(chosen);
    ui_pump_message();
    EXPECT_EQ(colours(3), std::make_pair(BLACK, RED));
    // A left click carries out the default item at once: the enabled one is removed.
    click(1, 3);
    EXPECT_EQ(colours(3), std::make_pair(BLACK, WHITE));
    EXPECT_EQ(colours(1), std::make_pair(BLACK, RED)) << "the others stay";

    // The view follows the program counter once it leaves the page shown.
    s().memory[0x2000] = 0xea;
    s().regs.pc = 0x2000;
    monwin_notify_change();
    EXPECT_EQ(headless_text_row(h, 0).substr(0, 15), "2000: EA       ");
    EXPECT_EQ(colours(0), std::make_pair(WHITE, BLUE));
    // Scrolled a line down by the scroll bar.
    host_event_t scroll{};
    scroll.kind = HOST_EVENT_SCROLL;
    scroll.window = textwin_host(w);
    scroll.code = 2;
    headless_post_event(scroll);
    ui_pump_message();
    EXPECT_EQ(headless_text_row(h, 0).substr(0, 5), "2001:");
    EXPECT_EQ(h->view->scroll_position, 0x2001);
}

TEST_F(MonitorWindows, MemorySpaceItemsNeedTrueDriveEmulation)
{
    resources_set_int("DriveTrueEmulation", 0);
    monwin_open();
    for (int id : {312, 313, 314}) {
        EXPECT_EQ(menu_item(id)->enabled, 0) << id;
        EXPECT_EQ(menu_item(id)->checked, 0) << id;
    }
    textwin_t *w = monwin_open_disassembly();
    EXPECT_EQ(monwin_active_memspace_window(), w);
    for (int id : {312, 313, 314}) {
        EXPECT_EQ(menu_item(id)->enabled, 0) << id;
        EXPECT_EQ(tool(id)->enabled, 0) << id;
        EXPECT_EQ(menu_item(id)->checked, id == 312) << id;
    }
    EXPECT_EQ(textwin_title(w), "Disassembly");
    monwin_command(313);
    EXPECT_EQ(monwin_view_memspace(w), e_comp_space) << "greyed items do nothing";

    resources_set_int("DriveTrueEmulation", 1);
    textwin_activate(console_window(monwin_console()));
    EXPECT_EQ(monwin_active_memspace_window(), nullptr);
    EXPECT_EQ(menu_item(312)->enabled, 0);
    textwin_activate(w);
    for (int id : {312, 313, 314}) {
        EXPECT_EQ(menu_item(id)->enabled, 1) << id;
        EXPECT_EQ(tool(id)->checked, id == 312) << id;
    }
    EXPECT_EQ(textwin_title(w), "Disassembly:Computer");
    monwin_command(313);
    EXPECT_EQ(monwin_view_memspace(w), e_disk8_space);
    EXPECT_EQ(menu_item(313)->checked, 1);
    EXPECT_EQ(menu_item(312)->checked, 0);
    EXPECT_EQ(textwin_title(w), "Disassembly:Drive 8");
    EXPECT_EQ(headless_text_window_of(textwin_host(w))->title, "Disassembly:Drive 8");
}

// The monitor's own loop with the windows: a typed "r", the console closed while the next
// line is awaited (nothing runs, nothing repeats), the console opened again from the menu,
// and "Stop Debug" on the tool bar, after which the windows are closed and the emulation
// goes on.
TEST_F(MonitorWindows, TheMonitorLoopThroughTheWindows)
{
    enum target_t { CONSOLE, FRAME };
    struct step_t {
        target_t target;
        host_event_kind_t kind;
        int code;
    };
    static std::deque<std::vector<step_t>> batches;
    static auto post_batch = [] {
        if (batches.empty()) {
            return;
        }
        for (const step_t &st : batches.front()) {
            host_event_t e{};
            e.kind = st.kind;
            e.code = st.code;
            e.window = st.target == FRAME ? monwin_frame() : textwin_host(console_window(monwin_console()));
            headless_post_event(e);
        }
        batches.pop_front();
    };
    batches = {
        {{CONSOLE, HOST_EVENT_CHAR, 'r'}, {CONSOLE, HOST_EVENT_CHAR, 13}},
        {{CONSOLE, HOST_EVENT_CLOSE, 0}},
        {{FRAME, HOST_EVENT_COMMAND, 311}},
        {{FRAME, HOST_EVENT_COMMAND, 299}},
    };
    // Each batch comes when the one before has been delivered, at the next pump.
    static const host_ui_hooks_t hooks = {.handle_event = [](const host_event_t *e) {
        ui_handle_event(e);
        if (headless_pending_events() == 0) {
            post_batch();
        }
    }};
    host_set_ui_hooks(&hooks);
    // The first batch goes out at the first pump, when the console is there.
    host_event_t start{};
    start.kind = HOST_EVENT_PAINT;
    headless_post_event(start);
    monitor_enter();
    EXPECT_TRUE(batches.empty());
    EXPECT_EQ(monwin_frame(), nullptr) << "the windows closed when the monitor was left";
    EXPECT_FALSE(setting_text("MonitorDimensions").empty());
    // The console kept its text: one register listing, then the prompts.
    const host_window_spec_t spec = {"another frame", 0, 0, 800, 600};
    console_t *again = console_open_mdi_child("Monitor", nullptr, nullptr, host_frame_create(&spec), HOST_SHOW_NORMAL,
                                              0, 0, 0, 0);
    ASSERT_NE(again, nullptr);
    headless_text_window_t *h = hw(console_window(again));
    int listings = 0;
    std::vector<std::string> rows;
    for (int y = 0; y < h->view->rows; y++) {
        std::string r = headless_text_row(h, y);
        r.erase(r.find_last_not_of(' ') + 1);
        rows.push_back(r);
        listings += r.find("ADDR AC XR YR SP") != std::string::npos;
    }
    EXPECT_EQ(listings, 1) << "a closed console runs nothing, not the last command again";
    auto shown = [&](const std::string &text) {
        return std::any_of(rows.begin(), rows.end(), [&](const std::string &r) { return r.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(shown("(C:$1000) r"));
    EXPECT_TRUE(shown("(C:$1000) x")) << "the tool bar's command echoed";
}

// ---- The arrangement of the windows --------------------------------------------------------

struct rect_t {
    int x, y, width, height;
    bool overlaps(const rect_t &o) const
    {
        return x < o.x + o.width && o.x < x + width && y < o.y + o.height && o.y < y + height;
    }
};

// Where a window lies now (a maximised one over the whole client area).
rect_t rect_of(textwin_t *w)
{
    const headless_text_window_t *h = hw(w);
    return rect_t{h->x, h->y, h->width, h->height};
}

void command_now(int id)
{
    post_command(id);
    ui_pump_message();
}

const int CMD_REGISTERS = 308, CMD_DISASSEMBLY = 310, CMD_CASCADE = 316, CMD_TILE_HORIZONTALLY = 317,
          CMD_TILE_VERTICALLY = 318, CMD_FIRST_WINDOW = 326;

// The Window menu lists every window of the frame, the console first, then the others in the
// order they were opened; choosing one makes it the active one.
TEST_F(MonitorWindows, WindowMenuListsEveryWindow)
{
    monwin_open();
    command_now(CMD_REGISTERS);
    command_now(CMD_DISASSEMBLY);
    command_now(CMD_REGISTERS);
    const host_menu_t *window_menu = monwin_menu()->items[3].submenu;
    std::vector<std::string> listed;
    for (int i = 0; i < window_menu->count; i++) {
        const host_menu_item_t &item = window_menu->items[i];
        if (item.text != nullptr && item.id >= CMD_FIRST_WINDOW) {
            listed.emplace_back(item.text);
        }
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"&1 Monitor", "&2 Register", "&3 Disassembly", "&4 Register"}));
    const std::vector<textwin_t *> views(monwin_floating().rbegin(), monwin_floating().rend());
    ASSERT_EQ(views.size(), 3u);
    const struct {
        int id;
        textwin_t *window;
    } choices[] = {{CMD_FIRST_WINDOW, console_window(monwin_console())}, {CMD_FIRST_WINDOW + 2, views[1]},
                   {CMD_FIRST_WINDOW + 1, views[0]}, {CMD_FIRST_WINDOW + 3, views[2]}};
    for (const auto &c : choices) {
        command_now(c.id);
        EXPECT_EQ(textwin_active(monwin_frame()), c.window) << c.id;
    }
}

// A window opened from the menu covers none of the others: the console's output stays in
// sight. The first one finds no room beside the maximised console, so the windows are tiled.
TEST_F(MonitorWindows, OpenedWindowsCoverNoOther)
{
    monwin_open();
    textwin_t *console = console_window(monwin_console());
    ASSERT_EQ(textwin_get_show(console), HOST_SHOW_MAXIMIZED);
    for (int id : {CMD_REGISTERS, CMD_DISASSEMBLY, CMD_REGISTERS}) {
        SCOPED_TRACE(id);
        command_now(id);
        int client_width = 0, client_height = 0;
        ASSERT_EQ(host_window_client_size(monwin_frame(), &client_width, &client_height), 0);
        const std::vector<textwin_t *> all = textwin_list(monwin_frame());
        for (size_t a = 0; a < all.size(); a++) {
            const rect_t r = rect_of(all[a]);
            EXPECT_GE(r.x, 0);
            EXPECT_GE(r.y, 0);
            EXPECT_LE(r.x + r.width, client_width) << textwin_title(all[a]);
            EXPECT_LE(r.y + r.height, client_height) << textwin_title(all[a]);
            for (size_t b = a + 1; b < all.size(); b++) {
                EXPECT_FALSE(r.overlaps(rect_of(all[b]))) << textwin_title(all[a]) << " covers " << textwin_title(all[b]);
            }
        }
    }
    EXPECT_EQ(textwin_get_show(console), HOST_SHOW_NORMAL);
    EXPECT_GT(rect_of(console).height, 100) << "the console keeps room for its output";
}

// Cascade and the two tilings take every window, the disassembly and register windows too.
TEST_F(MonitorWindows, CascadeAndTileArrangeEveryWindow)
{
    monwin_open();
    textwin_t *console = console_window(monwin_console());
    textwin_t *registers = monwin_open_registers();
    textwin_t *disassembly = monwin_open_disassembly();
    ASSERT_NE(registers, nullptr);
    ASSERT_NE(disassembly, nullptr);
    const rect_t reg_size = rect_of(registers);
    const host_text_metrics_t &m = textwin_metrics();
    const int caption = m.caption_height + 2 * m.border;
    for (int id : {CMD_TILE_VERTICALLY, CMD_TILE_HORIZONTALLY, CMD_CASCADE}) {
        SCOPED_TRACE(id);
        textwin_activate(console);
        command_now(id);
        int cw = 0, ch = 0;
        ASSERT_EQ(host_window_client_size(monwin_frame(), &cw, &ch), 0);
        const rect_t c = rect_of(console), d = rect_of(disassembly), r = rect_of(registers);
        EXPECT_EQ(textwin_get_show(console), HOST_SHOW_NORMAL);
        EXPECT_EQ(r.width, reg_size.width) << "the register window keeps its size";
        EXPECT_EQ(r.height, reg_size.height);
        if (id == CMD_CASCADE) {
            // From the bottom of the stack up: the console, then the register window, then the
            // disassembly window (activated last of the floating ones), a caption apart.
            EXPECT_EQ(c.x, 0);
            EXPECT_EQ(c.y, 0);
            EXPECT_EQ(r.x, caption);
            EXPECT_EQ(r.y, caption);
            EXPECT_EQ(d.x, 2 * caption);
            EXPECT_EQ(d.y, 2 * caption);
            EXPECT_EQ(c.width, cw * 3 / 4);
            EXPECT_EQ(d.height, ch * 3 / 4);
            continue;
        }
        // The register window in a strip along the top, the others below it.
        EXPECT_EQ(r.x, 0);
        EXPECT_EQ(r.y, 0);
        const int top = r.height;
        EXPECT_EQ(c.y, top);
        EXPECT_FALSE(c.overlaps(d));
        if (id == CMD_TILE_VERTICALLY) {
            EXPECT_EQ(d.y, top);
            EXPECT_EQ(c.x, 0);
            EXPECT_EQ(d.x, c.width);
            EXPECT_EQ(c.width + d.width, cw);
            EXPECT_EQ(c.height, ch - top);
            EXPECT_EQ(d.height, ch - top);
        } else {
            EXPECT_EQ(c.x, 0);
            EXPECT_EQ(d.x, 0);
            EXPECT_EQ(c.width, cw);
            EXPECT_EQ(d.width, cw);
            EXPECT_EQ(d.y, top + c.height);
            EXPECT_EQ(c.height + d.height, ch - top);
        }
    }
}

// Every tool bar button has a picture of its own and a tip; the menus and tips follow the
// interface's language.
TEST_F(MonitorWindows, ToolBarPicturesTipsAndLanguage)
{
    const struct {
        const char *language;
        const char *console_item, *step_tip, *window_menu;
    } rows[] = {
        {"en", "&Console window", "Step into", "&Window"},
        {"de", "&Konsolenfenster", "Schritt hinein", "&Fenster"},
        {"fr", "&Console window", "Step into", "&Window"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.language);
        resources_set_string("Language", r.language);
        monwin_open();
        EXPECT_STREQ(menu_item(311)->text, r.console_item);
        EXPECT_STREQ(tool(302)->tip, r.step_tip);
        EXPECT_STREQ(monwin_menu()->items[3].text, r.window_menu);
        std::vector<std::vector<uint32_t>> pictures;
        const host_toolbar_t *bar = monwin_toolbar();
        for (int i = 0; i < bar->count; i++) {
            const host_toolbar_item_t &b = bar->items[i];
            if (b.id == 0) {
                continue;
            }
            EXPECT_NE(b.tip, nullptr) << b.id;
            ASSERT_NE(b.icon, nullptr) << b.id;
            EXPECT_EQ(b.icon->width, 16);
            EXPECT_EQ(b.icon->height, 15);
            std::vector<uint32_t> pixels(b.icon->pixels, b.icon->pixels + 16 * 15);
            EXPECT_GT(std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) { return (p >> 24) != 0; }), 20)
                << b.id;
            EXPECT_EQ(std::find(pictures.begin(), pictures.end(), pixels), pictures.end()) << b.id << " looks like another";
            pictures.push_back(pixels);
        }
        EXPECT_EQ(pictures.size(), 19u);
        monwin_close();
    }
    resources_set_string("Language", "en");
}

}  // namespace
