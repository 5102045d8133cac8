// One-line disassembly: the instruction bytes, the mnemonic and the operand in the syntax of
// its addressing mode, with labels of the computer's space in place of addresses.
#include <cstdio>
#include <string>

#include "monitor/mon_core.h"
#include "monitor/mon_cpu6502.h"
#include "monitor/mon_file.h"

namespace {

// The one result buffer of mon_disassemble_instr_text, which returns a pointer into it. A caller
// must print or copy the text before it disassembles another instruction.
char text_buffer[128];

// The label of a location in the computer's space (labels name the computer's addresses
// whatever space the instruction is in), or NULL.
const char *label_of(uint16_t location)
{
    return mon_symbol_table_lookup_name(e_comp_space, location);
}

// Gives the operand with its leading space, so that the implied mode adds nothing after the
// mnemonic. Where a case looks up a label, the label replaces the number. Labels are joined as
// strings of any length, and buf holds only the short numeric forms. The address matters to the
// relative mode alone.
std::string operand_text(int mode, uint16_t address, uint8_t p1, uint8_t p2)
{
    char buf[80];
    // Low byte first: p1 $34 and p2 $12 give $1234. One-byte modes ignore it and use p1.
    const uint16_t word = static_cast<uint16_t>(p1 | (p2 << 8));
    const char *label = nullptr;
    switch (mode) {
    case ASM_ADDR_MODE_IMPLIED:
        return "";
    case ASM_ADDR_MODE_ACCUMULATOR:
        return " A";
    case ASM_ADDR_MODE_IMMEDIATE:
        std::snprintf(buf, sizeof buf, " #$%02X", p1);
        return buf;
    case ASM_ADDR_MODE_ZERO_PAGE:
        std::snprintf(buf, sizeof buf, " $%02X", p1);
        return buf;
    case ASM_ADDR_MODE_ZERO_PAGE_X:
    case ASM_ADDR_MODE_ZERO_PAGE_Y:
        label = label_of(p1);
        if (label != nullptr) {
            return std::string(" ") + label + (mode == ASM_ADDR_MODE_ZERO_PAGE_X ? ",X" : ",Y");
        }
        std::snprintf(buf, sizeof buf, " $%02X,%c", p1, mode == ASM_ADDR_MODE_ZERO_PAGE_X ? 'X' : 'Y');
        return buf;
    case ASM_ADDR_MODE_ABSOLUTE:
        label = label_of(word);
        if (label != nullptr) {
            return std::string(" ") + label;
        }
        // Tried only after the exact location has no label, so that the high byte of a labelled
        // pointer stays recognizable: with a label at $0314, operand $0315 prints as that label
        // and "+1". The cast wraps operand $0000 round to $FFFF.
        label = label_of(static_cast<uint16_t>(word - 1));
        if (label != nullptr) {
            return std::string(" ") + label + "+1";
        }
        std::snprintf(buf, sizeof buf, " $%04X", word);
        return buf;
    case ASM_ADDR_MODE_ABSOLUTE_X:
    case ASM_ADDR_MODE_ABSOLUTE_Y:
        label = label_of(word);
        if (label != nullptr) {
            return std::string(" ") + label + (mode == ASM_ADDR_MODE_ABSOLUTE_X ? ",X" : ",Y");
        }
        std::snprintf(buf, sizeof buf, " $%04X,%c", word, mode == ASM_ADDR_MODE_ABSOLUTE_X ? 'X' : 'Y');
        return buf;
    case ASM_ADDR_MODE_ABS_INDIRECT:
        label = label_of(word);
        if (label != nullptr) {
            return std::string(" (") + label + ")";
        }
        std::snprintf(buf, sizeof buf, " ($%04X)", word);
        return buf;
    case ASM_ADDR_MODE_INDIRECT_X:
        label = label_of(p1);
        if (label != nullptr) {
            return std::string(" (") + label + ",X)";
        }
        std::snprintf(buf, sizeof buf, " ($%02X,X)", p1);
        return buf;
    case ASM_ADDR_MODE_INDIRECT_Y:
        label = label_of(p1);
        if (label != nullptr) {
            return std::string(" (") + label + "),Y";
        }
        std::snprintf(buf, sizeof buf, " ($%02X),Y", p1);
        return buf;
    case ASM_ADDR_MODE_RELATIVE: {
        // A branch counts from the instruction after it, hence the 2, and the offset is signed: at
        // $1000, p1 $FE is -2 and gives $1000, a branch to itself. The cast keeps the target
        // within 64K.
        const uint16_t target = static_cast<uint16_t>(address + 2 + static_cast<int8_t>(p1));
        label = label_of(target);
        if (label != nullptr) {
            return std::string(" ") + label;
        }
        std::snprintf(buf, sizeof buf, " $%04X", target);
        return buf;
    }
    default:
        return "";
    }
}

}  // namespace

