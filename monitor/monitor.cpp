// The monitor core: the memory spaces and their interfaces, monitor address arithmetic and
// ranges, the command loop that runs while the emulation is stopped, the hooks the CPU
// loops call before each instruction, stepping ("step", "next", "return"), and "-initbreak".
// Everything runs on the emulation's one thread: while the monitor runs, the CPU loop that
// entered it waits inside the hook call.
#include "monitor/monitor.h"

#include <cstdio>
#include <cstdlib>

#include "framework/cmdline.h"
#include "framework/interrupt.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/translate_ids.h"
#include "framework/vsync.h"
#include "monitor/mon_breakpoint.h"
#include "monitor/mon_core.h"
#include "monitor/mon_cpu6502.h"
#include "monitor/mon_disassembly.h"
#include "monitor/mon_file.h"
#include "monitor/mon_memory.h"
#include "monitor/mon_parse.h"
#include "system/host.h"
#include "system/sys.h"

// Holds the MI_ bits of each space. Code that clears one bit switches the monitor trap of that CPU
// off only when the whole word has become 0, because the remaining bits still need the hooks.
uint32_t monitor_mask[MONITOR_NUM_SPACES];
int monitor_caller_space = e_comp_space;
monitor_state_t mon_state;
// Written by monitor_abort, which may run inside a signal handler, hence the volatile
// sig_atomic_t.
volatile std::sig_atomic_t mon_abort_flag;

namespace {

// From "-initbreak"; kept apart from the state that monitor_init resets, because the
// command line is parsed before the monitor is set up. -1: none.
int initial_breakpoint = -1;

int set_initial_breakpoint(const char *value, void *)
{
    if (value == nullptr) {
        return 0;
    }
    char *end = nullptr;
    // Base 0 accepts decimal, octal and 0x forms, so "4096" and "0x1000" give the same address.
    // Text without a number, or a value above 0xffff, leaves initial_breakpoint as it was.
    unsigned long address = std::strtoul(value, &end, 0);
    if (end != value && address <= 0xffff) {
        initial_breakpoint = static_cast<int>(address);
    }
    return 0;
}

const cmdline_option_t cmdline_options[] = {
    { "-initbreak", CALL_FUNCTION, 1, set_initial_breakpoint, nullptr, nullptr, nullptr, IDCLS_P_VALUE,
      IDCLS_SET_AN_INITIAL_BREAKPOINT_FOR_THE_MONITOR },
    CMDLINE_LIST_END
};

// Indexed by space number, so both tables must keep the order of monitor_memspace_t: space 2 gives
// "8" and "Disk8".
const char *const prefixes[MONITOR_NUM_SPACES] = {"default", "C", "8", "9", "10", "11"};
const char *const names[MONITOR_NUM_SPACES] = {"Default", "Computer", "Disk8", "Disk9", "Disk10", "Disk11"};

// Accepts 1 to 5. Space 0 is refused because it merely refers to the current default space and has
// to be resolved first.
bool valid_space(int mem) { return mem >= e_comp_space && mem < e_invalid_space; }

void free_cpu_types(void)
{
    while (mon_state.cpu_types != nullptr) {
        // The link is read before the node is freed, since it lies inside that node.
        monitor_cpu_type_t *next = mon_state.cpu_types->next;
        lib_free(mon_state.cpu_types);
        mon_state.cpu_types = next;
    }
}

// Arms stepping on the caller's space: the monitor is left and the space's CPU calls the
// hooks before every instruction.
void arm_stepping(unsigned int count, int next_mode, int depth)
{
    mon_state.step_count = count;
    mon_state.next_mode = next_mode;
    mon_state.depth = depth;
    // Ends the command loop in monitor_enter once the current line is done. It is set ahead of the
    // space check, so the monitor is left even when there is no CPU to step.
    mon_state.exit_counter = 1;
    const int space = monitor_caller_space;
    if (!valid_space(space)) {
        return;
    }
    monitor_mask[space] |= MI_STEP;
    monitor_interface_t *mi = mon_interface(space);
    // The clock at arming lets monitor_check_icount recognise a call made for the instruction at
    // which the monitor stopped. Without a clock, the first call is counted like the others.
    mon_state.step_armed = mi != nullptr && mi->clk != nullptr;
    mon_state.step_armed_clk = mon_state.step_armed ? *mi->clk : 0;
    if (mi != nullptr && mi->int_status != nullptr) {
        interrupt_monitor_trap_on(mi->int_status);
    }
}

// Reads through mon_get_mem_val, so the current bank and the sidefx setting apply. The PC counts
// as 0 when the CPU type has no register_get.
uint8_t opcode_at_caller_pc(void)
{
    const int space = monitor_caller_space;
    const unsigned int pc = mon_state.current_cpu.register_get != nullptr
                                ? mon_state.current_cpu.register_get(space, e_PC)
                                : 0;
    return mon_get_mem_val(space, static_cast<uint16_t>(pc));
}

unsigned int pc_of(int space)
{
    return mon_state.current_cpu.register_get != nullptr ? mon_state.current_cpu.register_get(space, e_PC) : 0;
}

// ---- The registered monitor windows and machine services ----

console_t *no_console(void) { return nullptr; }
void no_interface(monitor_interface_t **, int) {}
void nothing(void) {}
int drop_text(const char *) { return 0; }
// Reporting MON_INPUT_GONE, rather than just no line, makes the loop in monitor_enter leave the
// monitor. With input_ended at 0 it would ask again without end.
char *no_input(const char *, int *input_ended)
{
    *input_ended = MON_INPUT_GONE;
    return nullptr;
}

const monitor_ui_hooks_t no_ui = {
    .open = no_console,
    .set_interface = no_interface,
    .notify_change = nothing,
    .suspend = nothing,
    .resume = no_console,
    .close = nothing,
    .out = drop_text,
    .in = no_input,
};
monitor_ui_hooks_t ui_record = no_ui;
// Unlike the slots of ui_record, these may be null, so callers have to test a slot before using
// it.
monitor_machine_hooks_t machine_record;

void monitor_trap(uint16_t address, void *data)
{
    (void)address;
    (void)data;
    monitor_enter();
}

}  // namespace

