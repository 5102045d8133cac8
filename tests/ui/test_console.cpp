// The console window on the headless host, read through its grid of cells: output that
// wraps at the exact width and scrolls so the last row stays empty, control characters,
// backspace at the top-left, the 256-character line, editing keys, the history ring, stream
// and block marks and the texts they copy, shrinking and growing, reopening by title,
// closing while a line is awaited, and the faults mended: a resize narrower than the cursor,
// an input line that scrolls off the top, a one-row window, clipboard and log failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/lib.h"
#include "system/headless/headless.h"
#include "system/host.h"
#include "ui/console.h"
#include "system/dialog.h"
#include "ui/textwin.h"
#include "ui/ui.h"
#include "ui/uilib.h"
#include "support/tempdir.h"

namespace {

// PC key numbers.
enum { KEY_HOME = 89, KEY_UP = 90, KEY_LEFT = 92, KEY_END = 94, KEY_DOWN = 95, KEY_INSERT = 97, KEY_DELETE = 98 };

const int CELL_W = 8, CELL_H = 16;  // the headless host's cells

int closed_count, resized_count;
const console_owner_t owner = {
    .closed = [](console_t *) { closed_count++; },
    .resized = [](console_t *) { resized_count++; },
};

void handle(const host_event_t *event)
{
    textwin_handle_event(event);
}

class Console : public ::testing::Test {
protected:
    host_window_t *frame = nullptr;

    static void SetUpTestSuite() { ui_install_contract(); }

    void SetUp() override
    {
        headless_reset();
        headless_box_reset();
        headless_box_set_quiet(1);
        console_init();
        static const host_ui_hooks_t handle_hooks = {.handle_event = handle};
        host_set_ui_hooks(&handle_hooks);
        const host_window_spec_t spec = {"frame", 0, 0, 1200, 900};
        frame = host_frame_create(&spec);
        ASSERT_NE(frame, nullptr);
        closed_count = resized_count = 0;
    }

    void TearDown() override
    {
        console_close_all();
        console_set_log_selector(nullptr);
        host_window_destroy(frame);
        host_set_ui_hooks(nullptr);
        headless_reset();
        headless_box_set_quiet(0);
    }

    console_t *open(const char *title = "Monitor")
    {
        return console_open_mdi_child(title, nullptr, &owner, frame, HOST_SHOW_NORMAL, 0, 0, 0, 0);
    }

    static headless_text_window_t *hw(console_t *c) { return headless_text_window_of(textwin_host(console_window(c))); }
    static std::string row(console_t *c, int y) { return headless_text_row(hw(c), y); }
    static std::string trimmed(console_t *c, int y)
    {
        std::string r = row(c, y);
        return r.erase(r.find_last_not_of(' ') + 1);
    }
    static int cursor_x(console_t *c) { return hw(c)->view->cursor_column; }
    static int cursor_y(console_t *c) { return hw(c)->view->cursor_row; }

    static void post(console_t *c, host_event_kind_t kind, int code, int value = 0, int dx = 0, int dy = 0)
    {
        host_event_t e{};
        e.kind = kind;
        e.window = textwin_host(console_window(c));
        e.code = code;
        e.value = value;
        e.dx = dx;
        e.dy = dy;
        headless_post_event(e);
    }
    // Typed characters; "\n" is Enter.
    static void type(console_t *c, const std::string &text)
    {
        for (char ch : text) {
            post(c, HOST_EVENT_CHAR, ch == '\n' ? 13 : static_cast<unsigned char>(ch));
        }
    }
    static void key(console_t *c, int keynum) { post(c, HOST_EVENT_KEY_DOWN, keynum, 1); }
    // The client area's size in cells, as the user sizes the window.
    static void size_to(console_t *c, int columns, int rows)
    {
        textwin_set_client_size(console_window(c), columns * CELL_W, rows * CELL_H);
    }

