// The 6502/DTV CPU type of the monitor: the opcode table, the line assembler (through the
// "a" command, so the scanner's operand forms are part of it) with its mode rules and branch
// limits, and the disassembler's text, DTV opcodes included.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "monitor/mon_cpu6502.h"
#include "mon_fixture.h"

namespace {

using mon_fixture::run;
using mon_fixture::s;
using mon_fixture::setup;

std::vector<uint8_t> bytes_at(uint16_t address, size_t n)
{
    return std::vector<uint8_t>(s().memory + address, s().memory + address + n);
}

std::string disassemble(uint16_t address, std::vector<uint8_t> bytes)
{
    bytes.resize(4, 0);
    unsigned int length = 0;
    return mon_disassemble_instr_text(mon_addr_new(e_comp_space, address), bytes[0], bytes[1], bytes[2], bytes[3],
                                      &length);
}

TEST(MonitorOpcodes, TableHasTheDtvOpcodesAndOnlyKnownModes)
{
    setup();
    unsigned int jams = 0;
    std::set<std::string> names;
    for (unsigned int op = 0; op < 256; op++) {
        const mon_opcode_info_t *info = mon_6502_opcode_info(op);
        ASSERT_NE(info->mnemonic, nullptr) << op;
        const std::string name = info->mnemonic;
        EXPECT_TRUE(name.size() == 3 || name == "NOOP" || name == "USBC") << op;
        for (char c : name) {
            EXPECT_TRUE(c >= 'A' && c <= 'Z') << name;
        }
        EXPECT_GE(info->mode, ASM_ADDR_MODE_IMPLIED) << op;
        EXPECT_LE(info->mode, ASM_ADDR_MODE_RELATIVE) << op;
        EXPECT_NE(mon_6502_addr_mode_size(info->mode), 0u) << op;
        jams += name == "JAM";
        names.insert(name);
    }
    EXPECT_EQ(jams, 9u);  // the 6502's twelve jam codes less the three the DTV gives a use
    EXPECT_STREQ(mon_6502_opcode_info(0x12)->mnemonic, "BRA");
    EXPECT_EQ(mon_6502_opcode_info(0x12)->mode, ASM_ADDR_MODE_RELATIVE);
    EXPECT_STREQ(mon_6502_opcode_info(0x32)->mnemonic, "SAC");
    EXPECT_EQ(mon_6502_opcode_info(0x32)->mode, ASM_ADDR_MODE_IMMEDIATE);
    EXPECT_STREQ(mon_6502_opcode_info(0x42)->mnemonic, "SIR");
    EXPECT_EQ(mon_6502_opcode_info(0x42)->mode, ASM_ADDR_MODE_IMMEDIATE);
    EXPECT_STREQ(mon_6502_opcode_info(0xea)->mnemonic, "NOP");
    EXPECT_EQ(names.count("NOP"), 1u);
}

// Every opcode's disassembly, typed back in, assembles to an opcode of the same mnemonic
// and mode (the same one unless an earlier opcode shares both, as undocumented NOPs do) with
// the same operand bytes.
TEST(MonitorOpcodes, EveryDisassemblyAssemblesBack)
{
    setup();
    for (unsigned int op = 0; op < 256; op++) {
        const uint16_t at = 0x1000;
        const std::string text = disassemble(at, {static_cast<uint8_t>(op), 0x12, 0x34});
        const std::string instruction = text.substr(11);  // after the bytes
        s().memory[at] = 0xff;
        const std::string out = run("a 1000 " + instruction);
        ASSERT_EQ(out, "") << instruction;
        const mon_opcode_info_t *want = mon_6502_opcode_info(op);
        const mon_opcode_info_t *got = mon_6502_opcode_info(s().memory[at]);
        EXPECT_STREQ(got->mnemonic, want->mnemonic) << instruction;
        EXPECT_EQ(got->mode, want->mode) << instruction;
        EXPECT_LE(s().memory[at], op) << instruction;
        const unsigned int length = mon_6502_addr_mode_size(want->mode);
        if (length >= 2) {
            EXPECT_EQ(s().memory[at + 1], 0x12) << instruction;
        }
        if (length == 3) {
            EXPECT_EQ(s().memory[at + 2], 0x34) << instruction;
        }
        run("");  // out of assembly mode
    }
}

TEST(MonitorAssembler, ModeRulesAndDtvOpcodes)
{
    const struct {
        const char *instruction;
        std::vector<uint8_t> bytes;  // empty: refused
        const char *message;
    } cases[] = {
        {"asl", {0x0a}, ""},
        {"asl a", {0x0a}, ""},
        {"asl $10", {0x06, 0x10}, ""},
        {"jmp $10", {0x4c, 0x10, 0x00}, ""},              // zero page widens to absolute
        {"lda #$00", {0xa9, 0x00}, ""},
        {"LDA #1", {0xa9, 0x01}, ""},                     // letter case of the mnemonic
        {"lda $0010", {0xa5, 0x10}, ""},                  // the value decides, not the digits
        {"lda $1234,y", {0xb9, 0x34, 0x12}, ""},
        {"ldx $10,y", {0xb6, 0x10}, ""},
        {"lda $10,y", {}, "Instruction not valid.\n"},    // no zero page,Y form, and no widening
        {"lda ($10),y", {0xb1, 0x10}, ""},
        {"lda ($10,x)", {0xa1, 0x10}, ""},
        {"jmp ($1234)", {0x6c, 0x34, 0x12}, ""},
        {"lda a", {0xa5, 0x0a}, ""},                      // the letter A as the address $0A
        {"lda (a),y", {0xb1, 0x0a}, ""},
        {"lda a,x", {0xb5, 0x0a}, ""},
        {"lda $5,x", {0xb5, 0x05}, ""},
        {"lda 05,x", {0xb5, 0x05}, ""},
        {"lda 5,x", {}, "Instruction not valid.\n"},      // read as a bit-number form
        {"lda #$100", {}, "Instruction not valid.\n"},
        {"inc", {}, "Instruction not valid.\n"},
        {"ld a,b", {}, "Instruction not valid.\n"},
        {"noop", {0x1a}, ""},
        {"nop", {0xea}, ""},
        {"sac #$12", {0x32, 0x12}, ""},
        {"sir #$21", {0x42, 0x21}, ""},
        {"bra $1000", {0x12, 0xfe}, ""},
        {"bne $1081", {0xd0, 0x7f}, ""},                  // 129 bytes on: the farthest forward
        {"bne $0f82", {0xd0, 0x80}, ""},                  // 126 bytes back: the farthest back
        {"bne $1082", {}, "Branch offset too large.\n"},
        {"bne $0f81", {}, "Branch offset too large.\n"},
        {"bpl 10", {}, "Branch offset too large.\n"},     // $0010: no wrap around $0000
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.instruction);
        setup();
        std::memset(s().memory + 0x1000, 0xff, 4);
        EXPECT_EQ(run(std::string("a 1000 ") + c.instruction), c.message);
        if (c.bytes.empty()) {
            EXPECT_EQ(s().memory[0x1000], 0xff);
            EXPECT_EQ(mon_state.asm_address, mon_addr_new(e_comp_space, 0x1000));
        } else {
            EXPECT_EQ(bytes_at(0x1000, c.bytes.size()), c.bytes);
            EXPECT_EQ(s().memory[0x1000 + c.bytes.size()], 0xff);
            EXPECT_EQ(mon_state.asm_address, mon_addr_new(e_comp_space, 0x1000 + c.bytes.size()));
            EXPECT_EQ(mon_state.dot[e_comp_space], mon_state.asm_address);
        }
        EXPECT_TRUE(mon_state.asm_mode);  // one instruction: assembly mode stays on
    }
}