void monitor_set_ui_hooks(const monitor_ui_hooks_t *ui)
{
    if (ui == nullptr) {
        ui_record = no_ui;
        return;
    }
    // Every slot stays callable.
    ui_record = monitor_ui_hooks_t{
        .open = ui->open != nullptr ? ui->open : no_ui.open,
        .set_interface = ui->set_interface != nullptr ? ui->set_interface : no_ui.set_interface,
        .notify_change = ui->notify_change != nullptr ? ui->notify_change : no_ui.notify_change,
        .suspend = ui->suspend != nullptr ? ui->suspend : no_ui.suspend,
        .resume = ui->resume != nullptr ? ui->resume : no_ui.resume,
        .close = ui->close != nullptr ? ui->close : no_ui.close,
        .out = ui->out != nullptr ? ui->out : no_ui.out,
        .in = ui->in != nullptr ? ui->in : no_ui.in,
    };
}

// Refers to the one stored record, so a reference that is held, as in monitor_enter, also sees
// hooks registered later.
const monitor_ui_hooks_t &mon_ui(void) { return ui_record; }

void monitor_set_machine_hooks(const monitor_machine_hooks_t *machine)
{
    machine_record = machine != nullptr ? *machine : monitor_machine_hooks_t{};
}

const monitor_machine_hooks_t &mon_machine(void) { return machine_record; }

// ---- Spaces ---------------------------------------------------------------------------------

const char *mon_memspace_prefix(int space)
{
    return space >= 0 && space < MONITOR_NUM_SPACES ? prefixes[space] : "?";
}

const char *mon_memspace_name(int space)
{
    return space >= 0 && space < MONITOR_NUM_SPACES ? names[space] : "<<Invalid>>";
}

int monitor_memspace_of_drive(int drive)
{
    return drive >= 0 && drive <= 3 ? e_disk8_space + drive : -1;
}

