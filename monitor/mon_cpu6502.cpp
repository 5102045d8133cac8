// The 6502/DTV CPU type: its opcode table (the documented and undocumented 6502 opcodes, with
// the DTV's BRA $12, SAC $32 and SIR $42 in place of three of the jam codes), the length of
// each addressing mode, the record the monitor reaches it through, and the "cpu" command.
#include "monitor/mon_cpu6502.h"

#include <strings.h>

#include "monitor/mon_core.h"

namespace {

// Short names for the shared ASM_ADDR_MODE constants, so the table below fits eight opcodes on a
// line. They keep the shared values, which is why a mode read from the table can go straight into
// mon_6502_addr_mode_size.
enum {
    IMP = ASM_ADDR_MODE_IMPLIED,
    ACC = ASM_ADDR_MODE_ACCUMULATOR,
    IMM = ASM_ADDR_MODE_IMMEDIATE,
    ZP = ASM_ADDR_MODE_ZERO_PAGE,
    ZPX = ASM_ADDR_MODE_ZERO_PAGE_X,
    ZPY = ASM_ADDR_MODE_ZERO_PAGE_Y,
    ABS = ASM_ADDR_MODE_ABSOLUTE,
    ABX = ASM_ADDR_MODE_ABSOLUTE_X,
    ABY = ASM_ADDR_MODE_ABSOLUTE_Y,
    IND = ASM_ADDR_MODE_ABS_INDIRECT,
    IZX = ASM_ADDR_MODE_INDIRECT_X,
    IZY = ASM_ADDR_MODE_INDIRECT_Y,
    REL = ASM_ADDR_MODE_RELATIVE,
};

// The position of an entry is its opcode, so order matters: each $x0 group holds sixteen entries
// in two lines of eight. $6C, for example, is the fifth entry on the second line of $60, JMP with
// IND. A dropped entry would shift all later ones and still compile. Mnemonic and mode together do
// not identify one opcode: ANC IMM stands at both $0B and $2B. The documented NOP is $EA alone,
// and the undocumented ones are spelled NOOP; likewise USBC at $EB is kept apart from SBC at $E9.
const mon_opcode_info_t opcodes[256] = {
    // $00
    {"BRK", IMP}, {"ORA", IZX}, {"JAM", IMP}, {"SLO", IZX}, {"NOOP", ZP}, {"ORA", ZP}, {"ASL", ZP}, {"SLO", ZP},
    {"PHP", IMP}, {"ORA", IMM}, {"ASL", ACC}, {"ANC", IMM}, {"NOOP", ABS}, {"ORA", ABS}, {"ASL", ABS}, {"SLO", ABS},
    // $10
    {"BPL", REL}, {"ORA", IZY}, {"BRA", REL}, {"SLO", IZY}, {"NOOP", ZPX}, {"ORA", ZPX}, {"ASL", ZPX}, {"SLO", ZPX},
    {"CLC", IMP}, {"ORA", ABY}, {"NOOP", IMP}, {"SLO", ABY}, {"NOOP", ABX}, {"ORA", ABX}, {"ASL", ABX}, {"SLO", ABX},
    // $20
    {"JSR", ABS}, {"AND", IZX}, {"JAM", IMP}, {"RLA", IZX}, {"BIT", ZP}, {"AND", ZP}, {"ROL", ZP}, {"RLA", ZP},
    {"PLP", IMP}, {"AND", IMM}, {"ROL", ACC}, {"ANC", IMM}, {"BIT", ABS}, {"AND", ABS}, {"ROL", ABS}, {"RLA", ABS},
    // $30
    {"BMI", REL}, {"AND", IZY}, {"SAC", IMM}, {"RLA", IZY}, {"NOOP", ZPX}, {"AND", ZPX}, {"ROL", ZPX}, {"RLA", ZPX},
    {"SEC", IMP}, {"AND", ABY}, {"NOOP", IMP}, {"RLA", ABY}, {"NOOP", ABX}, {"AND", ABX}, {"ROL", ABX}, {"RLA", ABX},
    // $40
    {"RTI", IMP}, {"EOR", IZX}, {"SIR", IMM}, {"SRE", IZX}, {"NOOP", ZP}, {"EOR", ZP}, {"LSR", ZP}, {"SRE", ZP},
    {"PHA", IMP}, {"EOR", IMM}, {"LSR", ACC}, {"ASR", IMM}, {"JMP", ABS}, {"EOR", ABS}, {"LSR", ABS}, {"SRE", ABS},
    // $50
    {"BVC", REL}, {"EOR", IZY}, {"JAM", IMP}, {"SRE", IZY}, {"NOOP", ZPX}, {"EOR", ZPX}, {"LSR", ZPX}, {"SRE", ZPX},
    {"CLI", IMP}, {"EOR", ABY}, {"NOOP", IMP}, {"SRE", ABY}, {"NOOP", ABX}, {"EOR", ABX}, {"LSR", ABX}, {"SRE", ABX},
    // $60
    {"RTS", IMP}, {"ADC", IZX}, {"JAM", IMP}, {"RRA", IZX}, {"NOOP", ZP}, {"ADC", ZP}, {"ROR", ZP}, {"RRA", ZP},
    {"PLA", IMP}, {"ADC", IMM}, {"ROR", ACC}, {"ARR", IMM}, {"JMP", IND}, {"ADC", ABS}, {"ROR", ABS}, {"RRA", ABS},
    // $70
    {"BVS", REL}, {"ADC", IZY}, {"JAM", IMP}, {"RRA", IZY}, {"NOOP", ZPX}, {"ADC", ZPX}, {"ROR", ZPX}, {"RRA", ZPX},
    {"SEI", IMP}, {"ADC", ABY}, {"NOOP", IMP}, {"RRA", ABY}, {"NOOP", ABX}, {"ADC", ABX}, {"ROR", ABX}, {"RRA", ABX},
    // $80
    {"NOOP", IMM}, {"STA", IZX}, {"NOOP", IMM}, {"SAX", IZX}, {"STY", ZP}, {"STA", ZP}, {"STX", ZP}, {"SAX", ZP},
    {"DEY", IMP}, {"NOOP", IMM}, {"TXA", IMP}, {"ANE", IMM}, {"STY", ABS}, {"STA", ABS}, {"STX", ABS}, {"SAX", ABS},
    // $90
    {"BCC", REL}, {"STA", IZY}, {"JAM", IMP}, {"SHA", IZY}, {"STY", ZPX}, {"STA", ZPX}, {"STX", ZPY}, {"SAX", ZPY},
    {"TYA", IMP}, {"STA", ABY}, {"TXS", IMP}, {"SHS", ABY}, {"SHY", ABX}, {"STA", ABX}, {"SHX", ABY}, {"SHA", ABY},
    // $A0
    {"LDY", IMM}, {"LDA", IZX}, {"LDX", IMM}, {"LAX", IZX}, {"LDY", ZP}, {"LDA", ZP}, {"LDX", ZP}, {"LAX", ZP},
    {"TAY", IMP}, {"LDA", IMM}, {"TAX", IMP}, {"LXA", IMM}, {"LDY", ABS}, {"LDA", ABS}, {"LDX", ABS}, {"LAX", ABS},
    // $B0
    {"BCS", REL}, {"LDA", IZY}, {"JAM", IMP}, {"LAX", IZY}, {"LDY", ZPX}, {"LDA", ZPX}, {"LDX", ZPY}, {"LAX", ZPY},
    {"CLV", IMP}, {"LDA", ABY}, {"TSX", IMP}, {"LAS", ABY}, {"LDY", ABX}, {"LDA", ABX}, {"LDX", ABY}, {"LAX", ABY},
    // $C0
    {"CPY", IMM}, {"CMP", IZX}, {"NOOP", IMM}, {"DCP", IZX}, {"CPY", ZP}, {"CMP", ZP}, {"DEC", ZP}, {"DCP", ZP},
    {"INY", IMP}, {"CMP", IMM}, {"DEX", IMP}, {"SBX", IMM}, {"CPY", ABS}, {"CMP", ABS}, {"DEC", ABS}, {"DCP", ABS},
    // $D0
    {"BNE", REL}, {"CMP", IZY}, {"JAM", IMP}, {"DCP", IZY}, {"NOOP", ZPX}, {"CMP", ZPX}, {"DEC", ZPX}, {"DCP", ZPX},
    {"CLD", IMP}, {"CMP", ABY}, {"NOOP", IMP}, {"DCP", ABY}, {"NOOP", ABX}, {"CMP", ABX}, {"DEC", ABX}, {"DCP", ABX},
    // $E0
    {"CPX", IMM}, {"SBC", IZX}, {"NOOP", IMM}, {"ISB", IZX}, {"CPX", ZP}, {"SBC", ZP}, {"INC", ZP}, {"ISB", ZP},
    {"INX", IMP}, {"SBC", IMM}, {"NOP", IMP}, {"USBC", IMM}, {"CPX", ABS}, {"SBC", ABS}, {"INC", ABS}, {"ISB", ABS},
    // $F0
    {"BEQ", REL}, {"SBC", IZY}, {"JAM", IMP}, {"ISB", IZY}, {"NOOP", ZPX}, {"SBC", ZPX}, {"INC", ZPX}, {"ISB", ZPX},
    {"SED", IMP}, {"SBC", ABY}, {"NOOP", IMP}, {"ISB", ABY}, {"NOOP", ABX}, {"SBC", ABX}, {"INC", ABX}, {"ISB", ABX},
};

// Gives the lookup the signature that the CPU record expects. A 6502 opcode is a single byte, so
// the two further values cannot change the result.
const mon_opcode_info_t *opcode_info_get(unsigned int opcode, unsigned int p1, unsigned int p2)
{
    (void)p1;
    (void)p2;
    return mon_6502_opcode_info(opcode);
}

}  // namespace

