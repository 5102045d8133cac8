// The monitor's command parser: a recursive-descent reading of the command language with one
// token of lookahead. Numbers without a radix mark are read in the default radix (decimal
// where the digits say so), addresses carry their memory space, and each command runs as soon
// as its end (";" or the end of the line) is seen, so an error later in the line leaves the
// commands before it done. The commands themselves live in the modules they belong to.
#include "monitor/mon_parse.h"

#include <cstdio>
#include <string>
#include <vector>

#include "framework/lib.h"
#include "monitor/mon_breakpoint.h"
#include "monitor/mon_core.h"
#include "monitor/mon_cpu6502.h"
#include "monitor/mon_file.h"
#include "monitor/mon_lex.h"
#include "monitor/mon_memory.h"

namespace {

const char *const memmap_disabled = "Disabled. configure with --enable-memmap and recompile.\n";

void memmap_is_disabled(void) { mon_out("%s", memmap_disabled); }
void cpu_history(int) { memmap_is_disabled(); }

// Commands that take nothing, and what each runs.
const struct {
    int kind;
    void (*run)(void);
} bare_commands[] = {
    {CMD_IO, mon_ioreg_display},      {CMD_RETURN, mon_instruction_return}, {CMD_SCREEN, mon_display_screen},
    {CMD_BACKTRACE, mon_backtrace},   {CMD_MEMMAPZAP, memmap_is_disabled},  {CMD_CARTFREEZE, mon_cart_freeze},
    {CMD_PWD, mon_show_pwd},          {CMD_STOP, mon_end_recording},
};

// Commands with an optional count or type, -1 when it is left out.
const struct {
    int kind;
    void (*run)(int);
} count_commands[] = {
    {CMD_STEP, mon_instructions_step}, {CMD_NEXT, mon_instructions_next},
    {CMD_RESET, mon_reset_machine},    {CMD_CPUHISTORY, cpu_history},
};

bool is_number(int kind)
{
    switch (kind) {
    case H_NUMBER:
    case D_NUMBER:
    case O_NUMBER:
    case B_NUMBER:
    case H_RANGE_GUESS:
    case D_NUMBER_GUESS:
    case O_NUMBER_GUESS:
    case B_NUMBER_GUESS:
        return true;
    default:
        return false;
    }
}

bool is_memspace(int kind) { return kind >= MEM_COMP && kind <= MEM_DISK11; }

bool is_register(int kind)
{
    return (kind >= REG_B && kind <= REG_IYL) || kind == REG_A || kind == REG_X || kind == REG_Y;
}

bool is_register_form_token(int kind)
{
    return (kind >= REG_B && kind <= REG_IYL) || kind == REG_A || kind == REG_X || kind == REG_Y ||
           kind == COMMA || kind == L_PAREN || kind == R_PAREN || kind == ARG_IMMEDIATE || is_number(kind) ||
           kind == LABEL;
}

// Digits of a guess or a range text in a base; false when a character is no digit of it.
bool digits_in_base(const std::string &text, int base, long *value)
{
    long long v = 0;
    for (char c : text) {
        int d;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            d = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            d = c - 'A' + 10;
        } else {
            return false;
        }
        if (d >= base) {
            return false;
        }
        v = v * base + d;
        if (v > (1LL << 40)) {
            v = 1LL << 40;  // far too large for anything; it must not wrap
        }
    }
    *value = static_cast<long>(v);
    return true;
}

class parser {
public:
    parser(const char *line, bool assembly_line) : lex_(line, assembly_line), assembly_line_(assembly_line) {}

    // One command with its end; false on an error (code and column kept).
    bool command();
    bool finished() { return done_ || stop_ || peek().kind == END_OF_INPUT; }
    int error_code() const { return error_code_; }
    int error_column() const { return error_column_; }
    bool grammar_error() const { return grammar_error_; }
    const std::string &error_token() const { return error_token_; }

private:
    const mon_token_t &peek()
    {
        if (!have_token_) {
            token_ = lex_.next();
            have_token_ = true;
            last_column_ = token_.column;
            last_text_ = token_.kind == TRAIL ? std::string("end of line") : token_.text;
        }
        return token_;
    }
    mon_token_t take()
    {
        peek();
        have_token_ = false;
        return token_;
    }
    bool peek_is(int kind) { return peek().kind == kind; }
    void skip_comma()  // an optional separator
    {
        if (peek_is(COMMA)) {
            take();
        }
    }
    // The text of a token that must come next, or the error.
    bool token_text(int kind, int error, std::string *text)
    {
        if (!peek_is(kind)) {
            return fail(error);
        }
        *text = take().text;
        return true;
    }
    bool fail(int code, bool grammar = true)
    {
        return fail_at(code, last_column_, last_text_, grammar);
    }
    bool fail_at(int code, int column, const std::string &text, bool grammar = true)
    {
        if (error_code_ == ERR_NONE) {
            error_code_ = code;
            error_column_ = column;
            error_token_ = text;
            grammar_error_ = grammar;
        }
        return false;
    }

