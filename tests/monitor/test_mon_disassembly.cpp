// The disassembly window model over the fixture's memory: label and instruction lines with
// their flags, the view following the program counter, walking lines forwards and guessing
// backwards (also near $0000), scrolling, and the popup menu's items with and without true
// drive emulation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/resources.h"
#include "monitor/mon_disassembly.h"
#include "monitor/mon_file.h"
#include "mon_fixture.h"

namespace {

using mon_fixture::run;
using mon_fixture::s;

struct line_t {
    int flags;
    std::string text;
    int length;
};

std::vector<line_t> lines_of(mon_disassembly_t *model, int count, int page)
{
    std::vector<line_t> out;
    mon_disassembly_line_t *line = mon_disassembly_get_lines(model, count, page);
    while (line != nullptr) {
        mon_disassembly_line_t *next = line->next;
        out.push_back(line_t{line->flags, line->text, line->length});
        lib_free(line->text);
        lib_free(line);
        line = next;
    }
    return out;
}

const std::string close(10, ' ');

// $1000 LDA #$00, STA $D020, .loop: NOP, JMP $1000; the program counter at $1000.
mon_disassembly_t *setup_model(void)
{
    mon_fixture::setup(true);
    const uint8_t code[] = {0xa9, 0x00, 0x8d, 0x20, 0xd0, 0xea, 0x4c, 0x00, 0x10};
    std::copy(code, code + sizeof code, s().memory + 0x1000);
    s().regs.pc = 0x1000;
    run("al 1005 .loop");
    return mon_disassembly_new();
}

TEST(MonitorDisassemblyModel, LinesAndTheirFlags)
{
    mon_disassembly_t *model = setup_model();
    EXPECT_EQ(mon_disassembly_get_memspace(model), e_comp_space);
    EXPECT_EQ(model->start, 0x1000);  // a new model starts at the computer's program counter
    run("break 1002 1006");
    std::vector<line_t> lines = lines_of(model, 5, 4);
    ASSERT_EQ(lines.size(), 5u);
    const std::string texts[] = {"1000: A9 00      LDA #$00" + close, "1002: 8D 20 D0   STA $D020" + close, ".loop:",
                                 "1005: EA         NOP" + close, "1006: 4C 00 10   JMP $1000" + close};
    const int flags[] = {MDDPC_SET_PC, 6, 6, 6, 6};
    for (size_t i = 0; i < 5; i++) {
        EXPECT_EQ(lines[i].text, texts[i]) << i;
        EXPECT_EQ(lines[i].length, static_cast<int>(texts[i].size())) << i;
        EXPECT_EQ(lines[i].flags, flags[i]) << i;
    }
    EXPECT_EQ(model->last, 0x1006);
    EXPECT_EQ(model->page_lines, 4);
    run("disable 1");
    lines = lines_of(model, 3, 2);
    EXPECT_EQ(lines[1].flags, MDDPC_SET_BREAKPOINT);
    EXPECT_EQ(lines[2].flags, MDDPC_SET_BREAKPOINT);  // the label line shares its location's flags

    // Another space reads its own memory.
    s().drive_memory[0x0300] = 0x60;
    mon_disassembly_set_memspace(model, e_disk8_space);
    mon_disassembly_scroll_to(model, 0x0300);
    EXPECT_EQ(lines_of(model, 1, 1)[0].text, "0300: 60         RTS" + close);
    mon_disassembly_free(model);
}

// The view stays while the program counter moves on the page shown last, and starts at the
// program counter once it leaves the page.
TEST(MonitorDisassemblyModel, FollowingTheProgramCounter)
{
    mon_disassembly_t *model = setup_model();
    lines_of(model, 4, 3);
    s().regs.pc = 0x1005;
    mon_disassembly_update(model);
    EXPECT_EQ(model->start, 0x1000);
    EXPECT_EQ(model->pc, 0x1005);
    EXPECT_EQ(lines_of(model, 4, 3)[3].flags, MDDPC_SET_PC);
    s().regs.pc = 0x1006;  // beyond the last line shown
    mon_disassembly_goto_pc(model);
    EXPECT_EQ(model->start, 0x1006);
    EXPECT_EQ(model->last, 0);
    mon_disassembly_set_pc(model, 0x0fff);  // below the start
    EXPECT_EQ(model->start, 0x0fff);
    mon_disassembly_free(model);
}

TEST(MonitorDisassemblyModel, WalkingForwardsAndBack)
{
    mon_disassembly_t *model = setup_model();
    // A labelled location takes two lines: its label's and its instruction's.
    EXPECT_EQ(mon_disassembly_next_address(model, 0x1000, 2), 0x1005);
    EXPECT_EQ(mon_disassembly_next_address(model, 0x1000, 3), 0x1005);
    EXPECT_EQ(mon_disassembly_next_address(model, 0x1000, 4), 0x1006);
    EXPECT_EQ(mon_disassembly_next_address(model, 0xffff, 1), 0x0000);  // BRK wraps
    const struct {
        uint16_t from;
        int lines;
        uint16_t back;
    } cases[] = {
        {0x1006, 1, 0x1005},  // the walk from $1000 passes $1000, $1002 and $1005
        {0x1005, 1, 0x1002},
        {0x1002, 1, 0x1000},
        {0x1006, 2, 0x1005},  // the label line and the instruction line of $1005
        {0x1006, 3, 0x1002},
        {0x1000, 0, 0x1000},
        {0x0003, 1, 0x0002},  // near $0000 the walk starts at $0000
        {0x0002, 5, 0x0000},  // fewer lines than asked: back to where the walk began
        {0x0000, 1, 0x0000},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(mon_disassembly_prev_address(model, c.from, c.lines), c.back) << std::hex << c.from << " " << c.lines;
    }

    lines_of(model, 5, 4);  // a page of four lines
    const struct {
        int kind;
        uint16_t start;
    } scrolls[] = {{2, 0x1002}, {1, 0x1000}, {4, 0x1005}, {9, 0x1005},
                   {2, 0x1006},  // a line down from the label goes past its instruction
                   {1, 0x1005}, {3, 0x0fff}};
    for (const auto &sc : scrolls) {
        EXPECT_EQ(mon_disassembly_scroll(model, sc.kind), sc.start) << sc.kind;
        EXPECT_EQ(model->start, sc.start) << sc.kind;
    }
    mon_disassembly_free(model);
}

int true_drives;
int set_true_drives(int value, void *)
{
    true_drives = value;
    return 0;
}

TEST(MonitorDisassemblyModel, PopupItemsAndBreakpoints)
{
    static bool registered = false;
    if (!registered) {
        registered = true;
        resources_init("C64DTV");
        static const resource_int_t ints[] = {
            {"DriveTrueEmulation", 0, RESOURCE_EVENT_NONE, 0, &true_drives, set_true_drives, nullptr},
            RESOURCE_INT_LIST_END};
        ASSERT_EQ(resources_register_int(ints), 0);
    }
    resources_set_int("DriveTrueEmulation", 0);
    mon_disassembly_t *model = setup_model();
    int items = -1, default_item = -1;
    mon_disassembly_get_popup_flags(model, 7, 1, &items, &default_item);  // the row of $1002
    EXPECT_EQ(model->cursor, mon_addr_new(e_comp_space, 0x1002));
    EXPECT_EQ(items, MDDPC_SET_BREAKPOINT_ITEM);
    EXPECT_EQ(default_item, MDDPC_SET_BREAKPOINT_ITEM);
    mon_disassembly_set_breakpoint(model);
    EXPECT_EQ(run("break"), "BREAK: 1 C:$1002   enabled\n");
    mon_disassembly_get_popup_flags(model, 0, 1, &items, &default_item);
    EXPECT_EQ(items, MDDPC_UNSET_BREAKPOINT_ITEM | MDDPC_DISABLE_BREAKPOINT_ITEM);
    EXPECT_EQ(default_item, MDDPC_UNSET_BREAKPOINT_ITEM);
    mon_disassembly_disable_breakpoint(model);
    mon_disassembly_get_popup_flags(model, 0, 1, &items, &default_item);
    EXPECT_EQ(items, MDDPC_SET_BREAKPOINT_ITEM | MDDPC_UNSET_BREAKPOINT_ITEM | MDDPC_ENABLE_BREAKPOINT_ITEM);
    EXPECT_EQ(default_item, MDDPC_SET_BREAKPOINT_ITEM);
    mon_disassembly_enable_breakpoint(model);
    EXPECT_EQ(run("break"), "BREAK: 1 C:$1002   enabled\n");
    mon_disassembly_unset_breakpoint(model);
    EXPECT_EQ(run("break"), "No breakpoints are set\n");
    // Rows count label lines: row 3 is the NOP at $1005, as row 2 (its label) is.
    mon_disassembly_get_popup_flags(model, 0, 3, &items, &default_item);
    EXPECT_EQ(model->cursor, mon_addr_new(e_comp_space, 0x1005));

    resources_set_int("DriveTrueEmulation", 1);
    const struct {
        int space, extra;
    } spaces[] = {
        {e_comp_space, MDDPC_DRIVE8_ITEM | MDDPC_DRIVE9_ITEM},
        {e_disk8_space, MDDPC_COMPUTER_ITEM | MDDPC_DRIVE9_ITEM},
        {e_disk9_space, MDDPC_COMPUTER_ITEM | MDDPC_DRIVE8_ITEM},
        {e_disk10_space, 0},
    };
    for (const auto &sp : spaces) {
        mon_disassembly_set_memspace(model, sp.space);
        mon_disassembly_get_popup_flags(model, 0, 0, &items, &default_item);
        EXPECT_EQ(items, MDDPC_SET_BREAKPOINT_ITEM | sp.extra) << sp.space;
    }
    resources_set_int("DriveTrueEmulation", 0);
    mon_disassembly_free(model);
}

}  // namespace