const mon_opcode_info_t *mon_6502_opcode_info(unsigned int opcode)
{
    // The mask keeps the index inside the 256 entries, so the result is never null: $1A9 yields
    // the entry of $A9, LDA IMM. The pointer refers to the constant table and must not be freed.
    return &opcodes[opcode & 0xff];
}

// The length counts the opcode byte plus its operand bytes. A result of 0 marks a foreign mode, so
// a caller advancing by this length would stand still on it.
unsigned int mon_6502_addr_mode_size(int mode)
{
    switch (mode) {
    case ASM_ADDR_MODE_IMPLIED:
    case ASM_ADDR_MODE_ACCUMULATOR:
        // BRK is listed as implied and so counts 1, although the processor's return address skips
        // the byte after it.
        return 1;
    case ASM_ADDR_MODE_IMMEDIATE:
    case ASM_ADDR_MODE_ZERO_PAGE:
    case ASM_ADDR_MODE_ZERO_PAGE_X:
    case ASM_ADDR_MODE_ZERO_PAGE_Y:
    case ASM_ADDR_MODE_INDIRECT_X:
    case ASM_ADDR_MODE_INDIRECT_Y:
    // A branch stores a one-byte signed displacement, not the two-byte target address.
    case ASM_ADDR_MODE_RELATIVE:
        return 2;
    case ASM_ADDR_MODE_ABSOLUTE:
    case ASM_ADDR_MODE_ABSOLUTE_X:
    case ASM_ADDR_MODE_ABSOLUTE_Y:
    // The operand of JMP ($1234) is the full two-byte address of the pointer.
    case ASM_ADDR_MODE_ABS_INDIRECT:
        return 3;
    default:
        return 0;  // no 6502 opcode has another mode
    }
}