int monitor_drive_of_memspace(int space)
{
    return space >= e_disk8_space && space <= e_disk11_space ? space - e_disk8_space : -1;
}

monitor_interface_t *mon_interface(int space)
{
    return valid_space(space) ? mon_state.interfaces[space] : nullptr;
}

// Takes a unit number, not a drive index: unit 9 looks at space 3. On failure the message is
// already printed here, so the caller just has to stop.
bool mon_drive_memspace_available(int unit)
{
    if (unit >= 8 && unit <= 11 && mon_state.interfaces[e_disk8_space + unit - 8] != nullptr) {
        return true;
    }
    mon_out("True drive emulation not supported for this machine.\n");
    return false;
}

// ---- Addresses and ranges -------------------------------------------------------------------

void mon_addr_resolve_default(mon_addr_t *a)
{
    if (mon_addr_space(*a) == e_default_space) {
        *a = mon_addr_new(mon_state.default_space, mon_addr_location(*a));
    }
}

// The location wraps within 16 bits and the space is kept; the result tells whether it wrapped.
// $ffff plus 2 gives $0001 and true, $0000 minus 1 gives $ffff and true.
bool mon_addr_add(mon_addr_t *a, int offset)
{
    const long sum = static_cast<long>(mon_addr_location(*a)) + offset;
    *a = mon_addr_new(mon_addr_space(*a), static_cast<unsigned int>(sum & 0xffff));
    return sum < 0 || sum > 0xffff;
}

bool mon_addr_is_valid(mon_addr_t a) { return mon_addr_space(a) != e_invalid_space; }

// Compares locations only, so the caller must have matched the space. Without an end the range is
// the single start location. An end below the start wraps: $fff0 to $000f contains $fff8 and $0005
// but not $8000.
bool mon_addr_in_range(mon_addr_t start, mon_addr_t end, uint16_t location)
{
    const uint16_t s = mon_addr_location(start);
    if (!mon_addr_is_valid(end)) {
        return location == s;
    }
    const uint16_t e = mon_addr_location(end);
    if (e < s) {
        return location >= s || location <= e;
    }
    return location >= s && location <= e;
}

// Both ends given. Ends in two different spaces are a range too: its completion refuses it
// and says so.
bool mon_is_valid_range(mon_addr_t start, mon_addr_t end)
{
    return mon_addr_is_valid(start) && mon_addr_is_valid(end);
}

// Both ends count, so $1000 to $10ff is 256 bytes, and $fff0 to $000f is 15 - 65520 + 1 + 65536 =
// 32. The full space gives 65536, which would not fit in 16 bits.
long mon_range_length(mon_addr_t start, mon_addr_t end)
{
    const long s = mon_addr_location(start);
    const long e = mon_addr_location(end);
    return e >= s ? e - s + 1 : e - s + 1 + 0x10000;  // a wrapping range keeps its last byte
}

// Completes both addresses in place and returns the length. The result is -1 when a range is
// required but an end is missing, and 0 after the message about two different spaces; callers must
// check for these before using the addresses.
long mon_evaluate_address_range(mon_addr_t *start, mon_addr_t *end, bool must_be_range, int default_len)
{
    const bool range = mon_is_valid_range(*start, *end);
    if (!range && must_be_range) {
        return -1;
    }
    // A space given at one end also applies to the other: start in space 2 and end in space 0 puts
    // both in space 2. If neither end names a space, both take the default space.
    if (range) {
        const int s = mon_addr_space(*start);
        const int e = mon_addr_space(*end);
        if (s != e_default_space && e == e_default_space) {
            *end = mon_addr_new(s, mon_addr_location(*end));
        } else if (s != e_default_space && e != s) {
            mon_out("Invalid memspace!\n");
            return 0;
        } else if (s == e_default_space && e != e_default_space) {
            *start = mon_addr_new(e, mon_addr_location(*start));
        } else if (s == e_default_space) {
            mon_addr_resolve_default(start);
            mon_addr_resolve_default(end);
        }
        return mon_range_length(*start, *end);
    }
    if (mon_addr_is_valid(*start)) {
        mon_addr_resolve_default(start);
    } else {
        *start = mon_state.dot[mon_state.default_space];
    }
    // The end is placed default_len past the start, and default_len itself is returned. Start
    // $1000 with 32 gives end $1020 and the result 32, whereas mon_range_length would count 33
    // because it includes the end.
    if (!mon_addr_is_valid(*end)) {
        *end = *start;
        mon_addr_add(end, default_len);
        return default_len;
    }
    *end = mon_addr_new(mon_addr_space(*start), mon_addr_location(*end));
    // Reached when an end came without a start. The start is then the dot, and the end has been
    // moved into the dot's space: dot $2000 and end $20ff give 256.
    return mon_range_length(*start, *end);
}