    bool end_cmd();
    bool number_value(const mon_token_t &t, long *value);
    bool number(long *value);
    bool checkpoint_number(int *number, bool required);
    bool expression(long *value);
    bool term(long *value);
    bool factor(long *value);
    bool can_start_expression() { return is_number(peek().kind) || peek_is('('); }
    bool optional_count(long *value);
    bool can_start_address() { return is_number(peek().kind) || is_memspace(peek().kind) || peek_is(LABEL); }
    bool address(mon_addr_t *address);
    bool address_range(mon_addr_t *start, mon_addr_t *end, bool required);
    bool optional_range(mon_addr_t *start, mon_addr_t *end);
    bool filename(std::string *name);
    bool device(long *value);
    bool data_list(bool hunt);
    bool condition(mon_cond_node_t **out);
    bool condition_operand(mon_cond_node_t **out, bool after_operator);
    bool instruction();
    bool assembly_line();
    bool assemble_command();
    bool registers_command();
    bool checkpoint_command(int kind);

    mon_scanner lex_;
    bool assembly_line_;
    mon_token_t token_;
    bool have_token_ = false;
    int last_column_ = 0;
    std::string last_text_;
    bool done_ = false;  // the end of the line is read
    bool stop_ = false;  // "exit" or "quit" ran: the rest of the line is not read
    int error_code_ = ERR_NONE;
    int error_column_ = 0;
    bool grammar_error_ = false;
    std::string error_token_;
};

// ---- Pieces ---------------------------------------------------------------------------------

bool parser::end_cmd()
{
    const int kind = peek().kind;
    if (kind == CMD_SEP) {
        take();
        return true;
    }
    if (kind == TRAIL || kind == END_OF_INPUT) {
        take();
        done_ = true;
        return true;
    }
    return fail(ERR_EXPECT_END_CMD);
}

bool parser::number_value(const mon_token_t &t, long *value)
{
    switch (t.kind) {
    case H_NUMBER:
    case D_NUMBER:
    case O_NUMBER:
    case B_NUMBER:
        *value = t.value;
        return true;
    default:
        break;
    }
    const int radix = mon_state.default_radix;
    int base;
    if (radix == e_hexadecimal) {
        base = 16;
    } else if (t.kind == D_NUMBER_GUESS || radix == e_decimal) {
        base = 10;
    } else if (t.kind == O_NUMBER_GUESS || radix == e_octal) {
        base = 8;
    } else {
        base = 2;
    }
    if (!digits_in_base(t.text, base, value)) {
        return fail_at(ERR_BAD_CMD, t.column, t.text);
    }
    return true;
}

bool parser::number(long *value)
{
    if (!is_number(peek().kind)) {
        return fail(ERR_BAD_CMD);
    }
    return number_value(take(), value);
}

bool parser::checkpoint_number(int *number, bool required)
{
    const mon_token_t &t = peek();
    long value = 0;
    bool ok = false;
    if (t.kind == D_NUMBER) {
        value = t.value;
        ok = true;
    } else if (t.kind == D_NUMBER_GUESS || t.kind == O_NUMBER_GUESS || t.kind == B_NUMBER_GUESS ||
               t.kind == H_RANGE_GUESS) {
        ok = digits_in_base(t.text, 10, &value);
    }
    if (!ok) {
        return required ? fail(ERR_EXPECT_CHECKNUM) : false;
    }
    take();
    *number = static_cast<int>(value);
    return true;
}

bool parser::expression(long *value)
{
    if (!term(value)) {
        return false;
    }
    while (peek_is('+') || peek_is('-')) {
        const bool add = take().kind == '+';
        long right = 0;
        if (!term(&right)) {
            return false;
        }
        *value = add ? *value + right : *value - right;
    }
    return true;
}

bool parser::term(long *value)
{
    if (!factor(value)) {
        return false;
    }
    while (peek_is('*') || peek_is('/')) {
        const bool multiply = take().kind == '*';
        long right = 0;
        if (!factor(&right)) {
            return false;
        }
        if (multiply) {
            *value *= right;
        } else {
            *value = right != 0 ? *value / right : 1;  // the language's rule for a division by 0
        }
    }
    return true;
}

bool parser::factor(long *value)
{
    if (peek_is('(')) {
        take();
        if (!expression(value)) {
            return false;
        }
        if (!peek_is(')')) {
            return fail(ERR_MISSING_CLOSE_PAREN);
        }
        take();
        return true;
    }
    return number(value);
}

// "[[,] expression]": *value stays as it was without one.
bool parser::optional_count(long *value)
{
    if (peek_is(COMMA)) {
        take();
        return expression(value);
    }
    if (can_start_expression()) {
        return expression(value);
    }
    return true;
}

bool parser::address(mon_addr_t *address)
{
    int space = e_default_space;
    if (is_memspace(peek().kind)) {
        space = static_cast<int>(take().value);
        skip_comma();
    } else if (peek_is(LABEL)) {
        const mon_token_t t = take();
        const int location = mon_symbol_table_lookup_addr(e_default_space, t.text.c_str());
        if (location < 0) {
            return fail_at(ERR_UNDEFINED_LABEL, t.column, t.text, false);
        }
        *address = mon_addr_new(e_default_space, static_cast<unsigned int>(location));
        return true;
    }
    if (!is_number(peek().kind)) {
        return fail(ERR_BAD_CMD);
    }
    const mon_token_t t = take();
    long value = 0;
    if (!number_value(t, &value)) {
        return false;
    }
    if (value < 0 || value > 0xffff) {
        return fail_at(ERR_ADDR_TOO_BIG, t.column, t.text, false);
    }
    *address = mon_addr_new(space, static_cast<unsigned int>(value));
    return true;
}