    // The line a request returns for what was posted before it.
    static std::string line(console_t *c, const char *prompt = "> ")
    {
        char *l = console_in(c, prompt);
        if (l == nullptr) {
            return "<none>";
        }
        std::string s = l;
        lib_free(l);
        return s;
    }
};

TEST_F(Console, OutputWrapsScrollsAndTakesControlCharactersAsTheWriterDoes)
{
    console_t *c = open();
    ASSERT_EQ(c->width, 80);
    ASSERT_EQ(c->height, 25);
    // Backspace at the top-left goes to the last column of the same row and blanks it.
    console_out(c, "\b");
    EXPECT_EQ(cursor_x(c), 79);
    EXPECT_EQ(cursor_y(c), 0);
    console_out(c, "\r");
    // Exactly the width: the cursor ends at column 0 of the next row.
    console_out(c, "%s", std::string(80, 'a').c_str());
    EXPECT_EQ(row(c, 1), std::string(80, 'a'));
    EXPECT_EQ(cursor_x(c), 0);
    EXPECT_EQ(cursor_y(c), 2);
    // A tab and other control characters print nothing; bytes from 0x80 print.
    console_out(c, "A\tB\x01" "C\x80\xff\n");
    EXPECT_EQ(trimmed(c, 2), std::string("ABC\x80\xff"));
    // Reaching the last row scrolls: it stays empty, the top row goes.
    for (int i = 0; i < 20; i++) {
        console_out(c, "line %d\n", i);
    }
    EXPECT_EQ(cursor_y(c), 23);
    EXPECT_EQ(trimmed(c, 24), "");
    EXPECT_EQ(row(c, 1), std::string(80, 'a')) << "not scrolled yet";
    console_out(c, "line 20\n");
    EXPECT_EQ(row(c, 0), std::string(80, 'a'));
    EXPECT_EQ(trimmed(c, 1), std::string("ABC\x80\xff"));
    EXPECT_EQ(trimmed(c, 22), "line 20");
    EXPECT_EQ(cursor_y(c), 23);
    EXPECT_EQ(trimmed(c, 24), "");
}

TEST_F(Console, LineEditingAndTheLengthLimit)
{
    console_t *c = open();
    struct {
        std::vector<int> keys;  // a key number, or -character
        const char *want;
    } cases[] = {
        {{-'a', -'b', -'c', KEY_LEFT, KEY_LEFT, -'X'}, "aXbc"},                       // insert mode
        {{-'a', -'b', -'c', KEY_LEFT, KEY_LEFT, KEY_INSERT, -'Y', -'Z', -'W'}, "aYZW"}, // overwrite grows
        {{-'a', -'b', -'c', KEY_HOME, KEY_DELETE}, "bc"},
        {{-'a', -'b', -'c', KEY_LEFT, -8}, "ac"},                                      // backspace inside
        {{-'a', -'b', -'c', -8, -8}, "a"},                                              // at the end
        {{-'a', -'b', KEY_HOME}, "ab"},                                                 // Enter with the cursor inside
        {{KEY_DELETE, -8, KEY_LEFT}, ""},
    };
    for (const auto &k : cases) {
        for (int v : k.keys) {
            if (v < 0) {
                post(c, HOST_EVENT_CHAR, -v);
            } else {
                key(c, v);
            }
        }
        type(c, "\n");
        EXPECT_EQ(line(c), k.want);
    }
    // 256 characters is the most a line holds; more are refused.
    type(c, std::string(256, 'x') + "yz\n");
    EXPECT_EQ(line(c), std::string(256, 'x'));
    // The screen shows what the lines were: the prompt, the text, then the next row.
    EXPECT_EQ(trimmed(c, 0), "> aXbc");
    EXPECT_EQ(trimmed(c, 5), "> ab");
}

// A console that was given the lines l1 to l21.
console_t *with_history(console_t *(*open_one)(void))
{
    console_close_all();
    console_init();
    console_t *c = open_one();
    for (int i = 1; i <= 21; i++) {
        for (char ch : 'l' + std::to_string(i) + "\n") {
            host_event_t e{};
            e.kind = HOST_EVENT_CHAR;
            e.window = textwin_host(console_window(c));
            e.code = ch == '\n' ? 13 : ch;
            headless_post_event(e);
        }
        char *l = console_in(c, "> ");
        EXPECT_STREQ(l, ('l' + std::to_string(i)).c_str());
        lib_free(l);
    }
    return c;
}

host_window_t *history_frame;

TEST_F(Console, HistoryOfTwentyLines)
{
    console_t *c = open();
    // Up with an empty history leaves the line alone; an empty line is not kept.
    key(c, KEY_UP);
    type(c, "\n");
    EXPECT_EQ(line(c), "");
    key(c, KEY_UP);
    type(c, "\n");
    EXPECT_EQ(line(c), "");
    struct {
        int ups, downs;
        const char *want;
    } cases[] = {
        {1, 0, "l21"},
        {3, 0, "l19"},
        {20, 0, "l2"},   // the 21st line took the place of the first
        {25, 0, "l2"},   // browsing stops after 20 steps
        {3, 1, "l20"},
        {1, 1, ""},      // Down at the newest clears the line
        {0, 1, ""},
    };
    history_frame = frame;
    for (const auto &k : cases) {
        c = with_history([] {
            return console_open_mdi_child("Monitor", nullptr, &owner, history_frame, HOST_SHOW_NORMAL, 0, 0, 0, 0);
        });
        for (int i = 0; i < k.ups; i++) {
            key(c, KEY_UP);
        }
        for (int i = 0; i < k.downs; i++) {
            key(c, KEY_DOWN);
        }
        type(c, "\n");
        EXPECT_EQ(line(c), k.want) << k.ups << " up, " << k.downs << " down";
    }
}

TEST_F(Console, MarksCopyTheirText)
{
    console_t *c = open();
    console_out(c, "ab   cd\nefgh  ijk\nlmn\n");
    struct {
        int button;               // 1 stream, 2 block
        int x0, y0, x1, y1;       // cells pressed and released
        const char *text;
    } cases[] = {
        {1, 0, 0, 4, 0, "ab"},                                   // two letters, three blanks, no line end
        {2, 0, 0, 1, 1, "ab\r\nef\r\n"},                        // a block: each row ends
        {1, 2, 1, 5, 0, "cd\r\nefg"},                           // dragged upwards: to the anchor, inclusive
        {1, 1, 0, 1, 2, "b   cd\r\nefgh  ijk\r\nlm"},            // three rows
        {2, 6, 2, 4, 0, " cd\r\n  i\r\n\r\n"},                  // a block dragged up and left
    };
    for (const auto &k : cases) {
        post(c, HOST_EVENT_MOUSE_BUTTON, k.button, 1, k.x0 * CELL_W + 3, k.y0 * CELL_H + 5);
        post(c, HOST_EVENT_MOUSE_MOVE, 0, 0, 1000, -40);  // far outside: clamped, then followed back
        post(c, HOST_EVENT_MOUSE_MOVE, 0, 0, k.x1 * CELL_W + 3, k.y1 * CELL_H + 5);
        post(c, HOST_EVENT_MOUSE_BUTTON, k.button, 0, k.x1 * CELL_W + 3, k.y1 * CELL_H + 5);
        type(c, "\x03");
        ui_pump_message();
        EXPECT_EQ(headless_clipboard(), k.text) << k.x0 << "," << k.y0 << " to " << k.x1 << "," << k.y1;
    }
    // A marked cell shows inverted until the next output.
    EXPECT_EQ(headless_text_cell(hw(c), 5, 0).bg, 0x000000u);
    console_out(c, "z");
    EXPECT_EQ(headless_text_cell(hw(c), 5, 0).bg, 0xffffffu);
    // A clipboard that refuses the text: the user is told.
    post(c, HOST_EVENT_MOUSE_BUTTON, 1, 1, 3, 5);
    post(c, HOST_EVENT_MOUSE_BUTTON, 1, 0, 20, 5);
    type(c, "\x03");
    headless_clipboard_refuse(1);
    ui_pump_message();
    ASSERT_EQ(headless_boxes().size(), 1u);
    EXPECT_EQ(headless_boxes()[0].text, "Cannot copy the marked text to the clipboard.");
}

TEST_F(Console, ShrinkingAndGrowingKeepTheText)
{
    console_t *c = open();
    const std::string digits = "0123456789012345678901234567890123456789012345678901234567890123456789012345678X";
    console_out(c, "%s", digits.c_str());
    console_out(c, "second\nthird");
    // Sized by the user (the window's outer size), the console follows.
    post(c, HOST_EVENT_RESIZE, 0, 20 * CELL_W + 8, 0, 12 * CELL_H + 28);
    ui_pump_message();
    // No smaller than room for 40 columns and 20 rows beyond the smallest window.
    EXPECT_EQ(c->width, (112 + 40 * CELL_W - 8) / CELL_W);
    EXPECT_EQ(c->height, 20);
    size_to(c, 20, 10);
    EXPECT_EQ(c->width, 20);
    EXPECT_EQ(c->height, 10);
    EXPECT_EQ(row(c, 0), digits.substr(0, 20));
    EXPECT_GT(resized_count, 0) << "the frame hears of every resize";
    size_to(c, 100, 30);
    EXPECT_EQ(c->width, 100);
    EXPECT_EQ(trimmed(c, 0), digits) << "the columns beyond the narrow window were kept";
    EXPECT_EQ(trimmed(c, 1), "second");
    // Output goes on at the cursor.
    console_out(c, "!");
    EXPECT_EQ(trimmed(c, 2), "third!");
}

TEST_F(Console, ReopenedByTitleWithTextAndHistory)
{
    console_t *c = open();
    console_out(c, "hello\n");
    type(c, "cmd1\n");
    EXPECT_EQ(line(c), "cmd1");
    console_close_window(c);
    EXPECT_EQ(console_window(c), nullptr);
    EXPECT_EQ(closed_count, 1);
    EXPECT_EQ(line(c), "<none>") << "no line without a window";

    console_t *other = open("Other");
    EXPECT_NE(other, c);
    EXPECT_EQ(trimmed(other, 0), "");
    console_close(other);

    console_t *again = open();
    EXPECT_EQ(again, c);
    EXPECT_EQ(trimmed(again, 0), "hello");
    EXPECT_EQ(trimmed(again, 1), "> cmd1");
    key(again, KEY_UP);
    type(again, "\n");
    EXPECT_EQ(line(again), "cmd1");
}

TEST_F(Console, ClosingWhileALineIsAwaitedGivesNoLine)
{
    console_t *c = open();
    type(c, "half");
    post(c, HOST_EVENT_CLOSE, 0);
    EXPECT_EQ(line(c), "<none>");
    EXPECT_EQ(closed_count, 1);
    EXPECT_EQ(console_window(c), nullptr);
    EXPECT_TRUE(headless_text_windows().empty());
    // Ended from outside (a command queued meanwhile): the line as it stands.
    static console_t *pending;
    pending = c = open();
    type(c, "part");
    static const host_ui_hooks_t hooks = {.handle_event = [](const host_event_t *e) {
        textwin_handle_event(e);
        if (e->kind == HOST_EVENT_CHAR && e->code == 't') {
            console_end_input(pending);
        }
    }};
    host_set_ui_hooks(&hooks);
    EXPECT_EQ(line(c), "part");
}

// A console narrowed below its cursor's column writes on at the new right edge, and one with
// a single row of room still gets a row to write in above its last.
TEST_F(Console, ResizesThatLeaveTheCursorOutside)
{
    console_t *c = open();
    console_out(c, "%s", std::string(70, '.').c_str());
    size_to(c, 20, 10);
    console_out(c, "XYZ");
    EXPECT_EQ(row(c, 0).substr(17), "..X");
    EXPECT_EQ(trimmed(c, 1), "YZ");
    size_to(c, 20, 1);
    EXPECT_EQ(c->height, 2);
    console_out(c, "\nafter");
    EXPECT_EQ(trimmed(c, 0), "after");
    EXPECT_EQ(trimmed(c, 1), "");
}

// An input line longer than the screen scrolls its start off the top: editing goes on inside
// the screen and the whole line comes back.
TEST_F(Console, AnInputLineLongerThanTheScreen)
{
    console_t *c = open();
    size_to(c, 20, 3);
    const std::string text(50, 'q');
    type(c, text);
    key(c, KEY_HOME);
    key(c, KEY_END);
    key(c, KEY_LEFT);
    type(c, "r\n");
    EXPECT_EQ(line(c), std::string(49, 'q') + "rq");
    EXPECT_GE(cursor_y(c), 0);
    EXPECT_LT(cursor_y(c), c->height - 1);
}

TEST_F(Console, TheLogFileAndItsFailures)
{
    temp_dir dir;
    static std::string path;
    path = (dir / "console.dbg").string();
    console_t *c = open();
    // Ctrl+L asks for the file with the user interface's log selector; cancelled, nothing is
    // logged.
    int asked = 0;
    headless_dialog_script([&](dialog_t *d) {
        asked++;
        EXPECT_EQ(dialog_id(d), UILIB_CONSOLE_LOG_HOOK);
        dialog_press(d, DIALOG_ID_CANCEL);
    });
    type(c, "\x0c");
    ui_pump_message();
    EXPECT_EQ(asked, 1);
    console_out(c, "before\n");

    // A name chosen there: the file is opened ("dbg" added) and gets the output and the lines
    // typed until Ctrl+L again.
    headless_dialog_script([&](dialog_t *d) {
        asked++;
        dialog_type(d, UILIB_NAME, (dir / "console").c_str());
        dialog_press(d, DIALOG_ID_OK);
    });
    type(c, "\x0c");
    ui_pump_message();
    EXPECT_EQ(asked, 2);
    console_out(c, "out\n");
    type(c, "typed\n");
    EXPECT_EQ(line(c, "> "), "typed");
    type(c, "\x0c");  // off again
    ui_pump_message();
    console_out(c, "not logged\n");
    std::ifstream f(path);
    std::stringstream logged;
    logged << f.rdbuf();
    EXPECT_EQ(logged.str(), "out\n> typed\n");
    EXPECT_TRUE(headless_boxes().empty());

    // A log that cannot be written is reported once and ends.
    console_set_log_selector([](host_window_t *, std::string *name) {
        *name = "/dev/full";
        return std::fopen("/dev/full", "w");
    });
    type(c, "\x0c");
    ui_pump_message();
    console_out(c, "lost\n");
    console_out(c, "lost too\n");
    ASSERT_EQ(headless_boxes().size(), 1u);
    EXPECT_EQ(headless_boxes()[0].text, "Cannot write log file `/dev/full'.");
    EXPECT_EQ(trimmed(c, 5), "lost too") << "the output itself goes on";
}

}  // namespace