// ---- Memory of a space ----------------------------------------------------------------------

uint8_t mon_get_mem_val_bank(int space, int bank, uint16_t location)
{
    // A space without an interface reads as 0, which a caller can't tell from memory that holds 0.
    monitor_interface_t *mi = mon_interface(space);
    if (mi == nullptr) {
        return 0;
    }
    // A side-effect-free peek is preferred while sidefx is 0. A space that has no peek falls
    // through to read even then.
    if (mon_state.sidefx == 0 && mi->peek != nullptr) {
        return mi->peek(bank, location, mi->context);
    }
    return mi->read != nullptr ? mi->read(bank, location, mi->context) : 0;
}

uint8_t mon_get_mem_val(int space, uint16_t location)
{
    monitor_interface_t *mi = mon_interface(space);
    return mi != nullptr ? mon_get_mem_val_bank(space, mi->current_bank, location) : 0;
}

void mon_set_mem_val(int space, uint16_t location, uint8_t value)
{
    // A write to a space without an interface or a write slot is dropped silently.
    monitor_interface_t *mi = mon_interface(space);
    if (mi != nullptr && mi->write != nullptr) {
        mi->write(mi->current_bank, location, value, mi->context);
    }
}

// ---- Life cycle -----------------------------------------------------------------------------

void monitor_init(monitor_interface_t *computer, monitor_interface_t **drives, monitor_cpu_type_t *cpu_types)
{
    // Must come before the state is reset, which overwrites the head of this list and would leak
    // the copies.
    free_cpu_types();
    mon_state = monitor_state_t{};
    mon_abort_flag = 0;
    // Static, so that the pointer passed on stays valid after this function returns.
    static const sys_monitor_hooks_t signal_hooks = {
        .abort = monitor_abort,  // what Ctrl-C does while the monitor runs
    };
    sys_set_monitor_hooks(&signal_hooks);
    mon_state.default_space = e_comp_space;
    mon_state.default_radix = e_hexadecimal;
    mon_state.open_anew = 1;
    mon_state.asm_address = MON_NO_ADDRESS;
    for (int space = 0; space < MONITOR_NUM_SPACES; space++) {
        mon_state.dot[space] = mon_addr_new(space, 0);
        monitor_mask[space] = 0;
    }
    monitor_caller_space = e_comp_space;

    // The monitor keeps its own copies of the CPU types; the first is the one in use.
    monitor_cpu_type_t **tail = &mon_state.cpu_types;
    for (const monitor_cpu_type_t *t = cpu_types; t != nullptr; t = t->next) {
        auto *copy = static_cast<monitor_cpu_type_t *>(lib_malloc(sizeof(monitor_cpu_type_t)));
        *copy = *t;
        // The struct copy brought along the caller's link; clearing it keeps the new list from
        // running into the caller's nodes. The tail pointer preserves the order.
        copy->next = nullptr;
        *tail = copy;
        tail = &copy->next;
    }
    if (mon_state.cpu_types != nullptr) {
        // A copy by value, separate from the list node, which is why monitor_shutdown has to clear
        // it in addition to freeing the list.
        mon_state.current_cpu = *mon_state.cpu_types;
    }

    mon_state.interfaces[e_comp_space] = computer;
    for (int drive = 0; drive < 4; drive++) {
        mon_state.interfaces[monitor_memspace_of_drive(drive)] = drives != nullptr ? drives[drive] : nullptr;
    }
    mon_output_reset();
    mon_clear_buffer();
    mon_labels_clear();
    mon_record_reset();
    mon_breakpoint_init();
    mon_disassembly_init();

    // Runs after the interfaces are in place and the breakpoints are initialised. The option's
    // value is not cleared, so a further monitor_init sets the breakpoint again.
    if (initial_breakpoint >= 0) {
        mon_checkpoint_add_and_print(mon_addr_new(e_comp_space, static_cast<unsigned int>(initial_breakpoint)),
                                     MON_NO_ADDRESS, false, false, false, false);
    }
}