// "address [[,] address]" or, in hex radix, an 8-digit range text; a prefix before either
// gives both ends its space.
bool parser::address_range(mon_addr_t *start, mon_addr_t *end, bool required)
{
    if (is_memspace(peek().kind) || peek_is(H_RANGE_GUESS)) {
        int space = e_default_space;
        bool prefixed = false;
        if (is_memspace(peek().kind)) {
            space = static_cast<int>(take().value);
            prefixed = true;
            skip_comma();
        }
        if (peek_is(H_RANGE_GUESS) && mon_state.default_radix == e_hexadecimal) {
            const mon_token_t t = take();
            long s = 0, e = 0;
            digits_in_base(t.text.substr(0, 4), 16, &s);
            digits_in_base(t.text.substr(4, 4), 16, &e);
            *start = mon_addr_new(space, static_cast<unsigned int>(s));
            *end = mon_addr_new(space, static_cast<unsigned int>(e));
            return true;
        }
        if (prefixed) {
            if (!is_number(peek().kind)) {
                return fail(ERR_BAD_CMD);
            }
            const mon_token_t t = take();
            long value = 0;
            if (!number_value(t, &value)) {
                return false;
            }
            if (value < 0 || value > 0xffff) {
                return fail_at(ERR_ADDR_TOO_BIG, t.column, t.text, false);
            }
            *start = mon_addr_new(space, static_cast<unsigned int>(value));
        } else if (!address(start)) {
            return false;
        }
    } else if (!address(start)) {
        return false;
    }
    if (peek_is(COMMA)) {
        take();
        return address(end);
    }
    if (can_start_address()) {
        return address(end);
    }
    if (required) {
        return fail(ERR_BAD_CMD);
    }
    *end = MON_NO_ADDRESS;
    return true;
}

// An optional address or range: both ends stay absent without one.
bool parser::optional_range(mon_addr_t *start, mon_addr_t *end)
{
    *start = MON_NO_ADDRESS;
    *end = MON_NO_ADDRESS;
    if (!can_start_address()) {
        return true;
    }
    return address_range(start, end, false);
}

bool parser::filename(std::string *name)
{
    if (!peek_is(FILENAME)) {
        return fail(ERR_EXPECT_FILENAME);
    }
    *name = take().text;
    return true;
}

bool parser::device(long *value)
{
    if (!can_start_expression()) {
        return fail(ERR_EXPECT_DEVICE_NUM);
    }
    return expression(value);
}

bool parser::data_list(bool hunt)
{
    unsigned int items = 0;
    for (;;) {
        const int kind = peek().kind;
        if (kind == COMMA && items > 0) {
            take();
            continue;
        }
        if (is_number(kind)) {
            long value = 0;
            if (!number(&value)) {
                return false;
            }
            mon_add_number_to_buffer(static_cast<int>(value & 0xffff));
        } else if (kind == STRING) {
            mon_add_string_to_buffer(take().text.c_str());
        } else if (hunt && kind == MASK) {
            take();
            mon_add_number_masked_to_buffer(0, 0);
        } else {
            break;
        }
        items++;
    }
    return items > 0 ? true : fail(ERR_BAD_CMD);
}

bool parser::condition_operand(mon_cond_node_t **out, bool after_operator)
{
    const int missing = after_operator ? ERR_INCOMPLETE_COMPARE_OP : ERR_BAD_CMD;
    if (peek_is(L_PAREN)) {
        take();
        mon_cond_node_t *inner = nullptr;
        if (!condition(&inner)) {
            return false;
        }
        if (!peek_is(R_PAREN)) {
            mon_delete_conditional(inner);
            return fail(ERR_MISSING_CLOSE_PAREN);
        }
        take();
        inner->is_parenthized = true;
        *out = inner;
        return true;
    }
    int space = mon_state.default_space;
    if (is_memspace(peek().kind)) {
        space = static_cast<int>(take().value);
        if (!peek_is(REGISTER)) {
            return fail(ERR_BAD_CMD);
        }
    }
    auto *node = static_cast<mon_cond_node_t *>(lib_calloc(1, sizeof(mon_cond_node_t)));
    if (peek_is(REGISTER)) {
        node->is_reg = true;
        node->reg = (space << 16) | static_cast<int>(take().value);
    } else if (is_number(peek().kind)) {
        long value = 0;
        if (!number(&value)) {
            lib_free(node);
            return false;
        }
        node->value = static_cast<int>(value);
    } else {
        lib_free(node);
        return fail(missing);
    }
    *out = node;
    return true;
}

