// Registers of the 6502/DTV CPU type: reading and writing them in a space's register record,
// the register print and the register list of the register windows. The DTV registers
// (R3-R15, ACM, XYM) exist only in the computer's record; a drive's CPU shows and takes
// only the registers it has.
#include <cstring>
#include <strings.h>

#include "framework/lib.h"
#include "framework/log.h"
#include "monitor/mon_core.h"
#include "monitor/mon_cpu6502.h"

namespace {

bool has_dtv_registers(int mem) { return mem == e_comp_space; }

// This range test, the offsets into `dtv_names` and the loops from e_R3 to e_YXM all need the ids
// to be consecutive: R3 to R15, then ACM, then YXM. An id inserted between them would shift names
// and bytes.
bool is_dtv_register(int reg_id) { return reg_id >= e_R3 && reg_id <= e_YXM; }

// The space's register record; NULL (after saying so for a drive) when it has none.
mon_cpu_regs_t *regs_of(int mem)
{
    if (mem == e_comp_space) {
        monitor_interface_t *mi = mon_interface(mem);
        return mi != nullptr ? static_cast<mon_cpu_regs_t *>(mi->cpu_regs) : nullptr;
    }
    // A space that is neither the computer nor a drive ends here without a message.
    if (monitor_drive_of_memspace(mem) < 0) {
        return nullptr;
    }
    // Drive spaces are counted from 0 and units from 8, so the first drive is asked for as unit 8.
    if (!mon_drive_memspace_available(8 + monitor_drive_of_memspace(mem))) {
        return nullptr;
    }
    monitor_interface_t *mi = mon_interface(mem);
    return mi != nullptr ? static_cast<mon_cpu_regs_t *>(mi->cpu_regs) : nullptr;
}

// Callers must check both is_dtv_register and has_dtv_registers first: the cast only fits the
// computer's record, and an id outside R3-R15 and ACM falls through to the YXM byte.
uint8_t *dtv_register_byte(mon_cpu_regs_t *regs, int reg_id)
{
    auto *dtv = reinterpret_cast<mon_dtv_regs_t *>(regs);
    if (reg_id >= e_R3 && reg_id <= e_R15) {
        return &dtv->r[reg_id - e_R3];
    }
    return reg_id == e_ACM ? &dtv->acm : &dtv->yxm;
}

// N and Z are held outside `p`: bit 7 of `n` is N, and Z is set when `z` is zero. With p=0x21,
// n=0x80 and z=0 the result is 0xa3. Since the parts are ORed, `p` must keep bits 7 and 1 clear,
// or a stale flag would show.
unsigned int status_of(const mon_cpu_regs_t *regs)
{
    return static_cast<unsigned int>(regs->p | (regs->n & 0x80) | (regs->z == 0 ? 0x02 : 0));
}

// Indexed by id minus e_R3, so the order must follow the ids; the last name is spelled XYM
// although its id is e_YXM.
const char *const dtv_names[] = {"R3", "R4", "R5", "R6", "R7", "R8", "R9", "R10", "R11", "R12", "R13", "R14", "R15",
                                 "ACM", "XYM"};

}  // namespace

// A result of 0 is ambiguous: it is also returned when the space has no record and, after a log
// entry, for an id the space lacks, such as R3 on a drive.
unsigned int mon_6502dtv_register_get(int mem, int reg_id)
{
    mon_cpu_regs_t *regs = regs_of(mem);
    if (regs == nullptr) {
        return 0;
    }
    switch (reg_id) {
    case e_A:
        return regs->a;
    case e_X:
        return regs->x;
    case e_Y:
        return regs->y;
    case e_PC:
        return regs->pc & 0xffff;
    case e_SP:
        return regs->sp;
    case e_FLAGS:
        return status_of(regs);
    default:
        break;
    }
    if (is_dtv_register(reg_id) && has_dtv_registers(mem)) {
        return *dtv_register_byte(regs, reg_id);
    }
    log_error(LOG_ERR, "Unknown register!");
    return 0;
}