void monitor_shutdown(void)
{
    mon_record_reset();
    mon_labels_clear();
    mon_breakpoint_shutdown();
    free_cpu_types();
    mon_state.current_cpu = monitor_cpu_type_t{};
    mon_output_reset();
}

int monitor_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

int monitor_initial_breakpoint(void)
{
    return initial_breakpoint;
}

monitor_interface_t *monitor_interface_new(void)
{
    return static_cast<monitor_interface_t *>(lib_calloc(1, sizeof(monitor_interface_t)));
}

void monitor_interface_destroy(monitor_interface_t *mon_interface)
{
    lib_free(mon_interface);
}

mon_reg_list_t *monitor_register_list_get(int mem)
{
    // The current CPU type answers for whichever space is asked about; null means it offers no
    // list.
    const monitor_cpu_type_t &cpu = mon_state.current_cpu;
    return cpu.register_list_get != nullptr ? cpu.register_list_get(mem) : nullptr;
}

// ---- Entry and the command loop -------------------------------------------------------------

void monitor_enter(void)
{
    if (mon_state.inside) {
        return;  // a command of the monitor itself reached a hook
    }
    const monitor_ui_hooks_t &ui = mon_ui();
    // open_anew is 0 after a single step, which only suspended the console, so it is resumed here.
    // Setting the flag back to 1 makes the next exit close the console unless another single step
    // clears it.
    if (mon_state.open_anew) {
        mon_state.console = ui.open();
        ui.set_interface(mon_state.interfaces, MONITOR_NUM_SPACES);
    } else {
        mon_state.console = ui.resume();
        mon_state.open_anew = 1;
    }
    sys_signal_monitor_install();
    mon_state.inside = 1;
    vsync_suspend_speed_eval();
    ui.notify_change();

    // The dot of each present space moves to that CPU's PC at every entry, replacing whatever
    // position an earlier session left.
    for (int space = e_comp_space; space < MONITOR_NUM_SPACES; space++) {
        if (mon_state.interfaces[space] != nullptr) {
            mon_state.dot[space] = mon_addr_new(space, pc_of(space));
        }
    }

    mon_out("\n** Monitor");
    monitor_interface_t *caller = mon_interface(monitor_caller_space);
    if (monitor_caller_space == e_comp_space && caller != nullptr && caller->get_line_cycle != nullptr) {
        unsigned int line = 0, cycle = 0;
        // Stays at -1 when get_line_cycle does not fill it in, and the half cycle is then not
        // printed.
        int half_cycle = -1;
        caller->get_line_cycle(&line, &cycle, &half_cycle);
        if (half_cycle == -1) {
            mon_out(" %03u %03u\n", line, cycle);
        } else {
            mon_out(" %03u %03u %i\n", line, cycle, half_cycle);
        }
    } else {
        mon_out("\n");
    }
    // Set when a step completes. It is cleared after one use, so entries for other reasons show no
    // instruction.
    if (mon_state.disassemble_on_entry) {
        if (valid_space(monitor_caller_space)) {
            mon_disassemble_instr(mon_state.dot[monitor_caller_space]);
        }
        mon_state.disassemble_on_entry = 0;
    }

    // An exit_counter of 1 leaves the monitor and 2 or more ends the program. It is tested between
    // lines, so the command that sets it still finishes, along with any pending playback.
    while (mon_state.exit_counter == 0) {
        char prompt[64];
        if (mon_state.asm_mode) {
            std::snprintf(prompt, sizeof prompt, ".%04x  ", mon_addr_location(mon_state.asm_address));
        } else {
            const int space = mon_state.default_space;
            std::snprintf(prompt, sizeof prompt, "(%s:$%04x) ", mon_memspace_prefix(space),
                          mon_addr_location(mon_state.dot[space]));
        }
        std::string line;
        int input_ended = 0;
        const bool typed = mon_get_input_line(prompt, &line, &input_ended);
        // Clears an abort that arrived during the wait for input, which would otherwise hit the
        // command about to run.
        mon_abort_flag = 0;
        if (!typed) {
            // No line: the console went away while it was awaited. Nothing runs; without a
            // console the monitor is left, and at the end of the input the program ends.
            if (input_ended == MON_INPUT_ENDED) {
                log_message(LOG_DEFAULT, "Monitor: end of input, quitting.");
                mon_state.exit_counter = 2;
            } else if (input_ended == MON_INPUT_GONE) {
                mon_state.exit_counter = 1;
            }
            continue;
        }
        // An empty line repeats the last command, or just prompts again if there is none. In
        // assembly mode it is passed on, because it is input there.
        if (line.empty() && !mon_state.asm_mode) {
            if (!mon_state.have_last_command) {
                continue;
            }
            line = mon_state.last_command;
        }
        // Comes after the substitution, so a repeated command is recorded with its full text
        // instead of as an empty line.
        mon_record_line(line.c_str());
        mon_parse_and_execute_line(line.c_str());
        mon_playback_run_pending();
        // An empty line taken in assembly mode is stored too and replaces the earlier command.
        mon_state.last_command = line;
        mon_state.have_last_command = true;
        ui.notify_change();
    }

    mon_state.inside = 0;
    vsync_suspend_speed_eval();
    // The buffered text is written out first, as nothing after host_exit would do it. Should
    // host_exit return, exit_counter is left at 1 (from 2), and a later monitor_enter would skip
    // its loop.
    if (mon_state.exit_counter >= 2) {
        mon_state.exit_counter--;
        mon_flush_output();
        host_exit(0);
        return;
    }
    mon_state.exit_counter = 0;
    sys_signal_monitor_restore();
    // Overrides a single step's wish to keep the console when there is none or it can't stay open.
    if (mon_state.console == nullptr || !mon_state.console->can_stay_open) {
        mon_state.open_anew = 1;
    }
    if (mon_state.open_anew) {
        ui.close();
        // With no console, mon_out_text collects text in its buffer until the next entry opens
        // one.
        mon_state.console = nullptr;
    } else {
        ui.suspend();
    }
}

