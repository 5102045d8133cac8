// Checkpoints: numbered breakpoints, tracepoints and "until" points in a list per memory
// space ordered by address, tested by the CPU loops at every instruction while the space's
// mask has the break bit, each one guarded by an optional condition over registers and
// constants. Known gap: watchpoints, enabling and disabling, ignore counts and checkpoint
// commands are not built yet; their commands say so, and recorded accesses are discarded.
#include "monitor/mon_breakpoint.h"

#include "framework/interrupt.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "monitor/mon_core.h"
#include "monitor/mon_cpu6502.h"
#include "monitor/mon_parse.h"

checkpoint_list_t *monitor_breakpoints[MONITOR_NUM_SPACES];
int monitor_watchpoint_flags[MONITOR_NUM_SPACES][2];

namespace {

int last_number;  // the last number given; the next one is last_number + 1

bool valid_space(int mem) { return mem >= e_comp_space && mem < e_invalid_space; }

void free_checkpoint(mon_checkpoint_t *cp)
{
    mon_delete_conditional(cp->condition);
    lib_free(cp->command);
    lib_free(cp);
}

void insert_sorted(checkpoint_list_t **head, mon_checkpoint_t *cp)
{
    auto *node = static_cast<checkpoint_list_t *>(lib_malloc(sizeof(checkpoint_list_t)));
    node->checkpt = cp;
    checkpoint_list_t **at = head;
    while (*at != nullptr && mon_addr_location((*at)->checkpt->start_addr) <= mon_addr_location(cp->end_addr)) {
        at = &(*at)->next;
    }
    node->next = *at;
    *at = node;
}

bool unlink(checkpoint_list_t **head, const mon_checkpoint_t *cp)
{
    for (checkpoint_list_t **at = head; *at != nullptr; at = &(*at)->next) {
        if ((*at)->checkpt == cp) {
            checkpoint_list_t *node = *at;
            *at = node->next;
            lib_free(node);
            return true;
        }
    }
    log_error(LOG_ERR, "Invalid checkpoint entry!");
    return false;
}

void print_checkpoint(const mon_checkpoint_t *cp)
{
    const char *kind = cp->trace ? "TRACE: "
                       : (cp->watch_load || cp->watch_store) ? "WATCH: "
                       : cp->temporary ? "UNTIL: "
                                       : "BREAK: ";
    mon_out("%s%d %s:$%04x", kind, cp->checknum, mon_memspace_prefix(mon_addr_space(cp->start_addr)),
            mon_addr_location(cp->start_addr));
    if (mon_addr_is_valid(cp->end_addr) && cp->end_addr != cp->start_addr) {
        mon_out("-$%04x", mon_addr_location(cp->end_addr));
    }
    if (cp->watch_load) {
        mon_out(" load");
    }
    if (cp->watch_store) {
        mon_out(" store");
    }
    mon_out("   %s\n", cp->enabled == 1 ? "enabled" : "disabled");
    if (cp->condition != nullptr) {
        mon_out("\tCondition: ");
        mon_print_conditional(cp->condition);
        mon_out("\n");
    }
    if (cp->command != nullptr) {
        mon_out("\tCommand: %s\n", cp->command);
    }
}

void trap_off_when_idle(int space)
{
    monitor_interface_t *mi = mon_interface(space);
    if (monitor_mask[space] == 0 && mi != nullptr && mi->int_status != nullptr) {
        interrupt_monitor_trap_off(mi->int_status);
    }
}

const char *operator_text(int op)
{
    static const char *const texts[] = {"", "==", "!=", ">", "<", ">=", "<=", "&&", "||"};
    return op >= e_EQU && op <= e_OR ? texts[op] : "";
}

}  // namespace

void mon_breakpoint_init(void)
{
    mon_breakpoint_shutdown();
    last_number = 0;
}

void mon_breakpoint_shutdown(void)
{
    for (int space = 0; space < MONITOR_NUM_SPACES; space++) {
        while (monitor_breakpoints[space] != nullptr) {
            checkpoint_list_t *node = monitor_breakpoints[space];
            monitor_breakpoints[space] = node->next;
            free_checkpoint(node->checkpt);
            lib_free(node);
        }
        monitor_mask[space] &= ~static_cast<uint32_t>(MI_BREAK);
    }
}