// Values are cut to the register's width, so 0x1ff stored in A becomes 0xff; only PC keeps 16
// bits.
void mon_6502dtv_register_set(int mem, int reg_id, unsigned int value)
{
    mon_cpu_regs_t *regs = regs_of(mem);
    if (regs == nullptr) {
        return;
    }
    const uint8_t byte = static_cast<uint8_t>(value & 0xff);
    switch (reg_id) {
    case e_A:
        regs->a = byte;
        break;
    case e_X:
        regs->x = byte;
        break;
    case e_Y:
        regs->y = byte;
        break;
    case e_SP:
        regs->sp = byte;
        break;
    case e_PC: {
        regs->pc = value & 0xffff;
        monitor_interface_t *mi = mon_interface(mem);
        // On a drive the bank base is set after the new PC is stored, so the callback runs with
        // the new address in place. `mi` needs no null test because regs_of has already got a
        // record through it.
        if (mem != e_comp_space && mi->set_bank_base != nullptr) {
            mi->set_bank_base(mi->context);
        }
        break;
    }
    // The reverse of status_of: 0x83 is split into p=0x01, n=0x80 and z=0, which reads back as
    // 0x83. `z` is inverted, nonzero meaning that Z is clear.
    case e_FLAGS:
        regs->p = static_cast<uint8_t>(byte & ~0x82);
        regs->n = static_cast<uint8_t>(byte & 0x80);
        regs->z = (byte & 0x02) ? 0 : 1;
        break;
    default:
        if (is_dtv_register(reg_id) && has_dtv_registers(mem)) {
            *dtv_register_byte(regs, reg_id) = byte;
            break;
        }
        log_error(LOG_ERR, "Unknown register!");
        // Leaves before the change mark below, so a rejected id does not flag the space as
        // changed.
        return;
    }
    mon_state.registers_changed[mem] = 1;
}

void mon_6502dtv_register_print(int mem)
{
    // Tested ahead of regs_of so that an invalid space is logged, while a null record afterwards
    // just ends the print.
    if (mem != e_comp_space && monitor_drive_of_memspace(mem) < 0) {
        log_error(LOG_ERR, "Unknown memory space!");
        return;
    }
    mon_cpu_regs_t *regs = regs_of(mem);
    if (regs == nullptr) {
        return;
    }
    monitor_interface_t *mi = mon_interface(mem);
    const unsigned int p = status_of(regs);
    mon_out("  ADDR AC XR YR SP 00 01 NV-BDIZC%s", mi->get_line_cycle != nullptr ? " LIN CYC\n" : "\n");
    // Columns 00 and 01 are read from memory addresses 0 and 1, not from the record. The unused
    // status bit is printed as a fixed '1', so a status of 0xa3 appears as 10100011.
    mon_out(".;%04x %02x %02x %02x %02x %02x %02x %d%d%c%d%d%d%d%d", regs->pc & 0xffff, regs->a, regs->x, regs->y,
            regs->sp, mon_get_mem_val(mem, 0), mon_get_mem_val(mem, 1), (p >> 7) & 1, (p >> 6) & 1, '1',
            (p >> 4) & 1, (p >> 3) & 1, (p >> 2) & 1, (p >> 1) & 1, p & 1);
    if (mi->get_line_cycle != nullptr) {
        unsigned int line = 0, cycle = 0;
        // Preset to -1 so that a callback which leaves it alone gets the two-column form without a
        // half cycle.
        int half_cycle = -1;
        mi->get_line_cycle(&line, &cycle, &half_cycle);
        if (half_cycle == -1) {
            mon_out(" %03u %03u\n", line, cycle);
        } else {
            mon_out(" %03u %03u %i\n", line, cycle, half_cycle);
        }
    } else {
        mon_out("\n");
    }
    if (has_dtv_registers(mem)) {
        const auto *dtv = reinterpret_cast<const mon_dtv_regs_t *>(regs);
        mon_out("R3 R4 R5 R6 R7 R8 R9 R10 R11 R12 R13 R14 R15 ACM XYM\n");
        mon_out("%02x %02x %02x %02x %02x %02x %02x %02x  %02x  %02x  %02x  %02x  %02x  %02x  %02x\n", dtv->r[0],
                dtv->r[1], dtv->r[2], dtv->r[3], dtv->r[4], dtv->r[5], dtv->r[6], dtv->r[7], dtv->r[8], dtv->r[9],
                dtv->r[10], dtv->r[11], dtv->r[12], dtv->acm, dtv->yxm);
    }
}