// Does not enter the monitor itself: it queues a trap on the computer's interrupt status, and
// monitor_trap makes the entry. Without that status the request has no effect.
void monitor_request_entry(void)
{
    monitor_interface_t *computer = mon_interface(e_comp_space);
    if (computer != nullptr && computer->int_status != nullptr) {
        interrupt_trigger_trap(computer->int_status, monitor_trap, nullptr);
    }
}

// Only raises the flag. A long-running command stops if it polls the flag itself.
void monitor_abort(void)
{
    mon_abort_flag = 1;
}

// Reading clears the mark, so one change is reported to one caller; a second call returns 0.
int monitor_registers_changed(int mem)
{
    if (!valid_space(mem)) {
        return 0;
    }
    const int changed = mon_state.registers_changed[mem];
    mon_state.registers_changed[mem] = 0;
    return changed;
}

// ---- Stepping -------------------------------------------------------------------------------

void mon_instructions_step(int count)
{
    if (count >= 0) {
        mon_out("Stepping through the next %d instruction(s).\n", count);
    }
    // A negative count means none was given: one step, without the message. A count of 0 is armed
    // as well, and monitor_check_icount then disarms it without stopping.
    const unsigned int n = count >= 0 ? static_cast<unsigned int>(count) : 1u;
    arm_stepping(n, 0, 0);
    if (n == 1) {
        mon_state.open_anew = 0;
    }
}