// In assembly mode every line is an instruction at the next address; an empty line leaves it;
// several instructions on the "a" line leave it at once.
TEST(MonitorAssembler, AssemblyModeLines)
{
    setup();
    EXPECT_EQ(run("a c000"), "");
    EXPECT_TRUE(mon_state.asm_mode);
    EXPECT_EQ(run("ldx #$00"), "");
    EXPECT_EQ(run("inx"), "");
    EXPECT_EQ(run("bne $c002"), "");
    EXPECT_EQ(mon_addr_location(mon_state.asm_address), 0xc005);
    EXPECT_EQ(run(""), "");
    EXPECT_FALSE(mon_state.asm_mode);
    EXPECT_EQ(bytes_at(0xc000, 5), (std::vector<uint8_t>{0xa2, 0x00, 0xe8, 0xd0, 0xfd}));

    EXPECT_EQ(run("a 2000 lda #0 : sta $d020 : rts"), "");
    EXPECT_FALSE(mon_state.asm_mode);
    EXPECT_EQ(bytes_at(0x2000, 6), (std::vector<uint8_t>{0xa9, 0x00, 0x8d, 0x20, 0xd0, 0x60}));

    // An error leaves assembly mode.
    run("a 3000");
    const std::string out = run("lda #");
    EXPECT_NE(out.find("ERROR -- Wrong syntax:"), std::string::npos) << out;
    EXPECT_FALSE(mon_state.asm_mode);
}

