// The monitor in-process, without a machine: the computer's space is a flat 64 KB memory
// with a DTV register record (and, when a test gives it the bank slots, RAM banks), drive 8 (when asked for) a drive register record with guard
// bytes behind it, and the monitor windows a script: each line request takes the next
// scripted line (running its action first) and every output text is kept.
#pragma once

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "framework/lib.h"
#include "monitor/mon_core.h"
#include "monitor/mon_parse.h"
#include "monitor/monitor.h"
#include "monitor/monitor_ui.h"

namespace mon_fixture {

struct script_line {
    std::string text;
    std::function<void(void)> before;  // runs when the line is asked for
};

struct drive_record {
    mon_cpu_regs_t regs;
    uint8_t guard[32];  // a drive's record ends with the eight common fields
};

struct state {
    uint8_t memory[0x10000];
    uint8_t drive_memory[0x10000];
    mon_dtv_regs_t regs;
    drive_record drive;
    uint32_t clk;
    unsigned int reads, peeks;  // accesses of the computer's space through read and peek
    monitor_interface_t computer;
    monitor_interface_t drive8;
    monitor_cpu_type_t cpu;
    console_t console;
    std::string output;
    std::deque<script_line> script;
    std::deque<std::string> prompts;  // every prompt asked with
    int opens, closes, suspends, resumes;
    bool console_closed_once;  // the next line request ends as a closed console does
    bool closed;               // the windows were closed: output is dropped, as without a console
};

inline state &s()
{
    static state st;
    return st;
}

// Banks of the computer's space: 0 "cpu" (the flat memory), 1 "io" (the same), 2-33 "ram00"
// to "ram1f", 64 KB each.
enum { BANK_CPU = 0, BANK_IO = 1, BANK_RAM00 = 2, BANK_RAM1F = 33 };
inline std::vector<uint8_t> &ram_banks(void)
{
    static std::vector<uint8_t> banks(32 * 0x10000);
    return banks;
}
inline uint8_t &at(int bank, uint16_t a)
{
    return bank >= BANK_RAM00 && bank <= BANK_RAM1F ? ram_banks()[(bank - BANK_RAM00) * 0x10000 + a] : s().memory[a];
}
inline const char **bank_list(void)
{
    static const char *names[] = {"cpu", "io", "ram00", "ram01", "ram02", "ram03", "ram04", "ram05", "ram06", "ram07",
                                  "ram08", "ram09", "ram0a", "ram0b", "ram0c", "ram0d", "ram0e", "ram0f", "ram10",
                                  "ram11", "ram12", "ram13", "ram14", "ram15", "ram16", "ram17", "ram18", "ram19",
                                  "ram1a", "ram1b", "ram1c", "ram1d", "ram1e", "ram1f", nullptr};
    return names;
}
inline int bank_from_name(const char *name)
{
    const char **names = bank_list();
    for (int i = 0; names[i] != nullptr; i++) {
        if (std::strcmp(names[i], name) == 0) {
            return i;
        }
    }
    return -1;
}

inline uint8_t read(int bank, uint16_t a, void *) { s().reads++; return at(bank, a); }
inline uint8_t peek(int bank, uint16_t a, void *) { s().peeks++; return at(bank, a); }
inline void write(int bank, uint16_t a, uint8_t v, void *) { at(bank, a) = v; }
inline uint8_t drive_read(int, uint16_t a, void *) { return s().drive_memory[a]; }
inline void drive_write(int, uint16_t a, uint8_t v, void *) { s().drive_memory[a] = v; }
inline void line_cycle(unsigned int *line, unsigned int *cycle, int *half)
{
    *line = 12;
    *cycle = 34;
    *half = -1;
}

inline console_t *ui_open(void) { s().opens++; s().closed = false; s().console.output_suspended = 0; return &s().console; }
inline void ui_set_interface(monitor_interface_t **, int) {}
inline void ui_notify(void) {}
inline void ui_suspend(void) { s().suspends++; s().console.output_suspended = 1; }
inline console_t *ui_resume(void) { s().resumes++; s().console.output_suspended = 0; return &s().console; }
inline void ui_close(void) { s().closes++; s().closed = true; s().console.output_suspended = 1; }
inline int ui_out(const char *text)
{
    if (!s().closed) {
        s().output += text;
    }
    return 0;
}
inline char *ui_in(const char *prompt, int *input_ended)
{
    s().prompts.push_back(prompt);
    s().output += prompt;
    if (s().console_closed_once) {
        s().console_closed_once = false;
        return nullptr;
    }
    if (s().script.empty()) {
        *input_ended = 1;
        return nullptr;
    }
    script_line line = s().script.front();
    s().script.pop_front();
    if (line.before) {
        line.before();
    }
    s().output += line.text + "\n";
    return lib_strdup(line.text.c_str());
}

// A fresh monitor over the flat memory; with_drive gives drive 8 an interface.
inline void setup(bool with_drive = false)
{
    state &st = s();
    st = state{};
    st.console = console_t{80, 25, 1, 0, nullptr};
    st.computer = monitor_interface_t{};
    st.computer.cpu_regs = &st.regs;
    st.computer.clk = &st.clk;
    st.computer.read = read;
    st.computer.peek = peek;
    st.computer.write = write;
    st.computer.get_line_cycle = line_cycle;
    st.drive8 = monitor_interface_t{};
    st.drive8.cpu_regs = &st.drive.regs;
    st.drive8.read = drive_read;
    st.drive8.peek = drive_read;
    st.drive8.write = drive_write;
    std::memset(st.drive.guard, 0xa5, sizeof st.drive.guard);
    std::fill(ram_banks().begin(), ram_banks().end(), 0);
    monitor_cpu6502_init(&st.cpu);
    monitor_interface_t *drives[4] = {with_drive ? &st.drive8 : nullptr, nullptr, nullptr, nullptr};
    monitor_init(&st.computer, drives, &st.cpu);
    static const monitor_ui_hooks_t ui = {
        .open = ui_open,
        .set_interface = ui_set_interface,
        .notify_change = ui_notify,
        .suspend = ui_suspend,
        .resume = ui_resume,
        .close = ui_close,
        .out = ui_out,
        .in = ui_in,
    };
    monitor_set_ui_hooks(&ui);
    monitor_set_machine_hooks(nullptr);
}

// Runs one line as typed at the prompt and returns what it printed.
inline std::string run(const std::string &line)
{
    s().output.clear();
    mon_parse_and_execute_line(line.c_str());
    mon_flush_output();  // outside the command loop output waits in the buffer
    return s().output;
}

}  // namespace mon_fixture