void mon_instructions_next(int count)
{
    if (count >= 0) {
        mon_out("Nexting through the next %d instruction(s).\n", count);
    }
    const unsigned int n = count >= 0 ? static_cast<unsigned int>(count) : 1u;
    // 0x20 is the 6502's JSR. Starting at depth 1 keeps the whole subroutine from being counted:
    // its RTS brings depth back to 0, and the instruction after the JSR uses up one step.
    arm_stepping(n, 1, opcode_at_caller_pc() == 0x20 ? 1 : 0);
    if (n == 1) {
        mon_state.open_anew = 0;
    }
}

void mon_instruction_return(void)
{
    const uint8_t op = opcode_at_caller_pc();
    // The depth is the number of returns still to pass. On an RTS (0x60) it is 0, so the next
    // instruction stops. On a JSR it is 2, for the called routine and the current one; elsewhere
    // it is 1.
    arm_stepping(1, 1, op == 0x60 ? 0 : (op == 0x20 ? 2 : 1));
}

void monitor_check_icount(uint16_t address)
{
    (void)address;  // the PC is read again from the caller's registers
    if (mon_state.step_count == 0) {
        // Nothing to count ("step 0"): the stepping is over without a stop, and the CPU
        // need not call the hooks for it any longer.
        const int space = monitor_caller_space;
        if (valid_space(space) && (monitor_mask[space] & MI_STEP)) {
            monitor_mask[space] &= ~static_cast<uint32_t>(MI_STEP);
            monitor_interface_t *mi = mon_interface(space);
            // Breakpoints or watchpoints of this space may still need the hooks, so the trap goes
            // off only when no bit remains.
            if (monitor_mask[space] == 0 && mi != nullptr && mi->int_status != nullptr) {
                interrupt_monitor_trap_off(mi->int_status);
            }
        }
        return;
    }
    if (mon_state.step_armed) {
        // The first call after arming may come from the hooks of the instruction boundary
        // where the monitor was entered: that instruction has not run yet.
        mon_state.step_armed = false;
        monitor_interface_t *mi = mon_interface(monitor_caller_space);
        if (mi != nullptr && mi->clk != nullptr && *mi->clk == mon_state.step_armed_clk) {
            return;
        }
    }
    // Each call marks the end of the previous instruction, so the count drops before the coming
    // opcode is examined. Inside a subroutine or interrupt handler, where depth is above 0, "next"
    // counts nothing.
    if (mon_state.depth == 0) {
        mon_state.step_count--;
    }
    if (mon_state.next_mode) {
        const uint8_t op = opcode_at_caller_pc();
        if (op == 0x20) {
            mon_state.depth++;
        } else if (op == 0x60 || op == 0x40) {
            mon_state.depth--;
        }
        // The coming RTS or RTI would leave the level where "next" began. Stepping ends before it
        // runs, even with steps left: "next 5" that meets an RTS after two instructions stops
        // there.
        if (mon_state.depth < 0) {
            mon_state.depth = 0;
            mon_state.step_count = 0;
        }
    }
    if (mon_state.step_count != 0) {
        return;
    }
    const int space = monitor_caller_space;
    if (valid_space(space) && (monitor_mask[space] & MI_STEP)) {
        // The bit and the trap are cleared before monitor_enter, because a step command given
        // inside arms them again; clearing them afterwards would cancel that new step.
        monitor_mask[space] &= ~static_cast<uint32_t>(MI_STEP);
        mon_state.disassemble_on_entry = 1;
        monitor_interface_t *mi = mon_interface(space);
        if (monitor_mask[space] == 0 && mi != nullptr && mi->int_status != nullptr) {
            interrupt_monitor_trap_off(mi->int_status);
        }
    }
    monitor_enter();
}

void monitor_check_icount_interrupt(void)
{
    // The handler counts as one more level for "next", and its RTI (0x40) takes the level off
    // again in monitor_check_icount. Plain "step" leaves depth alone and so stops inside handlers.
    if (mon_state.step_count != 0 && mon_state.next_mode) {
        mon_state.depth++;
    }
}
