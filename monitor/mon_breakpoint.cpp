// Checkpoints: numbered breakpoints, tracepoints and "until" points in one list per memory
// space, and load and store watchpoints in two more, each list ordered by address. The CPU
// loops test the breakpoint list before every instruction while the space's mask has the
// break bit; the memory handlers that toggle_watchpoints installs record the accesses of an
// instruction, which are tested before the next one. Every checkpoint containing the address
// is tested, also where ranges overlap out of order.
#include "monitor/mon_breakpoint.h"

#include <string>
#include <vector>

#include "framework/interrupt.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "monitor/mon_core.h"
#include "monitor/mon_cpu6502.h"
#include "monitor/mon_parse.h"

// Indexed by memory space. A null head means the space has no breakpoints, and MI_BREAK in
// monitor_mask is set and cleared as the list starts and stops being empty.
checkpoint_list_t *monitor_breakpoints[MONITOR_NUM_SPACES];
// The second index is 0 for loads and 1 for stores; an entry is 1 while the matching watch list of
// that space has nodes.
int monitor_watchpoint_flags[MONITOR_NUM_SPACES][2];

namespace {

enum { MAX_RECORDED = 9 };  // accesses of one instruction tested per space and kind

// A checkpoint that watches both loads and stores is one object with two nodes, one in each list,
// so it has a single number, hit count and ignore count.
checkpoint_list_t *watch_loads[MONITOR_NUM_SPACES];
checkpoint_list_t *watch_stores[MONITOR_NUM_SPACES];

// Entries 0 to count - 1 are valid. Setting count to 0 is enough to empty the record, and the
// addresses left behind are overwritten later.
struct recorded_t {
    uint16_t address[MAX_RECORDED];
    unsigned int count;
};
recorded_t recorded_loads[MONITOR_NUM_SPACES];
recorded_t recorded_stores[MONITOR_NUM_SPACES];
// True once an access has been recorded in any space, so monitor_check_watchpoints can skip its
// loop over the spaces after an instruction that touched nothing watched.
bool some_load_recorded;
bool some_store_recorded;

int last_number;  // the last number given; the next one is last_number + 1
// Set while a hook prints a hit or runs its command: the monitor's own reads are no
// accesses of the program.
int hook_busy;

// Tested before a space that came from an address or a caller is used as an index into the
// per-space arrays.
bool valid_space(int mem) { return mem >= e_comp_space && mem < e_invalid_space; }

// Decides which lists a checkpoint belongs to: with neither flag set it is in monitor_breakpoints,
// so the flags must not change while it is linked.
bool is_watchpoint(const mon_checkpoint_t *cp) { return cp->watch_load || cp->watch_store; }

// The checkpoint owns its condition tree and its command string. It must be out of every list
// first, as the nodes hold plain pointers to it.
void free_checkpoint(mon_checkpoint_t *cp)
{
    mon_delete_conditional(cp->condition);
    lib_free(cp->command);
    lib_free(cp);
}

// Before the first node that starts after the new checkpoint ends; equal starts keep the
// order in which they were added.
void insert_sorted(checkpoint_list_t **head, mon_checkpoint_t *cp)
{
    auto *node = static_cast<checkpoint_list_t *>(lib_malloc(sizeof(checkpoint_list_t)));
    node->checkpt = cp;
    checkpoint_list_t **at = head;
    // The new start is not compared, so a wide range can land behind a higher start: with $1800 in
    // the list, adding $1000-$2000 goes after it, because $1800 <= $2000. A search therefore
    // cannot stop at the first start beyond its address.
    while (*at != nullptr && mon_addr_location((*at)->checkpt->start_addr) <= mon_addr_location(cp->end_addr)) {
        at = &(*at)->next;
    }
    node->next = *at;
    *at = node;
}

// Frees the list node but leaves the checkpoint itself alone, since a load and store watchpoint
// still has a node in the other list. The caller frees the checkpoint once no list holds it.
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

// Frees the nodes and the checkpoints that keep() does not leave to another list.
void free_list(checkpoint_list_t **head, bool (*kept_elsewhere)(const mon_checkpoint_t *))
{
    // The head moves on before the node is freed, so the list is empty and the head null at the
    // end, and a second call does nothing.
    while (*head != nullptr) {
        checkpoint_list_t *node = *head;
        *head = node->next;
        if (kept_elsewhere == nullptr || !kept_elsewhere(node->checkpt)) {
            free_checkpoint(node->checkpt);
        }
        lib_free(node);
    }
}

// A watchpoint on loads and stores sits in both watch lists; the load list frees it.
bool also_in_load_list(const mon_checkpoint_t *cp) { return cp->watch_load; }

// Compares numbers and not addresses, so the order of the list does not matter here.
mon_checkpoint_t *find_in(checkpoint_list_t *list, int number)
{
    for (checkpoint_list_t *node = list; node != nullptr; node = node->next) {
        if (node->checkpt->checknum == number) {
            return node->checkpt;
        }
    }
    return nullptr;
}

// Compares the 16-bit location and not the space, so the caller has to pick the list of the right
// space first.
bool contains(const mon_checkpoint_t *cp, uint16_t location)
{
    return mon_addr_in_range(cp->start_addr, cp->end_addr, location);
}

void print_checkpoint(const mon_checkpoint_t *cp)
{
    // The first match wins: a tracepoint on stores prints as TRACE, and the words load and store
    // printed further on show what it watches.
    const char *kind = cp->trace ? "TRACE: " : is_watchpoint(cp) ? "WATCH: " : cp->temporary ? "UNTIL: " : "BREAK: ";
    mon_out("%s%d %s:$%04x", kind, cp->checknum, mon_memspace_prefix(mon_addr_space(cp->start_addr)),
            mon_addr_location(cp->start_addr));
    // A checkpoint on a single address prints just its start; a range prints both ends, as in
    // $1000-$10ff.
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

void trap_on(int space)
{
    monitor_interface_t *mi = mon_interface(space);
    if (mi != nullptr && mi->int_status != nullptr) {
        interrupt_monitor_trap_on(mi->int_status);
    }
}

// The mask bit of the list that became empty must be cleared before this call. Any bit still set,
// such as MI_WATCH when the last breakpoint goes, keeps the trap on.
void trap_off_when_idle(int space)
{
    monitor_interface_t *mi = mon_interface(space);
    if (monitor_mask[space] == 0 && mi != nullptr && mi->int_status != nullptr) {
        interrupt_monitor_trap_off(mi->int_status);
    }
}

void toggle_watchpoints(int space, int on)
{
    monitor_interface_t *mi = mon_interface(space);
    if (mi != nullptr && mi->toggle_watchpoints != nullptr) {
        mi->toggle_watchpoints(on, mi->context);
    }
}

// Has to follow each change to the watch lists, because the flags are derived from whether the
// heads are null.
void update_watch_flags(int space)
{
    monitor_watchpoint_flags[space][0] = watch_loads[space] != nullptr;
    monitor_watchpoint_flags[space][1] = watch_stores[space] != nullptr;
}

// The operator's enum value is the index into the table, so the texts must stay in the order of
// the enum. Values outside e_EQU to e_OR give an empty text.
const char *operator_text(int op)
{
    static const char *const texts[] = {"", "==", "!=", ">", "<", ">=", "<=", "&&", "||"};
    return op >= e_EQU && op <= e_OR ? texts[op] : "";
}

// The first breakpoint of the address's space that contains it.
mon_checkpoint_t *breakpoint_at(mon_addr_t address)
{
    // The address was passed by value, so filling in the default space does not alter the caller's
    // copy. The space is read after this step.
    mon_addr_resolve_default(&address);
    const int space = mon_addr_space(address);
    if (!valid_space(space)) {
        return nullptr;
    }
    for (checkpoint_list_t *node = monitor_breakpoints[space]; node != nullptr; node = node->next) {
        // Disabled breakpoints match too, which lets the functions that work by address find one
        // and enable it again.
        if (contains(node->checkpt, mon_addr_location(address))) {
            return node->checkpt;
        }
    }
    return nullptr;
}

// Tests the recorded accesses of one space against a watch list, the most recent first.
bool check_recorded(int space, recorded_t *rec, checkpoint_list_t *list)
{
    // The record is emptied before the tests, so the next instruction starts from zero whatever
    // the hits do. With a count of 3, entries 2, 1 and 0 are tested.
    const unsigned int count = rec->count;
    rec->count = 0;
    bool result = false;
    for (unsigned int i = count; i-- > 0;) {
        // A hit does not end the loop: every recorded access is tested, so each one gets its own
        // messages, hit counts and commands.
        if (monitor_check_breakpoints(space, rec->address[i], list)) {
            result = true;
        }
    }
    return result;
}

}  // namespace

void mon_breakpoint_init(void)
{
    // The old checkpoints go first, and then numbering restarts, so the first checkpoint added
    // afterwards is number 1.
    mon_breakpoint_shutdown();
    last_number = 0;
}

void mon_breakpoint_shutdown(void)
{
    for (int space = 0; space < MONITOR_NUM_SPACES; space++) {
        // Both facts are noted before the lists are freed, because afterwards the heads are null
        // and would no longer tell whether the handlers or the trap had been switched on.
        const bool watching = watch_loads[space] != nullptr || watch_stores[space] != nullptr;
        const bool breaking = monitor_breakpoints[space] != nullptr;
        // The store list goes first: also_in_load_list reads the checkpoint, which must still
        // exist. Freeing the load list before it would leave store nodes pointing at freed memory.
        free_list(&watch_stores[space], also_in_load_list);
        free_list(&watch_loads[space], nullptr);
        free_list(&monitor_breakpoints[space], nullptr);
        recorded_loads[space].count = 0;
        recorded_stores[space].count = 0;
        monitor_watchpoint_flags[space][0] = 0;
        monitor_watchpoint_flags[space][1] = 0;
        // Cleared before trap_off_when_idle, which leaves the trap on while any bit of the mask is
        // set.
        monitor_mask[space] &= ~static_cast<uint32_t>(MI_BREAK | MI_WATCH);
        if (valid_space(space) && watching) {
            toggle_watchpoints(space, 0);
        }
        if (valid_space(space) && (watching || breaking)) {
            trap_off_when_idle(space);
        }
    }
    some_load_recorded = false;
    some_store_recorded = false;
}

// Returns the new number, which is at least 1, or 0 when the range is refused. With neither load
// nor store the checkpoint goes to the breakpoint list, otherwise to one or both watch lists.
int mon_checkpoint_add(mon_addr_t start, mon_addr_t end, bool trace, bool load, bool store, bool temporary,
                       bool print)
{
    mon_evaluate_address_range(&start, &end, false, 0);
    const int space = mon_addr_space(start);
    if (!valid_space(space) || mon_addr_space(end) != space) {
        return 0;  // ends in two spaces: said so already
    }
    auto *cp = static_cast<mon_checkpoint_t *>(lib_calloc(1, sizeof(mon_checkpoint_t)));
    // The number is taken after the range has been accepted, so a refused range uses none up.
    cp->checknum = ++last_number;
    cp->start_addr = start;
    cp->end_addr = end;
    cp->enabled = 1;
    cp->trace = trace;
    cp->watch_load = load;
    cp->watch_store = store;
    cp->temporary = temporary;

    if (!load && !store) {
        // The mask and the trap change just when the list goes from empty to filled;
        // mon_checkpoint_delete undoes them when the last breakpoint leaves.
        if (monitor_breakpoints[space] == nullptr) {
            monitor_mask[space] |= MI_BREAK;
            trap_on(space);
        }
        insert_sorted(&monitor_breakpoints[space], cp);
    } else {
        // Must be worked out before the insertions below, which make at least one of the heads
        // non-null.
        const bool first = watch_loads[space] == nullptr && watch_stores[space] == nullptr;
        if (load) {
            insert_sorted(&watch_loads[space], cp);
        }
        if (store) {
            insert_sorted(&watch_stores[space], cp);
        }
        update_watch_flags(space);
        if (first) {
            monitor_mask[space] |= MI_WATCH;
            toggle_watchpoints(space, 1);
            trap_on(space);
        }
    }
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

// Numbers are unique, so the first match is the right one; a load and store watchpoint is found
// through its load node. The pointer is valid until the checkpoint is deleted, so code that runs
// commands should keep the number instead.
mon_checkpoint_t *mon_checkpoint_find(int number)
{
    for (int space = e_comp_space; space < MONITOR_NUM_SPACES; space++) {
        for (checkpoint_list_t *list : {monitor_breakpoints[space], watch_loads[space], watch_stores[space]}) {
            mon_checkpoint_t *cp = find_in(list, number);
            if (cp != nullptr) {
                return cp;
            }
        }
    }
    return nullptr;
}

void mon_checkpoint_print_all(void)
{
    bool any = false;
    // Going by number lists the checkpoints in the order they were added and prints a watchpoint
    // that sits in two lists once. Numbers of deleted checkpoints are passed over.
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
        // last_number stays as it is, so deleting everything does not restart the numbering: after
        // checkpoints 1 to 3 are deleted, the next one is 4.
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
    if (is_watchpoint(cp)) {
        // Both nodes have to go before the checkpoint is freed at the end, or the remaining list
        // would keep a pointer to freed memory.
        if ((cp->watch_load && !unlink(&watch_loads[space], cp)) ||
            (cp->watch_store && !unlink(&watch_stores[space], cp))) {
            return;
        }
        update_watch_flags(space);
        // The handlers are shared by loads and stores, so they are switched off when both lists
        // are empty and not when just one is.
        if (watch_loads[space] == nullptr && watch_stores[space] == nullptr) {
            monitor_mask[space] &= ~static_cast<uint32_t>(MI_WATCH);
            toggle_watchpoints(space, 0);
            trap_off_when_idle(space);
        }
    } else {
        if (!unlink(&monitor_breakpoints[space], cp)) {
            return;
        }
        if (monitor_breakpoints[space] == nullptr) {
            monitor_mask[space] &= ~static_cast<uint32_t>(MI_BREAK);
            trap_off_when_idle(space);
        }
    }
    free_checkpoint(cp);
}

void mon_checkpoint_switch(int state, int number)
{
    mon_checkpoint_t *cp = mon_checkpoint_find(number);
    if (cp == nullptr) {
        mon_out("#%d not a valid breakpoint\n", number);
        return;
    }
    // A disabled checkpoint stays in its list and leaves the mask and the trap as they are;
    // monitor_check_breakpoints skips it.
    cp->enabled = state ? 1 : 0;
    mon_out("Set breakpoint #%d to state: %s\n", number, state ? "enabled" : "disabled");
}

void mon_checkpoint_set_ignore_count(int number, int count)
{
    mon_checkpoint_t *cp = mon_checkpoint_find(number);
    if (cp == nullptr) {
        mon_out("#%d not a valid breakpoint\n", number);
        return;
    }
    // Replaces any count still running. Crossings count when the checkpoint is enabled and its
    // condition holds: with 2, the first two such crossings are silent and the third fires.
    cp->ignore_count = count;
    mon_out("Ignoring the next %d crossings of breakpoint #%d\n", count, number);
}

// Takes over the condition tree, also when the number is unknown, so the caller must not free or
// use it afterwards. A null tree removes the condition. The tree already attached must not be
// passed in again, as the old one is freed first.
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

// Takes over the string, which lib_free must be able to release, and frees it at once when the
// number is unknown. Null removes the command.
void mon_checkpoint_set_command(int number, char *command)
{
    mon_checkpoint_t *cp = mon_checkpoint_find(number);
    if (cp == nullptr) {
        mon_out("#%d not a valid breakpoint\n", number);
        lib_free(command);
        return;
    }
    lib_free(cp->command);
    cp->command = command;
    mon_out("Setting breakpoint %d command to: %s\n", number, command != nullptr ? command : "");
}

// Every checkpoint of the list that contains the address is tested, in list order; the
// monitor is entered when one that is no tracepoint fires. The numbers are taken first, as
// a command that runs (or an "until" point that goes) may change the list.
int monitor_check_breakpoints(int mem, uint16_t address, checkpoint_list_t *list)
{
    checkpoint_list_t *node = list;
    // Most calls should end here without collecting anything: the scan stops at the first
    // checkpoint that contains the address, and without one the answer is 0.
    while (node != nullptr && !contains(node->checkpt, address)) {
        node = node->next;
    }
    if (node == nullptr) {
        return 0;
    }
    // On the stack as long as few checkpoints overlap: this runs before every instruction in
    // a range with a condition that does not hold.
    enum { FEW = 32 };
    int few[FEW];
    std::vector<int> many;
    size_t count = 0;
    for (; node != nullptr; node = node->next) {
        if (contains(node->checkpt, address)) {
            if (count < FEW) {
                few[count] = node->checkpt->checknum;
            } else {
                // Reached with many still empty at the 33rd match: the 32 numbers in the array are
                // copied over and the new one follows, so the list order is kept.
                if (many.empty()) {
                    many.assign(few, few + FEW);
                }
                many.push_back(node->checkpt->checknum);
            }
            count++;
        }
    }
    const int *numbers = many.empty() ? few : many.data();
    // Worked out before any command runs, since a command may change the head of the list. The
    // list is not null here, so an empty store list cannot match by accident.
    const bool store_list = valid_space(mem) && list == watch_stores[mem];
    int result = 0;
    for (size_t i = 0; i < count; i++) {
        const int number = numbers[i];
        mon_checkpoint_t *cp = mon_checkpoint_find(number);
        // A disabled checkpoint or a condition that gives 0 is passed over before the ignore count
        // is looked at, so it uses up none of the crossings to be ignored.
        if (cp == nullptr || cp->enabled != 1 ||
            (cp->condition != nullptr && mon_evaluate_conditional(cp->condition) == 0)) {
            continue;
        }
        if (cp->ignore_count > 0) {
            cp->ignore_count--;
            continue;
        }
        // Tracepoints count their hits too, but leave the result at 0 so that they do not enter
        // the monitor by themselves.
        cp->hit_count++;
        if (!cp->trace) {
            result = 1;
        }
        // For a watchpoint on both kinds the tested list decides: the load list gives Watch-load,
        // the store list Watch-store. An until point prints as Break.
        const char *kind = cp->trace ? "Trace"
                           : (cp->watch_load && !store_list) ? "Watch-load"
                           : cp->watch_store ? "Watch-store"
                                             : "Break";
        // A counter instead of a flag, so that a check nested inside a command would not end the
        // busy state of the outer one.
        hook_busy++;
        mon_out("#%d (%s) ", cp->checknum, kind);
        // For a watchpoint the address is that of the data, so the instruction to show is taken
        // from the program counter. The address serves when the CPU has no register reader.
        const unsigned int pc =
            mon_state.current_cpu.register_get != nullptr ? mon_state.current_cpu.register_get(mem, e_PC) : address;
        mon_disassemble_instr(mon_addr_new(mem, pc));
        if (cp->command != nullptr) {
            mon_out("Executing: %s\n", cp->command);
            const std::string command = cp->command;  // the command may delete its checkpoint
            mon_parse_and_execute_line(command.c_str());
        }
        hook_busy--;
        if (cp->temporary && mon_checkpoint_find(number) == cp) {
            mon_checkpoint_delete(number);
        }
    }
    return result;
}

// ---- Recorded accesses ----------------------------------------------------------------------

void monitor_watch_push_load_addr(uint16_t address, int mem)
{
    // Accesses made while the monitor is active or a hit is being reported are dropped, as they
    // would otherwise show up as hits of the program.
    if (mon_state.inside || hook_busy || !valid_space(mem)) {
        return;
    }
    recorded_t &rec = recorded_loads[mem];
    // After nine accesses further ones are dropped until the next check empties the record, which
    // keeps the index inside the array.
    if (rec.count < MAX_RECORDED) {
        rec.address[rec.count++] = address;
        some_load_recorded = true;
    }
}

void monitor_watch_push_store_addr(uint16_t address, int mem)
{
    if (mon_state.inside || hook_busy || !valid_space(mem)) {
        return;
    }
    recorded_t &rec = recorded_stores[mem];
    if (rec.count < MAX_RECORDED) {
        rec.address[rec.count++] = address;
        some_store_recorded = true;
    }
}

// Handles loads in every space and then stores, entering the monitor separately for each space and
// kind with a hit. An instruction that reads and writes a watched address can thus lead to two
// entries.
void monitor_check_watchpoints(uint16_t address)
{
    (void)address;  // the accesses are those recorded since the last call
    if (some_load_recorded) {
        for (int space = e_comp_space; space < MONITOR_NUM_SPACES; space++) {
            if (check_recorded(space, &recorded_loads[space], watch_loads[space])) {
                // monitor_enter takes no argument, so the space in which the hit happened has to
                // be set before the call.
                monitor_caller_space = space;
                monitor_enter();
            }
        }
        some_load_recorded = false;
    }
    if (some_store_recorded) {
        for (int space = e_comp_space; space < MONITOR_NUM_SPACES; space++) {
            if (check_recorded(space, &recorded_stores[space], watch_stores[space])) {
                monitor_caller_space = space;
                monitor_enter();
            }
        }
        some_store_recorded = false;
    }
}

// ---- Breakpoints by address -----------------------------------------------------------------

int mon_breakpoint_check_at(mon_addr_t address)
{
    const mon_checkpoint_t *cp = breakpoint_at(address);
    // Returns 0 for no breakpoint, 1 for a disabled one and 2 for an enabled one. The first
    // containing breakpoint in the list decides.
    return cp == nullptr ? 0 : cp->enabled == 1 ? 2 : 1;
}

void mon_breakpoint_set_at(mon_addr_t address)
{
    // An existing breakpoint is enabled again instead of adding a second one. It may be a range
    // that merely contains the address, and then the whole range is enabled.
    mon_checkpoint_t *cp = breakpoint_at(address);
    if (cp != nullptr) {
        cp->enabled = 1;
        return;
    }
    mon_checkpoint_add(address, address, false, false, false, false, false);
}

void mon_breakpoint_unset_at(mon_addr_t address)
{
    const mon_checkpoint_t *cp = breakpoint_at(address);
    if (cp != nullptr) {
        // Removes the whole checkpoint, not just this address from it: unsetting $1005 inside
        // $1000-$10ff deletes the full range.
        mon_checkpoint_delete(cp->checknum);
    }
}

void mon_breakpoint_enable_at(mon_addr_t address)
{
    mon_checkpoint_t *cp = breakpoint_at(address);
    if (cp != nullptr) {
        cp->enabled = 1;
    }
}

void mon_breakpoint_disable_at(mon_addr_t address)
{
    mon_checkpoint_t *cp = breakpoint_at(address);
    if (cp != nullptr) {
        cp->enabled = 0;
    }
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
    // e_INV marks a leaf, either a register or a number; any other operation needs two children,
    // printed left, operator, right.
    if (cnode->operation != e_INV) {
        if (cnode->child1 == nullptr || cnode->child2 == nullptr) {
            mon_out("No conditional!\n");
        } else {
            mon_print_conditional(cnode->child1);
            mon_out(" %s ", operator_text(cnode->operation));
            mon_print_conditional(cnode->child2);
        }
    } else if (cnode->is_reg) {
        // The low 16 bits of reg are the register and the bits above are its memory space, which
        // is not printed.
        const char *name = mon_6502dtv_register_name(cnode->reg & 0xffff);
        mon_out(".%s", name != nullptr ? name : "?");
    } else {
        mon_out("%d", cnode->value);
    }
    if (cnode->is_parenthized) {
        mon_out(" )");
    }
}

// Works from the leaves up and stores each result in its node. Operators give 1 or 0, while a leaf
// gives its own value, so a condition that is just a number or register holds when it is not 0. A
// missing tree gives 0, so callers test for an absent condition first.
int mon_evaluate_conditional(mon_cond_node_t *cnode)
{
    if (cnode == nullptr) {
        return 0;
    }
    if (cnode->operation == e_INV) {
        if (cnode->is_reg) {
            const monitor_cpu_type_t &cpu = mon_state.current_cpu;
            // The register is read anew at each evaluation, from the space in the upper bits of
            // reg; without a register reader it counts as 0.
            cnode->value = cpu.register_get != nullptr
                               ? static_cast<int>(cpu.register_get(cnode->reg >> 16, cnode->reg & 0xffff))
                               : 0;
        }
        return cnode->value;
    }
    if (cnode->child1 == nullptr || cnode->child2 == nullptr) {
        mon_out("No conditional!\n");
        cnode->value = 0;
        return 0;
    }
    // Both sides are evaluated before the operator is looked at, also for && and ||, so the values
    // stored in both subtrees are fresh.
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
        // Operands count as true when they are not 0, and the bits are not combined: 2 && 4 gives
        // 1.
        value = a != 0 && b != 0;
        break;
    case e_OR:
        value = a != 0 || b != 0;
        break;
    default:
        mon_out("Unexpected conditional operator: %d\n", cnode->operation);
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
    // The children go before their parent, whose pointers are needed to reach them. Each node must
    // belong to one tree and one parent, or it would be freed twice.
    mon_delete_conditional(cnode->child1);
    mon_delete_conditional(cnode->child2);
    lib_free(cnode);
}