bool parser::condition(mon_cond_node_t **out)
{
    mon_cond_node_t *left = nullptr;
    if (!condition_operand(&left, false)) {
        return false;
    }
    while (peek_is(COMPARE_OP)) {
        const int op = static_cast<int>(take().value);
        mon_cond_node_t *right = nullptr;
        if (!condition_operand(&right, true)) {
            mon_delete_conditional(left);
            return false;
        }
        auto *node = static_cast<mon_cond_node_t *>(lib_calloc(1, sizeof(mon_cond_node_t)));
        node->operation = op;
        node->child1 = left;
        node->child2 = right;
        left = node;
    }
    *out = left;
    return true;
}

// ---- Assembly -------------------------------------------------------------------------------

bool parser::instruction()
{
    if (!peek_is(OPCODE)) {
        return fail(ERR_BAD_CMD);
    }
    const std::string mnemonic = take().text;
    std::vector<mon_token_t> tokens;
    while (!peek_is(TRAIL) && !peek_is(INST_SEP) && !peek_is(END_OF_INPUT)) {
        tokens.push_back(take());
    }
    // The numbers of the operand, each within 16 bits.
    std::vector<long> values;
    for (const mon_token_t &t : tokens) {
        long value = 0;
        if (t.kind == LABEL) {
            const int location = mon_symbol_table_lookup_addr(e_default_space, t.text.c_str());
            if (location < 0) {
                return fail_at(ERR_UNDEFINED_LABEL, t.column, t.text, false);
            }
            value = location;
        } else if (is_number(t.kind)) {
            if (!number_value(t, &value)) {
                return false;
            }
            if (value < 0 || value > 0xffff) {
                return fail_at(ERR_ADDR_TOO_BIG, t.column, t.text, false);
            }
        }
        values.push_back(value);
    }
    auto kinds_are = [&](std::initializer_list<int> kinds) {
        if (kinds.size() != tokens.size()) {
            return false;
        }
        size_t i = 0;
        for (int k : kinds) {
            const int actual = tokens[i].kind == LABEL ? H_NUMBER : (is_number(tokens[i].kind) ? H_NUMBER : tokens[i].kind);
            if (actual != k) {
                return false;
            }
            i++;
        }
        return true;
    };
    int mode = -1;
    long value = 0;
    if (tokens.empty()) {
        mode = ASM_ADDR_MODE_IMPLIED;
    } else if (kinds_are({REG_A})) {
        mode = ASM_ADDR_MODE_ACCUMULATOR;
    } else if (kinds_are({ARG_IMMEDIATE, H_NUMBER})) {
        value = values[1];
        mode = value <= 0xff ? ASM_ADDR_MODE_IMMEDIATE : ASM_ADDR_MODE_IMMEDIATE_16;
    } else if (kinds_are({H_NUMBER})) {
        value = values[0];
        mode = value <= 0xff ? ASM_ADDR_MODE_ZERO_PAGE : ASM_ADDR_MODE_ABSOLUTE;
    } else if (kinds_are({H_NUMBER, COMMA, REG_X})) {
        value = values[0];
        mode = value <= 0xff ? ASM_ADDR_MODE_ZERO_PAGE_X : ASM_ADDR_MODE_ABSOLUTE_X;
    } else if (kinds_are({H_NUMBER, COMMA, REG_Y})) {
        value = values[0];
        mode = value <= 0xff ? ASM_ADDR_MODE_ZERO_PAGE_Y : ASM_ADDR_MODE_ABSOLUTE_Y;
    } else if (kinds_are({L_PAREN, H_NUMBER, R_PAREN})) {
        value = values[1];
        mode = ASM_ADDR_MODE_ABS_INDIRECT;
    } else if (kinds_are({L_PAREN, H_NUMBER, COMMA, REG_X, R_PAREN})) {
        value = values[1];
        mode = ASM_ADDR_MODE_INDIRECT_X;
    } else if (kinds_are({L_PAREN, H_NUMBER, R_PAREN, COMMA, REG_Y})) {
        value = values[1];
        mode = ASM_ADDR_MODE_INDIRECT_Y;
    } else {
        bool any_register = false;
        for (const mon_token_t &t : tokens) {
            if (!is_register_form_token(t.kind)) {
                return fail_at(ERR_BAD_CMD, t.column, t.text);
            }
            any_register = any_register || is_register(t.kind);
        }
        if (!any_register) {
            return fail(ERR_BAD_CMD);
        }
        mode = ASM_ADDR_MODE_REGISTER;  // the register forms: no 6502 instruction has one
    }
    const monitor_cpu_type_t &cpu = mon_state.current_cpu;
    if (cpu.assemble != nullptr) {
        cpu.assemble(mnemonic.c_str(), mon_operand(mode, static_cast<unsigned int>(value)));
    }
    return true;
}

// A line in assembly mode: one instruction; an empty line leaves assembly mode.
bool parser::assembly_line()
{
    if (peek_is(TRAIL) || peek_is(END_OF_INPUT)) {
        take();
        done_ = true;
        mon_state.asm_mode = false;
        return true;
    }
    if (!instruction()) {
        return false;
    }
    if (!peek_is(TRAIL) && !peek_is(END_OF_INPUT)) {
        return fail(ERR_EXPECT_END_CMD);
    }
    take();
    done_ = true;
    return true;
}

