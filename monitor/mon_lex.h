// The scanner of the monitor's command language: ten states, each with its own rules (the
// longest match wins, equal lengths go to the earlier rule), turning one command line into
// tokens. The parser (mon_parse.cpp) asks for one token at a time and moves the scanner into
// the assembly state after the address of "a"; the keywords of the command state are those of
// the parser's command table.
#pragma once

#include <string>

// Token kinds. A plain character is its own kind (0-255).
enum mon_token_kind_t {
    H_NUMBER = 256,
    D_NUMBER,
    O_NUMBER,
    B_NUMBER,
    H_RANGE_GUESS,
    D_NUMBER_GUESS,
    O_NUMBER_GUESS,
    B_NUMBER_GUESS,
    CONVERT_OP,
    MEM_OP,
    IF,
    MEM_COMP,
    MEM_DISK8,
    MEM_DISK9,
    MEM_DISK10,
    MEM_DISK11,
    REG_ASGN_SEP,
    EQUALS,
    TRAIL,
    CMD_SEP,
    L_PAREN,
    R_PAREN,
    ARG_IMMEDIATE,
    REG_A,
    REG_X,
    REG_Y,
    COMMA,
    INST_SEP,
    REG_B,
    REG_C,
    REG_D,
    REG_E,
    REG_H,
    REG_L,
    REG_AF,
    REG_BC,
    REG_DE,
    REG_HL,
    REG_IX,
    REG_IY,
    REG_SP,
    REG_IXH,
    REG_IXL,
    REG_IYH,
    REG_IYL,
    STRING,
    FILENAME,
    R_O_L,
    OPCODE,
    LABEL,
    BANKNAME,
    CPUTYPE,
    REGISTER,
    COMPARE_OP,
    RADIX_TYPE,
    INPUT_SPEC,
    TOGGLE,
    MASK,
    END_OF_INPUT,  // behind the line's end
    // One token per command keyword.
    CMD_ENTER_DATA,
    CMD_DISK,
    CMD_ASSEMBLE,
    CMD_ADD_LABEL,
    CMD_ATTACH,
    CMD_BANK,
    CMD_BLOAD,
    CMD_BLOCK_READ,
    CMD_BREAK,
    CMD_BSAVE,
    CMD_BACKTRACE,
    CMD_BLOCK_WRITE,
    CMD_CARTFREEZE,
    CMD_CHDIR,
    CMD_COMMAND,
    CMD_COMPARE,
    CMD_CONDITION,
    CMD_CPU,
    CMD_CPUHISTORY,
    CMD_DIR,
    CMD_DISASSEMBLE,
    CMD_DELETE,
    CMD_DEL_LABEL,
    CMD_DEVICE,
    CMD_DETACH,
    CMD_CHECKPT_OFF,
    CMD_DUMP,
    CMD_CHECKPT_ON,
    CMD_EXIT,
    CMD_FILL,
    CMD_GOTO,
    CMD_HELP,
    CMD_HUNT,
    CMD_TEXT_DISPLAY,
    CMD_SCREENCODE_DISPLAY,
    CMD_IGNORE,
    CMD_IO,
    CMD_KEYBUF,
    CMD_LOAD,
    CMD_LOAD_LABELS,
    CMD_MEM_DISPLAY,
    CMD_CHAR_DISPLAY,
    CMD_MEMMAPSAVE,
    CMD_MEMMAPSHOW,
    CMD_MEMMAPZAP,
    CMD_MOVE,
    CMD_SPRITE_DISPLAY,
    CMD_NEXT,
    CMD_PLAYBACK,
    CMD_PRINT,
    CMD_PWD,
    CMD_QUIT,
    CMD_RADIX,
    CMD_RECORD,
    CMD_REGISTERS,
    CMD_RESET,
    CMD_RESOURCE_GET,
    CMD_RESOURCE_SET,
    CMD_RETURN,
    CMD_SAVE,
    CMD_SAVE_LABELS,
    CMD_SCREEN,
    CMD_SCREENSHOT,
    CMD_SHOW_LABELS,
    CMD_SIDEFX,
    CMD_STEP,
    CMD_STOP,
    CMD_TAPECTRL,
    CMD_TRACE,
    CMD_UNTIL,
    CMD_UNDUMP,
    CMD_WATCH,
};

// The scanner's states.
enum mon_lex_state_t {
    LEX_COMMAND,
    LEX_ARGUMENTS,
    LEX_FILENAME,
    LEX_STRING,
    LEX_REST_OF_LINE,
    LEX_ASSEMBLY,
    LEX_CONDITION,
    LEX_REGISTER,
    LEX_BANK,
    LEX_CPUTYPE,
};

// ---- mon_parse.cpp -----------------------------------------------------------------------

// A command of the language: its keyword, its short form ("" when it has none), its token
// and the scanner state its arguments are read in. The table, defined with the handlers of
// the commands, holds each command once; the scanner takes its keywords from it and the
// help its names.
struct mon_command_t {
    const char *name;
    const char *short_form;
    int kind;
    mon_lex_state_t next_state;
};
unsigned int mon_command_count(void);
const mon_command_t *mon_command_at(unsigned int index);  // nullptr past the end
const mon_command_t *mon_command_of(int kind);            // nullptr for a token that is no command

// ---- mon_lex.cpp -------------------------------------------------------------------------

// The value of digits in a base, values past 40 bits held at that limit (too large for any
// use, they must not wrap into a small one); false when a character is no digit of the base.
bool mon_digits_value(const char *digits, size_t length, int base, long *value);

struct mon_token_t {
    int kind = END_OF_INPUT;
    long value = 0;    // numbers and the values of TOGGLE, MEM_OP, RADIX_TYPE, INPUT_SPEC,
                       // REGISTER and COMPARE_OP
    std::string text;  // guesses, strings, names, labels, opcodes
    int column = 0;    // where it began in the line
};

// One line of input. Columns count from the start of the line.
class mon_scanner {
public:
    // assembly_mode: the line is an assembly line.
    mon_scanner(const char *line, bool assembly_mode);
    mon_token_t next();
    // The address of "a" is complete: the rest of the line is assembly.
    void enter_assembly();
    mon_lex_state_t state() const { return state_; }

private:
    mon_token_t scan_command();
    mon_token_t scan_arguments();
    mon_token_t scan_filename();
    mon_token_t scan_string();
    mon_token_t scan_rest_of_line();
    mon_token_t scan_assembly();
    mon_token_t scan_condition();
    mon_token_t scan_register();
    mon_token_t scan_bank();
    mon_token_t scan_cputype();
    mon_token_t make(int kind, size_t length, long value = 0);
    // The token of the longest match, or the character at the position when none matched.
    mon_token_t make_or_char(int kind, size_t length, long value);
    mon_token_t single_char();
    void skip_blanks();

    std::string buffer_;  // the line with its newline
    size_t pos_ = 0;
    mon_lex_state_t state_ = LEX_COMMAND;
    bool new_command_ = true;
    bool assembly_mode_;
    bool in_parentheses_ = false;
    bool expect_opcode_ = false;  // the next word of the assembly state is a mnemonic
};