// The entries form one allocated array whose `next` pointers run through it, so they share one
// lifetime and cannot be freed singly.
mon_reg_list_t *mon_6502dtv_register_list_get(int mem)
{
    if (mem != e_comp_space && monitor_drive_of_memspace(mem) < 0) {
        return nullptr;
    }
    monitor_interface_t *mi = mon_interface(mem);
    if (mi == nullptr || mi->cpu_regs == nullptr) {
        return nullptr;  // no CPU to show
    }
    const bool dtv = has_dtv_registers(mem);
    // Must match the number of `add` calls below, as `add` checks no bound: seven entries for a
    // drive, two more for 00 and 01 on the computer, plus the 15 DTV registers.
    const unsigned int count = dtv ? 9u + 15u : 7u;
    auto *list = static_cast<mon_reg_list_t *>(lib_calloc(count, sizeof(mon_reg_list_t)));
    unsigned int n = 0;
    // Links each entry from its predecessor; the last one keeps a null `next`, which ends the
    // list.
    auto add = [&](const char *name, unsigned int value, int size, int flags) {
        list[n] = mon_reg_list_t{name, static_cast<int>(value), size, flags, nullptr};
        if (n > 0) {
            list[n - 1].next = &list[n];
        }
        n++;
    };
    // Bit 5 is forced on to agree with the fixed '1' of the print: a status of 0x01 is listed as
    // 0x21.
    const unsigned int status = mon_6502dtv_register_get(mem, e_FLAGS) | 0x20;
    add("PC", mon_6502dtv_register_get(mem, e_PC), 16, 0);
    add("AC", mon_6502dtv_register_get(mem, e_A), 8, 0);
    add("XR", mon_6502dtv_register_get(mem, e_X), 8, 0);
    add("YR", mon_6502dtv_register_get(mem, e_Y), 8, 0);
    add("SP", mon_6502dtv_register_get(mem, e_SP), 8, 0);
    if (dtv) {
        add("00", mon_get_mem_val(mem, 0), 8, 0);
        add("01", mon_get_mem_val(mem, 1), 8, 0);
    }
    add("FL", status, 8, 0);
    add("NV-BDIZC", status, 8, 1);
    if (dtv) {
        for (int id = e_R3; id <= e_YXM; id++) {
            add(dtv_names[id - e_R3], mon_6502dtv_register_get(mem, id), 8, 0);
        }
    }
    return list;
}

// Entries are applied in list order and a partial list is fine. Names that match nothing are
// skipped silently, among them "FL", so the status is taken from "NV-BDIZC" alone.
void mon_6502dtv_register_list_set(mon_reg_list_t *list, int mem)
{
    for (mon_reg_list_t *item = list; item != nullptr; item = item->next) {
        const char *name = item->name;
        const unsigned int value = static_cast<unsigned int>(item->val);
        if (std::strcmp(name, "PC") == 0) {
            mon_6502dtv_register_set(mem, e_PC, value);
        } else if (std::strcmp(name, "AC") == 0) {
            mon_6502dtv_register_set(mem, e_A, value);
        } else if (std::strcmp(name, "XR") == 0) {
            mon_6502dtv_register_set(mem, e_X, value);
        } else if (std::strcmp(name, "YR") == 0) {
            mon_6502dtv_register_set(mem, e_Y, value);
        } else if (std::strcmp(name, "SP") == 0) {
            mon_6502dtv_register_set(mem, e_SP, value);
        } else if (std::strcmp(name, "NV-BDIZC") == 0) {
            mon_6502dtv_register_set(mem, e_FLAGS, value);
        } else if (std::strcmp(name, "00") == 0 || std::strcmp(name, "01") == 0) {
            mon_set_mem_val(mem, name[1] == '0' ? 0 : 1, static_cast<uint8_t>(value));
        } else {
            const int id = mon_6502dtv_register_by_name(name);
            // The lookup also knows "A", "X" and "Y", which this list spells AC, XR and YR; the
            // range test drops them, and the space test keeps DTV entries away from drives.
            if (is_dtv_register(id) && has_dtv_registers(mem)) {
                mon_6502dtv_register_set(mem, id, value);
            }
        }
    }
}

// Case is ignored, and the status register has no name here. DTV names are found whatever the
// space, so the caller must check that the space has them.
int mon_6502dtv_register_by_name(const char *name)
{
    static const struct {
        const char *name;
        int id;
    } basic[] = {{"A", e_A}, {"X", e_X}, {"Y", e_Y}, {"PC", e_PC}, {"SP", e_SP}};
    if (name == nullptr) {
        return -1;
    }
    for (const auto &b : basic) {
        if (strcasecmp(name, b.name) == 0) {
            return b.id;
        }
    }
    for (int id = e_R3; id <= e_YXM; id++) {
        if (strcasecmp(name, dtv_names[id - e_R3]) == 0) {
            return id;
        }
    }
    return -1;
}

// The names returned are ones mon_6502dtv_register_by_name accepts, so "A" rather than the list's
// "AC"; e_FLAGS and unknown ids give null.
const char *mon_6502dtv_register_name(int reg_id)
{
    switch (reg_id) {
    case e_A:
        return "A";
    case e_X:
        return "X";
    case e_Y:
        return "Y";
    case e_PC:
        return "PC";
    case e_SP:
        return "SP";
    default:
        return is_dtv_register(reg_id) ? dtv_names[reg_id - e_R3] : nullptr;
    }
}