// "a address [instruction [: instruction]...]": several instructions leave assembly mode.
bool parser::assemble_command()
{
    mon_addr_t at = MON_NO_ADDRESS;
    if (!address(&at)) {
        return false;
    }
    mon_start_assemble_mode(at);
    lex_.enter_assembly();
    bool several = false;
    if (!peek_is(TRAIL) && !peek_is(END_OF_INPUT)) {
        for (;;) {
            if (!instruction()) {
                return false;
            }
            if (!peek_is(INST_SEP)) {
                break;
            }
            take();
            several = true;
            if (peek_is(TRAIL) || peek_is(END_OF_INPUT)) {
                break;
            }
        }
    }
    if (!peek_is(TRAIL) && !peek_is(END_OF_INPUT)) {
        return fail(ERR_EXPECT_END_CMD);
    }
    take();
    done_ = true;
    if (several) {
        mon_state.asm_mode = false;
    }
    return true;
}

// ---- Commands -------------------------------------------------------------------------------

bool parser::registers_command()
{
    const int space = mon_state.default_space;
    const monitor_cpu_type_t &cpu = mon_state.current_cpu;
    if (!peek_is(REGISTER)) {
        if (!end_cmd()) {
            return false;
        }
        if (cpu.register_print != nullptr) {
            cpu.register_print(space);
        }
        return true;
    }
    for (;;) {
        if (!peek_is(REGISTER)) {
            return fail(ERR_BAD_CMD);
        }
        const int reg = static_cast<int>(take().value);
        if (!peek_is(EQUALS)) {
            return fail(ERR_BAD_CMD);
        }
        take();
        long value = 0;
        if (!number(&value)) {
            return false;
        }
        // Each assignment is made as soon as it is read.
        if (cpu.register_set != nullptr) {
            cpu.register_set(space, reg, static_cast<unsigned int>(value));
        }
        if (!peek_is(REG_ASGN_SEP)) {
            break;
        }
        take();
    }
    return end_cmd();
}

// break, until, trace and watch.
bool parser::checkpoint_command(int kind)
{
    bool load = kind == CMD_WATCH;
    bool store = kind == CMD_WATCH;
    bool op_given = false;
    if (kind == CMD_WATCH && peek_is(MEM_OP)) {
        const bool is_store = take().value == 1;
        load = !is_store;
        store = is_store;
        op_given = true;
        skip_comma();
    }
    mon_addr_t start = MON_NO_ADDRESS;
    mon_addr_t end = MON_NO_ADDRESS;
    if (op_given || can_start_address()) {
        if (!address_range(&start, &end, false)) {
            return false;
        }
    }
    mon_cond_node_t *cond = nullptr;
    if (kind == CMD_BREAK && mon_addr_is_valid(start) && peek_is(IF)) {
        take();
        if (!condition(&cond)) {
            return false;
        }
    }
    if (!end_cmd()) {
        mon_delete_conditional(cond);
        return false;
    }
    if (!mon_addr_is_valid(start)) {
        mon_checkpoint_print_all();
        return true;
    }
    const int number = mon_checkpoint_add_and_print(start, end, kind == CMD_TRACE, load, store, kind == CMD_UNTIL);
    if (cond != nullptr) {
        if (number > 0) {
            mon_checkpoint_set_condition(number, cond);
        } else {
            mon_delete_conditional(cond);
        }
    }
    return true;
}

