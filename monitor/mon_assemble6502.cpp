// The line assembler: a mnemonic and an operand (mode << 16 | value) become the first
// opcode of that mnemonic whose mode fits, where implied also fits an accumulator opcode,
// zero page or absolute a branch, the letter A read as an operand the address $0A, and zero
// page an absolute opcode. Branch targets more than 128 bytes away are refused.
#include <strings.h>

#include "monitor/mon_core.h"
#include "monitor/mon_cpu6502.h"

void mon_start_assemble_mode(mon_addr_t address)
{
    mon_addr_resolve_default(&address);
    mon_state.asm_mode = true;
    mon_state.asm_address = address;
}

int mon_6502_assemble_instr(const char *mnemonic, unsigned int operand)
{
    const int mode = static_cast<int>(operand >> 16);
    unsigned int value = operand & 0xffff;
    const mon_addr_t at = mon_state.asm_address;
    const uint16_t here = mon_addr_location(at);

    // The rules in turn, each over all opcodes of the mnemonic: an exact mode anywhere
    // wins over a fitting one ("asl a" is the accumulator form, not ASL $0A).
    int found = -1;
    int use_mode = mode;
    for (int rule = 1; rule <= 5 && found < 0; rule++) {
        for (unsigned int op = 0; op < 256 && found < 0; op++) {
            const mon_opcode_info_t *info = mon_6502_opcode_info(op);
            if (mnemonic == nullptr || strcasecmp(info->mnemonic, mnemonic) != 0) {
                continue;
            }
            const int m = info->mode;
            switch (rule) {
            case 1:
                if (m == mode) {
                    found = static_cast<int>(op);
                }
                break;
            case 2:
                if (mode == ASM_ADDR_MODE_IMPLIED && m == ASM_ADDR_MODE_ACCUMULATOR) {
                    found = static_cast<int>(op);
                    use_mode = m;
                }
                break;
            case 3:
                if ((mode == ASM_ADDR_MODE_ZERO_PAGE || mode == ASM_ADDR_MODE_ABSOLUTE) &&
                    m == ASM_ADDR_MODE_RELATIVE) {
                    const int distance = static_cast<int>(value) - static_cast<int>(here);
                    if (distance + 126 < 0 || distance + 126 > 255) {
                        mon_out("Branch offset too large.\n");
                        return -1;
                    }
                    found = static_cast<int>(op);
                    use_mode = m;
                    value = static_cast<unsigned int>(distance - 2) & 0xff;
                }
                break;
            case 4:
                if (mode == ASM_ADDR_MODE_ACCUMULATOR &&
                    (m == ASM_ADDR_MODE_ZERO_PAGE || m == ASM_ADDR_MODE_ABSOLUTE)) {
                    found = static_cast<int>(op);
                    use_mode = m;
                    value = 0x0a;  // the letter A read as a number
                }
                break;
            default:
                if (mode == ASM_ADDR_MODE_ZERO_PAGE && m == ASM_ADDR_MODE_ABSOLUTE) {
                    found = static_cast<int>(op);
                    use_mode = m;
                }
                break;
            }
        }
    }
    if (found < 0) {
        mon_out("Instruction not valid.\n");
        return -1;
    }

    const unsigned int length = mon_6502_addr_mode_size(use_mode);
    const int space = mon_addr_space(at);
    mon_set_mem_val(space, here, static_cast<uint8_t>(found));
    if (length >= 2) {
        mon_set_mem_val(space, static_cast<uint16_t>(here + 1), static_cast<uint8_t>(value & 0xff));
    }
    if (length == 3) {
        mon_set_mem_val(space, static_cast<uint16_t>(here + 2), static_cast<uint8_t>(value >> 8));
    }
    mon_addr_t next = at;
    mon_addr_add(&next, static_cast<int>(length));
    mon_state.asm_address = next;
    mon_state.dot[space] = next;
    return static_cast<int>(length);
}