TEST(MonitorDisassembler, InstructionTexts)
{
    setup();
    const struct {
        uint16_t address;
        std::vector<uint8_t> bytes;
        const char *text;
    } cases[] = {
        {0x1000, {0x12, 0xfe}, "12 FE      BRA $1000"},
        {0x1000, {0x32, 0x12}, "32 12      SAC #$12"},
        {0x1000, {0x42, 0x21}, "42 21      SIR #$21"},
        {0x1000, {0x02}, "02         JAM"},
        {0x1000, {0xea}, "EA         NOP"},
        {0x1000, {0x1a}, "1A         NOOP"},
        {0x1000, {0xeb, 0x10}, "EB 10      USBC #$10"},
        {0x1000, {0x0a}, "0A         ASL A"},
        {0x1000, {0xa9, 0x00}, "A9 00      LDA #$00"},
        {0x1000, {0xa5, 0x10}, "A5 10      LDA $10"},
        {0x1000, {0xb5, 0x10}, "B5 10      LDA $10,X"},
        {0x1000, {0x96, 0x10}, "96 10      STX $10,Y"},
        {0x1000, {0x8d, 0x20, 0xd0}, "8D 20 D0   STA $D020"},
        {0x1000, {0xbd, 0x34, 0x12}, "BD 34 12   LDA $1234,X"},
        {0x1000, {0xbe, 0x34, 0x12}, "BE 34 12   LDX $1234,Y"},
        {0x1000, {0x6c, 0x34, 0x12}, "6C 34 12   JMP ($1234)"},
        {0x1000, {0xa1, 0x10}, "A1 10      LDA ($10,X)"},
        {0x1000, {0xb1, 0x10}, "B1 10      LDA ($10),Y"},
        {0x1000, {0xd0, 0x7f}, "D0 7F      BNE $1081"},
        {0x1000, {0xd0, 0x80}, "D0 80      BNE $0F82"},
        {0xfff0, {0xf0, 0x10}, "F0 10      BEQ $0002"},  // the target wraps at $FFFF
    };
    for (const auto &c : cases) {
        EXPECT_EQ(disassemble(c.address, c.bytes), c.text);
    }
}

// One line per instruction with the space's prefix; the bytes come through peek.
TEST(MonitorDisassembler, RangeListing)
{
    setup();
    const uint8_t program[] = {0xa9, 0x01, 0x8d, 0x20, 0xd0, 0x60};
    std::memcpy(s().memory + 0x1000, program, sizeof program);
    EXPECT_EQ(run("d 1000 1005"),
              ".C:1000   A9 01      LDA #$01\n"
              ".C:1002   8D 20 D0   STA $D020\n"
              ".C:1005   60         RTS\n");
    EXPECT_EQ(s().reads, 0u);
    EXPECT_EQ(mon_state.dot[e_comp_space], mon_addr_new(e_comp_space, 0x1006));
    // Without an end: the instructions starting within the next 40 bytes.
    std::memset(s().memory + 0x2000, 0xea, 64);
    const std::string out = run("d 2000");
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 40);
}

}  // namespace