// Fills storage owned by the caller; a null pointer is ignored.
void monitor_cpu6502_init(monitor_cpu_type_t *cpu_type)
{
    if (cpu_type == nullptr) {
        return;
    }
    // The assignment below overwrites the whole destination, including its next link, so an entry
    // must be linked into a list after this call, not before.
    static const monitor_cpu_type_t record = {
        .cpu_type = CPU_6502DTV,
        .addr_mode_size = mon_6502_addr_mode_size,
        .opcode_info_get = opcode_info_get,
        .assemble = mon_6502_assemble_instr,
        .register_get = mon_6502dtv_register_get,
        .register_set = mon_6502dtv_register_set,
        .register_print = mon_6502dtv_register_print,
        .register_list_get = mon_6502dtv_register_list_get,
        .register_list_set = mon_6502dtv_register_list_set,
        .next = nullptr,
    };
    *cpu_type = record;
}

void mon_cpu_type_set(const char *name)
{
    // Stays -1 for a null or unrecognised name, which keeps the search loop from running at all.
    int wanted = -1;
    if (name != nullptr && strcasecmp(name, "6502") == 0) {
        wanted = CPU_6502;
    } else if (name != nullptr && strcasecmp(name, "z80") == 0) {
        wanted = CPU_Z80;
    }
    for (const monitor_cpu_type_t *t = mon_state.cpu_types; wanted >= 0 && t != nullptr; t = t->next) {
        if (t->cpu_type == wanted) {
            // Copies the entry, so later changes to the list entry do not reach current_cpu. The
            // copy comes before the notification so that windows reacting to it find the new type.
            mon_state.current_cpu = *t;
            mon_ui().notify_change();
            return;
        }
    }
    // Reached also when the name is recognised but no registered type has its number; current_cpu
    // is then unchanged. A null name prints as empty text, since passing null to %s is undefined.
    mon_out("Unknown CPU type `%s'\n", name != nullptr ? name : "");
}