int mon_checkpoint_add(mon_addr_t start, mon_addr_t end, bool trace, bool load, bool store, bool temporary,
                       bool print)
{
    if (load || store) {
        mon_command_not_available("watch");
        return 0;
    }
    mon_evaluate_address_range(&start, &end, false, 0);
    const int space = mon_addr_space(start);
    if (!valid_space(space) || mon_addr_space(end) != space) {
        return 0;  // ends in two spaces: said so already
    }
    auto *cp = static_cast<mon_checkpoint_t *>(lib_calloc(1, sizeof(mon_checkpoint_t)));
    cp->checknum = ++last_number;
    cp->start_addr = start;
    cp->end_addr = end;
    cp->enabled = 1;
    cp->trace = trace;
    cp->temporary = temporary;

    if (monitor_breakpoints[space] == nullptr) {
        monitor_mask[space] |= MI_BREAK;
        monitor_interface_t *mi = mon_interface(space);
        if (mi != nullptr && mi->int_status != nullptr) {
            interrupt_monitor_trap_on(mi->int_status);
        }
    }
    insert_sorted(&monitor_breakpoints[space], cp);
    if (temporary) {
        mon_state.exit_counter = 1;
    }
    if (print) {
        print_checkpoint(cp);
    }
    return cp->checknum;
}

int mon_checkpoint_add_and_print(mon_addr_t start, mon_addr_t end, bool trace, bool load, bool store,
                                 bool temporary)
{
    return mon_checkpoint_add(start, end, trace, load, store, temporary, true);
}

mon_checkpoint_t *mon_checkpoint_find(int number)
{
    for (int space = e_comp_space; space < MONITOR_NUM_SPACES; space++) {
        for (checkpoint_list_t *node = monitor_breakpoints[space]; node != nullptr; node = node->next) {
            if (node->checkpt->checknum == number) {
                return node->checkpt;
            }
        }
    }
    return nullptr;
}

void mon_checkpoint_print_all(void)
{
    bool any = false;
    for (int number = 1; number <= last_number; number++) {
        const mon_checkpoint_t *cp = mon_checkpoint_find(number);
        if (cp != nullptr) {
            print_checkpoint(cp);
            any = true;
        }
    }
    if (!any) {
        mon_out("No breakpoints are set\n");
    }
}

void mon_checkpoint_delete(int number)
{
    if (number == -1) {
        mon_out("Deleting all breakpoints\n");
        for (int n = 1; n <= last_number; n++) {
            if (mon_checkpoint_find(n) != nullptr) {
                mon_checkpoint_delete(n);
            }
        }
        return;
    }
    mon_checkpoint_t *cp = mon_checkpoint_find(number);
    if (cp == nullptr) {
        mon_out("#%d not a valid breakpoint\n", number);
        return;
    }
    const int space = mon_addr_space(cp->start_addr);
    if (!unlink(&monitor_breakpoints[space], cp)) {
        return;
    }
    if (monitor_breakpoints[space] == nullptr) {
        monitor_mask[space] &= ~static_cast<uint32_t>(MI_BREAK);
        trap_off_when_idle(space);
    }
    free_checkpoint(cp);
}

void mon_checkpoint_switch(int state, int number)
{
    (void)state;
    (void)number;
    mon_command_not_available(state ? "enable" : "disable");
}

void mon_checkpoint_set_ignore_count(int number, int count)
{
    (void)number;
    (void)count;
    mon_command_not_available("ignore");
}

void mon_checkpoint_set_condition(int number, mon_cond_node_t *condition)
{
    mon_checkpoint_t *cp = mon_checkpoint_find(number);
    if (cp == nullptr) {
        mon_out("#%d not a valid breakpoint\n", number);
        mon_delete_conditional(condition);
        return;
    }
    mon_delete_conditional(cp->condition);
    cp->condition = condition;
    mon_out("Setting breakpoint %d condition to: ", number);
    mon_print_conditional(condition);
    mon_out("\n");
}

void mon_checkpoint_set_command(int number, char *command)
{
    (void)number;
    lib_free(command);
    mon_command_not_available("command");
}