const char *mon_disassemble_instr_text(mon_addr_t address, uint8_t opcode, uint8_t p1, uint8_t p2,
                                       uint8_t p3, unsigned int *length)
{
    const monitor_cpu_type_t &cpu = mon_state.current_cpu;
    const mon_opcode_info_t *info = cpu.opcode_info_get != nullptr ? cpu.opcode_info_get(opcode, p1, p2) : nullptr;
    const char *mnemonic = info != nullptr ? info->mnemonic : "???";
    const int mode = info != nullptr ? info->mode : ASM_ADDR_MODE_IMPLIED;
    const unsigned int len = cpu.addr_mode_size != nullptr ? cpu.addr_mode_size(mode) : 1;

    char head[64];
    // With one to three bytes the padding starts the mnemonic after 11 characters (2 + 9, 5 + 6, 8
    // + 3). Four bytes fill those 11 themselves, so their single space moves it one column right.
    switch (len) {
    case 1:
        std::snprintf(head, sizeof head, "%02X         %s", opcode, mnemonic);
        break;
    case 2:
        std::snprintf(head, sizeof head, "%02X %02X      %s", opcode, p1, mnemonic);
        break;
    case 3:
        std::snprintf(head, sizeof head, "%02X %02X %02X   %s", opcode, p1, p2, mnemonic);
        break;
    case 4:
        std::snprintf(head, sizeof head, "%02X %02X %02X %02X %s", opcode, p1, p2, p3, mnemonic);
        break;
    default:
        // The line is still built, without its bytes, and the odd length still goes to the caller.
        mon_out("Invalid opcode length: %d\n", static_cast<int>(len));
        std::snprintf(head, sizeof head, "            %s", mnemonic);
        break;
    }
    const std::string operand = operand_text(mode, mon_addr_location(address), p1, p2);
    // A long label is cut here, at 127 characters.
    std::snprintf(text_buffer, sizeof text_buffer, "%s%s", head, operand.c_str());
    if (length != nullptr) {
        *length = len;
    }
    return text_buffer;
}

// The return value is the step to the next instruction.
unsigned int mon_disassemble_instr(mon_addr_t address)
{
    const int space = mon_addr_space(address);
    const uint16_t loc = mon_addr_location(address);
    uint8_t bytes[4];
    for (unsigned int i = 0; i < 4; i++) {
        // Four bytes are read whatever the instruction needs, since its length is known only after
        // decoding. The location wraps: from $FFFE the bytes come from $FFFE, $FFFF, $0000 and
        // $0001.
        bytes[i] = mon_get_mem_val(space, static_cast<uint16_t>(loc + i));
    }
    // The label line uses the instruction's own space, unlike the operand labels.
    const char *label = mon_symbol_table_lookup_name(space, loc);
    if (label != nullptr) {
        mon_out(".%s:%04x   %s:\n", mon_memspace_prefix(space), loc, label);
    }
    unsigned int length = 0;
    const char *text = mon_disassemble_instr_text(address, bytes[0], bytes[1], bytes[2], bytes[3], &length);
    mon_out(".%s:%04x   %s\n", mon_memspace_prefix(space), loc, text);
    return length;
}