bool parser::command()
{
    if (assembly_line_) {
        return assembly_line();
    }
    const mon_token_t keyword = peek();
    if (keyword.kind == TRAIL || keyword.kind == END_OF_INPUT) {
        take();
        done_ = true;
        return true;
    }
    if (keyword.kind < CMD_ENTER_DATA && keyword.kind != CONVERT_OP) {
        return fail(ERR_BAD_CMD);  // no keyword: an unknown command
    }
    take();

    mon_addr_t start = MON_NO_ADDRESS;
    mon_addr_t end = MON_NO_ADDRESS;
    mon_addr_t dest = MON_NO_ADDRESS;
    long value = 0;
    long value2 = 0;
    int number = 0;
    std::string text;
    std::string text2;

    for (const auto &c : bare_commands) {
        if (c.kind == keyword.kind) {
            if (!end_cmd()) {
                return false;
            }
            c.run();
            return true;
        }
    }
    for (const auto &c : count_commands) {
        if (c.kind == keyword.kind) {
            value = -1;
            if (!optional_count(&value) || !end_cmd()) {
                return false;
            }
            c.run(static_cast<int>(value));
            return true;
        }
    }

    switch (keyword.kind) {
    // ---- Machine and monitor state
    case CMD_BANK: {
        int space = e_default_space;
        if (is_memspace(peek().kind)) {
            space = static_cast<int>(take().value);
            skip_comma();
        }
        const bool named = peek_is(BANKNAME);
        if (named) {
            text = take().text;
        }
        if (!end_cmd()) {
            return false;
        }
        mon_bank_command(space, named ? text.c_str() : nullptr);
        return true;
    }
    case CMD_GOTO:
        if (!address(&start) || !end_cmd()) {
            return false;
        }
        mon_jump(start);
        return true;
    case CMD_CPU:
        if (!token_text(CPUTYPE, ERR_BAD_CMD, &text)) {
            return false;
        }
        if (!end_cmd()) {
            return false;
        }
        mon_cpu_type_set(text.c_str());
        return true;
    case CMD_DUMP:
    case CMD_UNDUMP: {
        if (!filename(&text) || !end_cmd()) {
            return false;
        }
        const monitor_machine_t &machine = mon_machine();
        if (keyword.kind == CMD_DUMP) {
            if (machine.write_snapshot == nullptr || machine.write_snapshot(text.c_str(), 0, 0, 0) < 0) {
                mon_out("Failed to save snapshot `%s'.\n", text.c_str());
            }
        } else if (machine.read_snapshot == nullptr || machine.read_snapshot(text.c_str(), 0) < 0) {
            mon_out("Failed to load snapshot `%s'.\n", text.c_str());
        }
        return true;
    }
    case CMD_MEMMAPSHOW:
        if (peek_is(COMMA) || can_start_expression()) {
            if (!optional_count(&value) || !optional_range(&start, &end)) {
                return false;
            }
        }
        if (!end_cmd()) {
            return false;
        }
        mon_out("%s", memmap_disabled);
        return true;
    case CMD_MEMMAPSAVE:
        if (!filename(&text)) {
            return false;
        }
        skip_comma();
        if (!expression(&value) || !end_cmd()) {
            return false;
        }
        mon_out("%s", memmap_disabled);
        return true;
    case CMD_SCREENSHOT:
        value = -1;
        if (!filename(&text) || !optional_count(&value) || !end_cmd()) {
            return false;
        }
        mon_screenshot_save(text.c_str(), static_cast<int>(value));
        return true;
    case CMD_RESOURCE_GET:
        if (!token_text(STRING, ERR_BAD_CMD, &text)) {
            return false;
        }
        if (!end_cmd()) {
            return false;
        }
        mon_resource_get(text.c_str());
        return true;
    case CMD_RESOURCE_SET:
        if (!token_text(STRING, ERR_BAD_CMD, &text)) {
            return false;
        }
        if (!token_text(STRING, ERR_BAD_CMD, &text2)) {
            return false;
        }
        if (!end_cmd()) {
            return false;
        }
        mon_resource_set(text.c_str(), text2.c_str());
        return true;
    case CMD_TAPECTRL:
        skip_comma();
        if (!expression(&value) || !end_cmd()) {
            return false;
        }
        mon_tape_ctrl(static_cast<int>(value));
        return true;
    case CMD_REGISTERS:
        return registers_command();
    case CMD_SIDEFX: {
        const bool given = peek_is(TOGGLE);
        if (given) {
            value = take().value;
        }
        if (!end_cmd()) {
            return false;
        }
        if (!given) {
            mon_out("I/O side effects are %s\n", mon_state.sidefx ? "enabled" : "disabled");
        } else if (value == 2) {
            mon_state.sidefx = !mon_state.sidefx;
        } else {
            mon_state.sidefx = value != 0;
        }
        return true;
    }
    case CMD_RADIX: {
        const bool given = peek_is(RADIX_TYPE);
        if (given) {
            value = take().value;
        }
        if (!end_cmd()) {
            return false;
        }
        if (given) {
            mon_state.default_radix = static_cast<int>(value);
        } else {
            static const char *const radix_names[] = {"Unknown", "Hexadecimal", "Decimal", "Octal", "Binary"};
            const int r = mon_state.default_radix;
            mon_out("Default radix is %s\n", r >= 1 && r <= 4 ? radix_names[r] : radix_names[0]);
        }
        return true;
    }
    case CMD_DEVICE: {
        if (!is_memspace(peek().kind)) {
            return fail(ERR_BAD_CMD);
        }
        const int space = static_cast<int>(take().value);
        if (!end_cmd()) {
            return false;
        }
        mon_out("Setting default device to `%s'\n", mon_memspace_name(space));
        mon_state.default_space = space;
        return true;
    }
    case CMD_QUIT:
    case CMD_EXIT:
        if (!end_cmd()) {
            return false;
        }
        mon_state.exit_counter = keyword.kind == CMD_QUIT ? 2 : 1;
        stop_ = true;
        return true;

    // ---- Labels, assembly and memory
    case CMD_LOAD_LABELS:
    case CMD_PLAYBACK:
    case CMD_SAVE_LABELS:
    case CMD_RECORD:
        if (!filename(&text) || !end_cmd()) {
            return false;
        }
        if (keyword.kind == CMD_SAVE_LABELS) {
            mon_save_symbols(mon_state.default_space, text.c_str());
        } else if (keyword.kind == CMD_RECORD) {
            mon_record_commands(text.c_str());
        } else {
            mon_playback_request(text.c_str());
        }
        return true;
    case CMD_ADD_LABEL:
        if (!address(&start)) {
            return false;
        }
        skip_comma();
        if (!token_text(LABEL, ERR_BAD_CMD, &text)) {
            return false;
        }
        if (!end_cmd()) {
            return false;
        }
        mon_add_name_to_symbol_table(start, lib_strdup(text.c_str()));
        return true;
    case CMD_DEL_LABEL: {
        int space = e_default_space;
        if (is_memspace(peek().kind)) {
            space = static_cast<int>(take().value);
            skip_comma();
        }
        if (!token_text(LABEL, ERR_BAD_CMD, &text)) {
            return false;
        }
        if (!end_cmd()) {
            return false;
        }
        mon_remove_name_from_symbol_table(space, lib_strdup(text.c_str()));
        return true;
    }
    case CMD_SHOW_LABELS: {
        int space = mon_state.default_space;
        if (is_memspace(peek().kind)) {
            space = static_cast<int>(take().value);
        }
        if (!end_cmd()) {
            return false;
        }
        mon_print_symbol_table(space);
        return true;
    }
    case CMD_ASSEMBLE:
        return assemble_command();
    case CMD_DISASSEMBLE:
        if (!optional_range(&start, &end) || !end_cmd()) {
            return false;
        }
        mon_disassemble_lines(start, end);
        return true;
    case CMD_MOVE:
    case CMD_COMPARE:
        if (!address_range(&start, &end, true)) {
            return false;
        }
        skip_comma();
        if (!address(&dest) || !end_cmd()) {
            return false;
        }
        if (keyword.kind == CMD_MOVE) {
            mon_memory_move(start, end, dest);
        } else {
            mon_memory_compare(start, end, dest);
        }
        return true;
    case CMD_FILL:
    case CMD_HUNT:
        if (!address_range(&start, &end, true)) {
            return false;
        }
        skip_comma();
        if (!data_list(keyword.kind == CMD_HUNT) || !end_cmd()) {
            return false;
        }
        if (keyword.kind == CMD_FILL) {
            mon_memory_fill(start, end);
        } else {
            mon_memory_hunt(start, end);
        }
        return true;
    case CMD_MEM_DISPLAY: {
        int radix = mon_state.default_radix;
        if (peek_is(RADIX_TYPE)) {
            radix = static_cast<int>(take().value);
            skip_comma();
            if (!address_range(&start, &end, false)) {
                return false;
            }
        } else if (!optional_range(&start, &end)) {
            return false;
        }
        if (!end_cmd()) {
            return false;
        }
        mon_memory_display(radix, start, end, false);
        return true;
    }
    case CMD_CHAR_DISPLAY:
    case CMD_SPRITE_DISPLAY:
        if (!optional_range(&start, &end) || !end_cmd()) {
            return false;
        }
        if (keyword.kind == CMD_CHAR_DISPLAY) {
            mon_memory_display_bits(start, end, 8, 8);
        } else {
            mon_memory_display_bits(start, end, 24, 21);
        }
        return true;
    case CMD_TEXT_DISPLAY:
    case CMD_SCREENCODE_DISPLAY:
        if (!optional_range(&start, &end) || !end_cmd()) {
            return false;
        }
        mon_memory_display(e_text, start, end, keyword.kind == CMD_SCREENCODE_DISPLAY);
        return true;
    case CMD_ENTER_DATA:
        if (!address(&start) || !data_list(false) || !end_cmd()) {
            return false;
        }
        mon_memory_fill(start, MON_NO_ADDRESS);
        return true;

    // ---- Checkpoints
    case CMD_BREAK:
    case CMD_UNTIL:
    case CMD_TRACE:
    case CMD_WATCH:
        return checkpoint_command(keyword.kind);
    case CMD_CHECKPT_ON:
    case CMD_CHECKPT_OFF:
        if (!checkpoint_number(&number, true) || !end_cmd()) {
            return false;
        }
        mon_checkpoint_switch(keyword.kind == CMD_CHECKPT_ON ? 1 : 0, number);
        return true;
    case CMD_IGNORE:
        value = 1;
        if (!checkpoint_number(&number, true) || !optional_count(&value) || !end_cmd()) {
            return false;
        }
        mon_checkpoint_set_ignore_count(number, static_cast<int>(value));
        return true;
    case CMD_DELETE: {
        const bool given = checkpoint_number(&number, false);
        if (!end_cmd()) {
            return false;
        }
        mon_checkpoint_delete(given ? number : -1);
        return true;
    }
    case CMD_CONDITION: {
        if (!checkpoint_number(&number, true)) {
            return false;
        }
        if (!peek_is(IF)) {
            return fail(ERR_BAD_CMD);
        }
        take();
        mon_cond_node_t *cond = nullptr;
        if (!condition(&cond)) {
            return false;
        }
        if (!end_cmd()) {
            mon_delete_conditional(cond);
            return false;
        }
        mon_checkpoint_set_condition(number, cond);
        return true;
    }
    case CMD_COMMAND:
        if (!checkpoint_number(&number, true)) {
            return false;
        }
        skip_comma();
        if (!token_text(STRING, ERR_EXPECT_STRING, &text)) {
            return false;
        }
        if (!end_cmd()) {
            return false;
        }
        mon_checkpoint_set_command(number, lib_strdup(text.c_str()));
        return true;

    // ---- Disks, files and others
    case CMD_DISK:
    case CMD_CHDIR:
    case CMD_KEYBUF:
        if (!token_text(R_O_L, ERR_BAD_CMD, &text)) {
            return false;
        }
        if (!end_cmd()) {
            return false;
        }
        if (keyword.kind == CMD_DISK) {
            mon_drive_execute_disk_cmd(text.c_str());
        } else if (keyword.kind == CMD_CHDIR) {
            mon_change_dir(text.c_str());
        } else {
            mon_keyboard_feed(text.c_str());
        }
        return true;
    case CMD_DIR:
    case CMD_HELP: {
        const bool given = peek_is(R_O_L);
        if (given) {
            text = take().text;
        }
        if (!end_cmd()) {
            return false;
        }
        if (keyword.kind == CMD_DIR) {
            mon_show_dir(given ? text.c_str() : nullptr);
        } else {
            mon_print_help(given ? text.c_str() : nullptr);
        }
        return true;
    }
    case CMD_PRINT:
        if (!expression(&value) || !end_cmd()) {
            return false;
        }
        mon_out("\t%d\n", static_cast<int>(value));
        return true;
    case CONVERT_OP:
        if (!expression(&value) || !end_cmd()) {
            return false;
        }
        mon_print_convert(static_cast<int>(value));
        return true;
    case CMD_LOAD:
    case CMD_BLOAD:
        if (!filename(&text) || !device(&value)) {
            return false;
        }
        if (peek_is(COMMA)) {
            take();
            if (!address(&start)) {
                return false;
            }
        } else if (can_start_address() && !address(&start)) {
            return false;
        }
        if (!end_cmd()) {
            return false;
        }
        mon_file_load(text.c_str(), static_cast<int>(value), start, keyword.kind == CMD_BLOAD);
        return true;
    case CMD_SAVE:
    case CMD_BSAVE:
        if (!filename(&text) || !device(&value)) {
            return false;
        }
        if (!can_start_address()) {
            return fail(ERR_EXPECT_ADDRESS);
        }
        if (!address_range(&start, &end, true) || !end_cmd()) {
            return false;
        }
        mon_file_save(text.c_str(), static_cast<int>(value), start, end, keyword.kind == CMD_BSAVE);
        return true;
    case CMD_BLOCK_READ:
    case CMD_BLOCK_WRITE:
        if (!expression(&value) || !expression(&value2)) {
            return false;
        }
        if (keyword.kind == CMD_BLOCK_WRITE) {
            if (!address(&start)) {
                return false;
            }
        } else if (peek_is(COMMA)) {
            take();
            if (!address(&start)) {
                return false;
            }
        } else if (can_start_address() && !address(&start)) {
            return false;
        }
        if (!end_cmd()) {
            return false;
        }
        mon_drive_block_cmd(keyword.kind == CMD_BLOCK_WRITE, static_cast<int>(value), static_cast<int>(value2), start);
        return true;
    case CMD_ATTACH:
        if (!filename(&text) || !expression(&value) || !end_cmd()) {
            return false;
        }
        mon_attach(text.c_str(), static_cast<int>(value));
        return true;
    case CMD_DETACH:
        if (!expression(&value) || !end_cmd()) {
            return false;
        }
        mon_detach(static_cast<int>(value));
        return true;
    default:
        return fail(ERR_BAD_CMD);
    }
}

}  // namespace