int monitor_check_breakpoints(int mem, uint16_t address, checkpoint_list_t *list)
{
    checkpoint_list_t *node = list;
    while (node != nullptr && !mon_addr_in_range(node->checkpt->start_addr, node->checkpt->end_addr, address)) {
        node = node->next;
    }
    int result = 0;
    while (node != nullptr && mon_addr_in_range(node->checkpt->start_addr, node->checkpt->end_addr, address)) {
        mon_checkpoint_t *cp = node->checkpt;
        node = node->next;  // the checkpoint may go below
        if (cp->enabled != 1 || (cp->condition != nullptr && mon_evaluate_conditional(cp->condition) == 0)) {
            continue;
        }
        if (cp->ignore_count > 0) {
            cp->ignore_count--;
            continue;
        }
        cp->hit_count++;
        result = cp->trace ? 0 : 1;
        const char *kind = cp->trace ? "Trace" : cp->watch_load ? "Watch-load" : cp->watch_store ? "Watch-store" : "Break";
        mon_out("#%d (%s) ", cp->checknum, kind);
        const unsigned int pc =
            mon_state.current_cpu.register_get != nullptr ? mon_state.current_cpu.register_get(mem, e_PC) : address;
        mon_disassemble_instr(mon_addr_new(mem, pc));
        if (cp->command != nullptr) {
            mon_out("Executing: %s\n", cp->command);
            mon_parse_and_execute_line(cp->command);
        }
        if (cp->temporary) {
            mon_checkpoint_delete(cp->checknum);
        }
    }
    return result;
}

// Watchpoints are not built yet: no space ever has one, so recorded accesses are dropped.
void monitor_watch_push_load_addr(uint16_t address, int mem)
{
    (void)address;
    (void)mem;
}

void monitor_watch_push_store_addr(uint16_t address, int mem)
{
    (void)address;
    (void)mem;
}

void monitor_check_watchpoints(uint16_t address)
{
    (void)address;
}

// ---- Conditions -----------------------------------------------------------------------------

void mon_print_conditional(const mon_cond_node_t *cnode)
{
    if (cnode == nullptr) {
        return;
    }
    if (cnode->is_parenthized) {
        mon_out("( ");
    }
    if (cnode->operation != e_INV) {
        if (cnode->child1 == nullptr || cnode->child2 == nullptr) {
            log_error(LOG_ERR, "No conditional!");
        } else {
            mon_print_conditional(cnode->child1);
            mon_out(" %s ", operator_text(cnode->operation));
            mon_print_conditional(cnode->child2);
        }
    } else if (cnode->is_reg) {
        const char *name = mon_6502dtv_register_name(cnode->reg & 0xffff);
        mon_out(".%s", name != nullptr ? name : "?");
    } else {
        mon_out("%d", cnode->value);
    }
    if (cnode->is_parenthized) {
        mon_out(" )");
    }
}

int mon_evaluate_conditional(mon_cond_node_t *cnode)
{
    if (cnode == nullptr) {
        return 0;
    }
    if (cnode->operation == e_INV) {
        if (cnode->is_reg) {
            const monitor_cpu_type_t &cpu = mon_state.current_cpu;
            cnode->value = cpu.register_get != nullptr
                               ? static_cast<int>(cpu.register_get(cnode->reg >> 16, cnode->reg & 0xffff))
                               : 0;
        }
        return cnode->value;
    }
    if (cnode->child1 == nullptr || cnode->child2 == nullptr) {
        log_error(LOG_ERR, "No conditional!");
        return 0;
    }
    const int a = mon_evaluate_conditional(cnode->child1);
    const int b = mon_evaluate_conditional(cnode->child2);
    int value = 0;
    switch (cnode->operation) {
    case e_EQU:
        value = a == b;
        break;
    case e_NEQ:
        value = a != b;
        break;
    case e_GT:
        value = a > b;
        break;
    case e_LT:
        value = a < b;
        break;
    case e_GTE:
        value = a >= b;
        break;
    case e_LTE:
        value = a <= b;
        break;
    case e_AND:
        value = a != 0 && b != 0;
        break;
    case e_OR:
        value = a != 0 || b != 0;
        break;
    default:
        log_error(LOG_ERR, "Unexpected conditional operator: %d\n", cnode->operation);
        value = 0;
        break;
    }
    cnode->value = value;
    return value;
}

void mon_delete_conditional(mon_cond_node_t *cnode)
{
    if (cnode == nullptr) {
        return;
    }
    mon_delete_conditional(cnode->child1);
    mon_delete_conditional(cnode->child2);
    lib_free(cnode);
}
