// The monitor's CPU hooks. Without the command language they keep the contract the CPU
// loops rely on: no breakpoint stops, stepping does nothing while the count is 0, the
// recorded watch addresses are discarded, and entering the monitor returns at once.
#include "monitor/monitor.h"

#include <cstdlib>

#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/translate_ids.h"

uint32_t monitor_mask[MONITOR_NUM_SPACES];
int monitor_caller_space = e_comp_space;
struct checkpoint_list_s *monitor_breakpoints[MONITOR_NUM_SPACES];
int monitor_watchpoint_flags[MONITOR_NUM_SPACES][2];

namespace {

enum { WATCH_MAX_ADDRESSES = 9 };

struct watch_record_t {
    uint16_t load[WATCH_MAX_ADDRESSES];
    uint16_t store[WATCH_MAX_ADDRESSES];
    unsigned int loads;
    unsigned int stores;
};

struct monitor_state_t {
    monitor_interface_t *interfaces[MONITOR_NUM_SPACES];
    int registers_changed[MONITOR_NUM_SPACES];
    watch_record_t watch[MONITOR_NUM_SPACES];
    unsigned int step_count;  // instructions left to step
    int inside;               // set while the monitor runs
    monitor_cpu_type_t *cpu_types;  // first: the current CPU type
};

monitor_state_t mon;

// From "-initbreak"; kept apart from the state that monitor_init resets, because the
// command line is parsed before the monitor is set up. -1: none.
int initial_breakpoint = -1;

int set_initial_breakpoint(const char *value, void *)
{
    if (value == nullptr) {
        return 0;
    }
    char *end = nullptr;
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

void free_cpu_types(void)
{
    while (mon.cpu_types != nullptr) {
        monitor_cpu_type_t *next = mon.cpu_types->next;
        lib_free(mon.cpu_types);
        mon.cpu_types = next;
    }
}

bool valid_space(int mem)
{
    return mem >= e_comp_space && mem < e_invalid_space;
}

}  // namespace

int monitor_check_breakpoints(int mem, uint16_t address, struct checkpoint_list_s *list)
{
    (void)mem;
    (void)address;
    (void)list;
    return 0;  // no checkpoints exist
}

void monitor_check_icount_interrupt(void)
{
}

void monitor_check_icount(uint16_t address)
{
    (void)address;
    if (mon.step_count == 0) {
        return;
    }
    if (--mon.step_count == 0) {
        monitor_mask[monitor_caller_space] &= ~static_cast<uint32_t>(MI_STEP);
        monitor_enter();
    }
}

void monitor_check_watchpoints(uint16_t address)
{
    (void)address;
    for (auto &w : mon.watch) {
        w.loads = 0;
        w.stores = 0;
    }
}

void monitor_enter(void)
{
}

int monitor_registers_changed(int mem)
{
    if (!valid_space(mem)) {
        return 0;
    }
    int changed = mon.registers_changed[mem];
    mon.registers_changed[mem] = 0;
    return changed;
}

void monitor_watch_push_load_addr(uint16_t address, int mem)
{
    if (mon.inside || !valid_space(mem)) {
        return;
    }
    watch_record_t &w = mon.watch[mem];
    if (w.loads < WATCH_MAX_ADDRESSES) {
        w.load[w.loads++] = address;
    }
}

void monitor_watch_push_store_addr(uint16_t address, int mem)
{
    if (mon.inside || !valid_space(mem)) {
        return;
    }
    watch_record_t &w = mon.watch[mem];
    if (w.stores < WATCH_MAX_ADDRESSES) {
        w.store[w.stores++] = address;
    }
}

void mon_ioreg_add_list(mon_ioreg_list_t **list, const char *name, uint16_t start, uint16_t end)
{
    size_t n = 0;
    mon_ioreg_list_t *base = *list;
    if (base != nullptr) {
        while (base[n].has_next) {
            n++;
        }
        n++;
    }
    auto *grown = static_cast<mon_ioreg_list_t *>(lib_realloc(base, (n + 1) * sizeof(mon_ioreg_list_t)));
    if (n > 0) {
        grown[n - 1].has_next = 1;
    }
    grown[n] = mon_ioreg_list_t{name, start, end, 0};
    *list = grown;
}

void monitor_cpu6502_init(monitor_cpu_type_t *cpu_type)
{
    if (cpu_type == nullptr) {
        return;
    }
    *cpu_type = monitor_cpu_type_t{};
    cpu_type->cpu_type = CPU_6502;
}

void monitor_init(monitor_interface_t *computer, monitor_interface_t **drives, monitor_cpu_type_t *cpu_types)
{
    free_cpu_types();
    mon = monitor_state_t{};
    // The monitor keeps its own copy of the list.
    monitor_cpu_type_t **tail = &mon.cpu_types;
    for (const monitor_cpu_type_t *t = cpu_types; t != nullptr; t = t->next) {
        auto *copy = static_cast<monitor_cpu_type_t *>(lib_malloc(sizeof(monitor_cpu_type_t)));
        *copy = *t;
        copy->next = nullptr;
        *tail = copy;
        tail = &copy->next;
    }
    mon.interfaces[e_comp_space] = computer;
    for (int i = 0; i < 4; i++) {
        mon.interfaces[e_disk8_space + i] = drives != nullptr ? drives[i] : nullptr;
    }
    monitor_caller_space = e_comp_space;
}

void monitor_shutdown(void)
{
    free_cpu_types();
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