const char *mon_parse_error_message(int code)
{
    switch (code) {
    case ERR_EXPECT_CHECKNUM:
        return "Checkpoint number expected:\n";
    case ERR_EXPECT_END_CMD:
        return "Unexpected token:\n";
    case ERR_MISSING_CLOSE_PAREN:
        return "')' expected:\n";
    case ERR_INCOMPLETE_COMPARE_OP:
        return "Compare operation missing an operand:\n";
    case ERR_EXPECT_FILENAME:
        return "Expecting a filename:\n";
    case ERR_ADDR_TOO_BIG:
        return "Address too large:\n";
    case ERR_EXPECT_STRING:
        return "Expecting a string.\n";
    case ERR_UNDEFINED_LABEL:
        return "Found an undefined label.\n";
    case ERR_EXPECT_DEVICE_NUM:
        return "Expecting a device number.\n";
    case ERR_EXPECT_ADDRESS:
        return "Expecting an address.\n";
    case ERR_BAD_CMD:
    default:
        return "Wrong syntax:\n";
    }
}

void mon_parse_and_execute_line(const char *line)
{
    if (line == nullptr) {
        return;
    }
    parser p(line, mon_state.asm_mode);
    while (!p.finished()) {
        if (!p.command()) {
            mon_out("ERROR -- %s", mon_parse_error_message(p.error_code()));
            mon_out("  %s\n", line);
            mon_out("%*s  ^\n", p.error_column(), "");
            if (p.grammar_error()) {
                std::fprintf(stderr, "ERR:syntax error, unexpected `%s'\n", p.error_token().c_str());
            }
            mon_state.asm_mode = false;
            mon_clear_buffer();  // no data of the failed command waits for the next one
            return;
        }
    }
}
