// The monitor's command parser: a recursive-descent reading of the command language with one
// token of lookahead. Numbers without a radix mark are read in the default radix (decimal
// where the digits say so), addresses carry their memory space, and each command runs as soon
// as its end (";" or the end of the line) is seen, so an error later in the line leaves the
// commands before it done. The command table at the end gives each keyword its short form,
// the scanner state of its arguments and the handler that reads them; the commands themselves
// live in the modules they belong to.
#include "monitor/mon_parse.h"

#include <cstdio>
#include <iterator>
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

// True for marked numbers and for the guesses, whose base number_value() settles later from the
// default radix. H_RANGE_GUESS counts as a number too, so code that wants to read it as a range
// must test for it before asking this.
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

// Relies on the memory space tokens having consecutive values from MEM_COMP to MEM_DISK11; a new
// one must be placed inside that run to be accepted as a prefix.
bool is_memspace(int kind) { return kind >= MEM_COMP && kind <= MEM_DISK11; }

bool is_register(int kind)
{
    // One consecutive run of token values plus A, X and Y, which are tested by themselves because
    // they also have shapes of their own in instruction().
    return (kind >= REG_B && kind <= REG_IYL) || kind == REG_A || kind == REG_X || kind == REG_Y;
}

// Decides which tokens may stand in an operand that matched none of the 6502 shapes. instruction()
// reports the first token refused here, so the error column points at the culprit and not at the
// end of the operand.
bool is_register_form_token(int kind)
{
    return is_register(kind) || kind == COMMA || kind == L_PAREN || kind == R_PAREN || kind == ARG_IMMEDIATE ||
           is_number(kind) || kind == LABEL;
}

// Digits of a guess or a range text in a base; false when a character is no digit of it.
bool digits_in_base(const std::string &text, int base, long *value)
{
    return mon_digits_value(text.c_str(), text.size(), base, value);
}

// What a command of a shared argument shape runs; its row fills the one its shape calls.
struct action_t {
    // The shared handlers call their member without a null test, so the handler in a row and the
    // member it fills must agree: a row with parser::count has to fill number.
    void (*none)(void) = nullptr;                                    // no arguments
    void (*number)(int) = nullptr;                                   // a count, an expression, a checkpoint number
    void (*text)(const char *) = nullptr;                            // a file name or the rest of the line
    void (*range)(mon_addr_t, mon_addr_t) = nullptr;                 // an address or range, a range with data
    void (*range_to)(mon_addr_t, mon_addr_t, mon_addr_t) = nullptr;  // a range and an address
};

// Declared ahead because the two types need each other: the handlers take a row, and a row holds a
// pointer to a handler.
struct command_row;

// Reads one line and is then thrown away. The caller alternates finished() and command(); each
// command() call consumes one command with its separator and runs it. After a false return the
// error fields describe the first failure, and the object is not meant to go on, since the rest of
// the failed command is still unread.
class parser {
public:
    // The mode is fixed for the whole line here. A line that itself starts assembly is handled by
    // assemble(), which switches the scanner midway and leaves this flag false.
    parser(const char *line, bool assembly_line) : lex_(line, assembly_line), assembly_line_(assembly_line) {}

    // One command with its end; false on an error (code and column kept).
    bool command();
    // The flags are tested before peek(), so no further token is scanned once the line has ended
    // or a leaving command has run.
    bool finished() { return done_ || stop_ || peek().kind == END_OF_INPUT; }
    int error_code() const { return error_code_; }
    int error_column() const { return error_column_; }
    // False for errors of meaning, such as an undefined label or an address above 0xffff; the
    // caller then leaves out the syntax error line on stderr.
    bool grammar_error() const { return grammar_error_; }
    const std::string &error_token() const { return error_token_; }

    // ---- The handlers of the command table: each reads its command's arguments and end,
    // then runs it.
    // Shared shapes, running the row's action:
    bool nothing(const command_row &c);                // (none)
    bool count(const command_row &c);                  // [[,] expression], -1 without
    bool value(const command_row &c);                  // expression
    bool checkpoint(const command_row &c);             // checkpoint number
    bool file_name(const command_row &c);              // file name
    bool quoted_string(const command_row &c);          // string
    bool cpu_type_name(const command_row &c);          // CPU type name
    bool rest_of_line(const command_row &c);           // rest of line
    bool optional_rest_of_line(const command_row &c);  // [rest of line], nullptr without
    bool optional_range(const command_row &c);         // [address or range]
    bool range_to_address(const command_row &c);       // range [,] address
    bool range_and_data(const command_row &c);         // range [,] data list
    bool range_and_hunt_list(const command_row &c);    // range [,] hunt list
    // Commands of their own:
    bool bank(const command_row &c);
    bool go(const command_row &c);
    bool memmapshow(const command_row &c);
    bool memmapsave(const command_row &c);
    bool screenshot(const command_row &c);
    bool resource_set(const command_row &c);
    bool tape_control(const command_row &c);
    bool registers(const command_row &c);
    bool side_effects(const command_row &c);
    bool radix(const command_row &c);
    bool device(const command_row &c);
    bool leave(const command_row &c);
    bool add_label(const command_row &c);
    bool delete_label(const command_row &c);
    bool show_labels(const command_row &c);
    bool assemble(const command_row &c);
    bool mem(const command_row &c);
    bool enter_data(const command_row &c);
    bool set_checkpoint(const command_row &c);
    bool ignore(const command_row &c);
    bool delete_checkpoint(const command_row &c);
    bool checkpoint_condition(const command_row &c);
    bool checkpoint_command_line(const command_row &c);
    bool load(const command_row &c);
    bool save(const command_row &c);
    bool block(const command_row &c);
    bool attach(const command_row &c);

private:
    // Scans a token only when none is held, so repeated calls are free of side effects. The
    // reference is to the single lookahead slot: its contents change at the first peek() after a
    // take(), so a token needed longer has to be copied.
    const mon_token_t &peek()
    {
        if (!have_token_) {
            token_ = lex_.next();
            have_token_ = true;
            // Column and text are kept apart from the token so that fail() can still point at the
            // last token scanned, whether or not it has been taken.
            last_column_ = token_.column;
            last_text_ = token_.kind == TRAIL ? std::string("end of line") : token_.text;
        }
        return token_;
    }
    // Returns a copy, which stays valid while later tokens are scanned. The slot is only marked as
    // empty; the next scan waits until somebody peeks, and assemble() depends on that delay.
    mon_token_t take()
    {
        peek();
        have_token_ = false;
        return token_;
    }
    bool peek_is(int kind) { return peek().kind == kind; }
    bool at_line_end() { return peek_is(TRAIL) || peek_is(END_OF_INPUT); }
    void end_line()  // takes the end of the line: nothing more is read
    {
        take();
        done_ = true;
    }
    // Takes at most one comma, so a second one in a row reaches the next reader and is refused
    // there unless that reader allows it.
    void skip_comma()  // an optional separator
    {
        if (peek_is(COMMA)) {
            take();
        }
    }
    // A token that may come next: true and its text when it does.
    bool optional_text(int kind, std::string *text)
    {
        if (!peek_is(kind)) {
            return false;
        }
        *text = take().text;
        return true;
    }
    // The text of a token that must come next, or the error.
    bool token_text(int kind, int error, std::string *text)
    {
        // On a mismatch the token is left untaken and the error points at it, being the last one
        // scanned.
        return optional_text(kind, text) ? true : fail(error);
    }
    // "memory space [,]": true and the space when one is given.
    bool memspace_prefix(int *space, bool then_comma)
    {
        // Without a prefix *space is not written, so callers preset it with the space they want by
        // default.
        if (!is_memspace(peek().kind)) {
            return false;
        }
        *space = static_cast<int>(take().value);
        if (then_comma) {
            skip_comma();
        }
        return true;
    }
    // Blames the last token scanned. Where tokens were collected first and checked afterwards,
    // that would be the wrong place, and fail_at() is used with the token's own column.
    bool fail(int code, bool grammar = true)
    {
        return fail_at(code, last_column_, last_text_, grammar);
    }
    bool fail_at(int code, int column, const std::string &text, bool grammar = true)
    {
        // Only the first error is kept: the innermost reader knows the exact cause, and a caller
        // that fails in its turn cannot overwrite it. The constant false result lets readers write
        // "return fail(...)".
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
    bool number_in_16_bits(const mon_token_t &t, long *value);
    bool number(long *value);
    // With required false, a missing number gives false without recording an error.
    bool checkpoint_number(int *number, bool required);
    bool expression(long *value, int level = 0);
    bool factor(long *value);
    // The '(' here is a different token from L_PAREN, which conditions and instruction operands
    // use, so the two kinds of parentheses are not interchangeable in this parser.
    bool can_start_expression() { return is_number(peek().kind) || peek_is('('); }
    bool optional_count(long *value);
    // Tells whether an optional address follows. A '(' does not count, because an address is a
    // plain number or a label and not an expression.
    bool can_start_address() { return is_number(peek().kind) || is_memspace(peek().kind) || peek_is(LABEL); }
    bool location(int space, mon_addr_t *address);
    bool address(mon_addr_t *address);
    bool optional_address(mon_addr_t *address);
    bool address_range(mon_addr_t *start, mon_addr_t *end, bool required);
    bool address_or_range(mon_addr_t *start, mon_addr_t *end);
    bool filename(std::string *name);
    bool device_number(long *value);
    bool data_list(bool hunt);
    bool range_data(const command_row &c, bool hunt);
    bool text_argument(int kind, const command_row &c);
    bool condition(mon_cond_node_t **out);
    bool condition_operand(mon_cond_node_t **out, bool after_operator);
    bool instruction();
    bool assembly_line();

    // Holds the position in the line; the tokens it hands out depend on its state, so it must be
    // switched while no lookahead token is held.
    mon_scanner lex_;
    bool assembly_line_;
    mon_token_t token_;
    // While false, token_ still has the old contents, but peek() will overwrite them.
    bool have_token_ = false;
    int last_column_ = 0;
    std::string last_text_;
    bool done_ = false;  // the end of the line is read
    bool stop_ = false;  // "exit" or "quit" ran: the rest of the line is not read
    // ERR_NONE means that no failure has been recorded, and fail_at() uses it as the test for the
    // first error.
    int error_code_ = ERR_NONE;
    int error_column_ = 0;
    bool grammar_error_ = false;
    std::string error_token_;
};

// A command: its keywords and scanner state, the handler of its arguments and, for a shared
// shape, what it runs.
struct command_row {
    mon_command_t keyword;
    // Called as a member of the running parser with the row itself as argument, so that one
    // handler can serve several keywords by looking at keyword.kind or run.
    bool (parser::*parse)(const command_row &);
    action_t run;
};

// ---- Pieces ---------------------------------------------------------------------------------

bool parser::end_cmd()
{
    // Accepts ";" or the end of the line. The handlers of the shared shapes call this before their
    // action, so a command with a surplus token does not run at all. Only the end of the line sets
    // done_; after ";" the next command() call starts at the following keyword.
    if (peek_is(CMD_SEP)) {
        take();
        return true;
    }
    if (at_line_end()) {
        end_line();
        return true;
    }
    return fail(ERR_EXPECT_END_CMD);
}

// Gives a token its value. A number with a radix mark brings its value along; a guess is only text
// and is converted here with the radix in force at this moment, so a "radix" command already
// affects the commands after it on the same line.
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
    // Hex is tested first because it overrides the kind of guess. After that a decimal guess is
    // decimal even in octal or binary radix, and an octal guess is octal even in binary radix. A
    // B_NUMBER_GUESS "10" is therefore 16 in hex radix, 10 in decimal, 8 in octal and 2 in binary.
    if (radix == e_hexadecimal) {
        base = 16;
    } else if (t.kind == D_NUMBER_GUESS || radix == e_decimal) {
        base = 10;
    } else if (t.kind == O_NUMBER_GUESS || radix == e_octal) {
        base = 8;
    } else {
        base = 2;
    }
    // A text with a digit outside the chosen base is a syntax error. The token's own column is
    // used, since instruction() calls this after it has read past the token.
    if (!digits_in_base(t.text, base, value)) {
        return fail_at(ERR_BAD_CMD, t.column, t.text);
    }
    return true;
}

// A number that must fit an address location.
bool parser::number_in_16_bits(const mon_token_t &t, long *value)
{
    if (!number_value(t, value)) {
        return false;
    }
    // 0xffff passes and 0x10000 is refused. The number is well formed, so this is not flagged as a
    // grammar error.
    if (*value < 0 || *value > 0xffff) {
        return fail_at(ERR_ADDR_TOO_BIG, t.column, t.text, false);
    }
    return true;
}

bool parser::number(long *value)
{
    if (!is_number(peek().kind)) {
        return fail(ERR_BAD_CMD);
    }
    // The token is taken before it is converted, so a bad digit consumes it; the recorded column
    // is the token's own and stays right.
    return number_value(take(), value);
}

// Reads a checkpoint number in decimal whatever the default radix is: "10" means checkpoint 10 in
// hex radix too. Numbers marked as hex, octal or binary are refused.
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
        // Without a number the token stays untaken. For an optional number no error is recorded,
        // and the caller's end_cmd() decides whether the token is acceptable.
        return required ? fail(ERR_EXPECT_CHECKNUM) : false;
    }
    take();
    *number = static_cast<int>(value);
    return true;
}

// Level 0 adds and subtracts terms, level 1 multiplies and divides factors; both associate
// to the left.
bool parser::expression(long *value, int level)
{
    // Indexed by level, lowest precedence first. In decimal, "2+3*4" reads 2 at level 0, then the
    // right operand at level 1 as 3*4 = 12, which gives 14.
    static const int operators[2][2] = {{'+', '-'}, {'*', '/'}};
    // Level 0 gets its operands from level 1, and level 1 from factor(). A parenthesis in factor()
    // starts again at level 0, which is how it overrides the precedence.
    auto operand = [&](long *v) { return level == 1 ? factor(v) : expression(v, level + 1); };
    if (!operand(value)) {
        return false;
    }
    // Folding each right operand into *value at once gives the left association: "10-4-3" becomes
    // 6 and then 3. The loop stops at the first token that is no operator of this level and leaves
    // it for the caller.
    while (peek_is(operators[level][0]) || peek_is(operators[level][1])) {
        const int op = take().kind;
        long right = 0;
        if (!operand(&right)) {
            return false;
        }
        switch (op) {
        case '+':
            *value += right;
            break;
        case '-':
            *value -= right;
            break;
        case '*':
            *value *= right;
            break;
        default:
            *value = right != 0 ? *value / right : 1;  // the language's rule for a division by 0
            break;
        }
    }
    return true;
}

bool parser::factor(long *value)
{
    // A parenthesis holds a complete expression, nested to any depth through recursion; anything
    // else must be a single number. There is no unary sign, so "-1" is refused.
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
    // After a comma the expression is mandatory, so a dangling comma is an error. Without a comma
    // it is read only if the next token can start one; any other token is left for end_cmd() to
    // judge.
    if (peek_is(COMMA)) {
        take();
        return expression(value);
    }
    if (can_start_expression()) {
        return expression(value);
    }
    return true;
}

// A number as a location in the space.
bool parser::location(int space, mon_addr_t *address)
{
    // Accepts a number only. A label after a memory space prefix therefore ends here as a syntax
    // error.
    if (!is_number(peek().kind)) {
        return fail(ERR_BAD_CMD);
    }
    long value = 0;
    if (!number_in_16_bits(take(), &value)) {
        return false;
    }
    *address = mon_addr_new(space, static_cast<unsigned int>(value));
    return true;
}

bool parser::address(mon_addr_t *address)
{
    // Three forms are told apart by the first token: a prefix with a number, a label, or a bare
    // number. Nothing is scanned beyond the last token of the address, which assemble() needs for
    // switching the scanner.
    int space = e_default_space;
    if (memspace_prefix(&space, true)) {
        return location(space, address);
    }
    if (peek_is(LABEL)) {
        const mon_token_t t = take();
        // A negative result stands for an unknown name, so 0 is a valid label address. The lookup
        // uses the default space.
        const int at = mon_symbol_table_lookup_addr(e_default_space, t.text.c_str());
        if (at < 0) {
            return fail_at(ERR_UNDEFINED_LABEL, t.column, t.text, false);
        }
        *address = mon_addr_new(e_default_space, static_cast<unsigned int>(at));
        return true;
    }
    return location(e_default_space, address);
}

// "[[,] address]": *address stays as it was without one.
bool parser::optional_address(mon_addr_t *address)
{
    // Follows the rule of optional_count(): a comma makes the address mandatory, and otherwise
    // only a token that can start one is read.
    if (peek_is(COMMA)) {
        take();
        return this->address(address);
    }
    if (can_start_address()) {
        return this->address(address);
    }
    return true;
}

// "address [[,] address]" or, in hex radix, an 8-digit range text; a prefix before either
// gives both ends its space.
bool parser::address_range(mon_addr_t *start, mon_addr_t *end, bool required)
{
    int space = e_default_space;
    const bool prefixed = memspace_prefix(&space, true);
    // This must come before the ordinary reading, because a range text also passes as a number and
    // would be refused for exceeding 16 bits. In hex radix "10002000" is split after four digits
    // into 0x1000 and 0x2000. In the other radixes the same token goes on to be read as a single
    // number.
    if (peek_is(H_RANGE_GUESS) && mon_state.default_radix == e_hexadecimal) {
        const mon_token_t t = take();
        long s = 0, e = 0;
        digits_in_base(t.text.substr(0, 4), 16, &s);
        digits_in_base(t.text.substr(4, 4), 16, &e);
        *start = mon_addr_new(space, static_cast<unsigned int>(s));
        *end = mon_addr_new(space, static_cast<unsigned int>(e));
        return true;
    }
    // The prefix, if any, is already taken, so its space has to be handed to location(). Without
    // one, address() is free to accept a label.
    if (!(prefixed ? location(space, start) : address(start))) {
        return false;
    }
    if (peek_is(COMMA)) {
        take();
        return address(end);
    }
    if (can_start_address()) {
        return address(end);
    }
    // Commands that need both ends fail here. For the others an absent end marks a single address,
    // and the command called decides how far it goes.
    if (required) {
        return fail(ERR_BAD_CMD);
    }
    *end = MON_NO_ADDRESS;
    return true;
}

// An optional address or range: both ends stay absent without one.
bool parser::address_or_range(mon_addr_t *start, mon_addr_t *end)
{
    *start = MON_NO_ADDRESS;
    *end = MON_NO_ADDRESS;
    // A token that cannot start an address is no error here: both ends stay absent and end_cmd()
    // refuses the token if it does not belong.
    if (!can_start_address()) {
        return true;
    }
    return address_range(start, end, false);
}

bool parser::filename(std::string *name)
{
    return token_text(FILENAME, ERR_EXPECT_FILENAME, name);
}

bool parser::device_number(long *value)
{
    // Tested ahead so that a missing unit is reported as such and not as wrong syntax. Errors
    // inside the expression keep their own code.
    if (!can_start_expression()) {
        return fail(ERR_EXPECT_DEVICE_NUM);
    }
    return expression(value);
}

bool parser::data_list(bool hunt)
{
    // Appends to the shared data buffer while reading, before the end of the command is known to
    // be good; the driver empties the buffer if the command fails. Counting the items lets the end
    // of the loop tell an empty list from a finished one.
    unsigned int items = 0;
    for (;;) {
        const int kind = peek().kind;
        // Commas are allowed between and after items but not before the first; the range commands
        // take their own optional comma beforehand.
        if (kind == COMMA && items > 0) {
            take();
            continue;
        }
        if (is_number(kind)) {
            long value = 0;
            if (!number(&value)) {
                return false;
            }
            // Keeps the low 16 bits: 0x12345 becomes 0x2345, which goes into the buffer as 0x45
            // and then 0x23.
            mon_add_number_to_buffer(static_cast<int>(value & 0xffff));
        } else if (kind == STRING) {
            mon_add_string_to_buffer(take().text.c_str());
        } else if (hunt && kind == MASK) {
            take();
            // A wildcard of a hunt list is stored as value 0 with mask 0. In the other data lists
            // the MASK token ends the loop and is refused by whoever reads next.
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
    // Right after an operator a missing operand gets the more precise message; at the start of a
    // condition it is plain wrong syntax.
    const int missing = after_operator ? ERR_INCOMPLETE_COMPARE_OP : ERR_BAD_CMD;
    if (peek_is(L_PAREN)) {
        take();
        mon_cond_node_t *inner = nullptr;
        // Parentheses hold a whole condition, read through mutual recursion with condition(). On
        // success the tree in *out belongs to the caller; on failure this method has released what
        // it built and *out is not set.
        if (!condition(&inner)) {
            return false;
        }
        if (!peek_is(R_PAREN)) {
            // The inner tree is complete but has no owner yet, so it must be released before the
            // error return.
            mon_delete_conditional(inner);
            return fail(ERR_MISSING_CLOSE_PAREN);
        }
        take();
        // Marks the top node of the group; the grouping itself is already in the shape of the
        // tree.
        inner->is_parenthized = true;
        *out = inner;
        return true;
    }
    int space = mon_state.default_space;
    // A memory space may only qualify a register here. A prefix before a number is refused, and so
    // is a comma after the prefix.
    if (memspace_prefix(&space, false) && !peek_is(REGISTER)) {
        return fail(ERR_BAD_CMD);
    }
    // Zeroed memory matters: a leaf must have null children and, when it is a number, is_reg
    // false, and neither is set below.
    auto *node = static_cast<mon_cond_node_t *>(lib_calloc(1, sizeof(mon_cond_node_t)));
    if (peek_is(REGISTER)) {
        node->is_reg = true;
        // Packs the space above bit 15 and the register number below it: space 2 with register 3
        // gives 0x20003.
        node->reg = (space << 16) | static_cast<int>(take().value);
    } else if (is_number(peek().kind)) {
        long value = 0;
        if (!number(&value)) {
            // number() has already recorded the error, so only the node is left to release.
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
    // Operators have no precedence among themselves: each new one takes the tree so far as its
    // left side, so "a op b op c" means "(a op b) op c". Other groupings need parentheses.
    while (peek_is(COMPARE_OP)) {
        const int op = static_cast<int>(take().value);
        mon_cond_node_t *right = nullptr;
        if (!condition_operand(&right, true)) {
            // The failed operand has cleaned up after itself; the left tree is still owned here
            // and must be deleted.
            mon_delete_conditional(left);
            return false;
        }
        auto *node = static_cast<mon_cond_node_t *>(lib_calloc(1, sizeof(mon_cond_node_t)));
        node->operation = op;
        // The new node takes over both subtrees, so from here on releasing the top node has to
        // cover them.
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
    // Reads one instruction in three steps: collect the operand's tokens, turn its numbers and
    // labels into values, then choose the addressing mode from the sequence of token kinds. The
    // CPU's assembler is called only after the whole operand is accepted, so a faulty instruction
    // is not assembled, while those before it on the line remain.
    if (!peek_is(OPCODE)) {
        return fail(ERR_BAD_CMD);
    }
    const std::string mnemonic = take().text;
    std::vector<mon_token_t> tokens;
    // Stops in front of the separator or the end of the line and leaves that token for the caller,
    // which tells from it whether another instruction follows.
    while (!peek_is(TRAIL) && !peek_is(INST_SEP) && !peek_is(END_OF_INPUT)) {
        tokens.push_back(take());
    }
    // The numbers of the operand, each within 16 bits.
    std::vector<long> values;
    // One entry is stored for every token, 0 for those without a value, so that values[i] belongs
    // to tokens[i] and the shapes below can use fixed positions.
    for (const mon_token_t &t : tokens) {
        long value = 0;
        if (t.kind == LABEL) {
            const int at = mon_symbol_table_lookup_addr(e_default_space, t.text.c_str());
            // A label must already be defined when its instruction is read; there is no second
            // pass for forward references.
            if (at < 0) {
                return fail_at(ERR_UNDEFINED_LABEL, t.column, t.text, false);
            }
            value = at;
        } else if (is_number(t.kind) && !number_in_16_bits(t, &value)) {
            return false;
        }
        values.push_back(value);
    }
    // Compares the complete operand with a shape. Labels and numbers of every radix count as
    // H_NUMBER, so each shape is written once. The length must match exactly, so the shapes
    // exclude each other and their order does not matter.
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
        // The size follows from the value and not from the number of digits typed: 0x0012 is
        // treated like 0x12, and 0xff is the last value of the short form. The same limit
        // separates zero page from absolute in the plain and indexed shapes below.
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
        // The two indexed indirect shapes have no short and long variant; the value is passed on
        // as it is, up to 0xffff.
        mode = ASM_ADDR_MODE_INDIRECT_X;
    } else if (kinds_are({L_PAREN, H_NUMBER, R_PAREN, COMMA, REG_Y})) {
        value = values[1];
        mode = ASM_ADDR_MODE_INDIRECT_Y;
    } else {
        // Operands of no known shape still pass if they consist of register form tokens and name
        // at least one register. Otherwise the error is either the first foreign token or, with no
        // register at all, the token that ended the operand.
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
    // A CPU without an assembler leaves the instruction checked but without effect. For a register
    // form the operand's value is 0, since no number was picked out of the tokens.
    if (cpu.assemble != nullptr) {
        cpu.assemble(mnemonic.c_str(), mon_operand(mode, static_cast<unsigned int>(value)));
    }
    return true;
}

// A line in assembly mode: one instruction; an empty line leaves assembly mode.
bool parser::assembly_line()
{
    if (at_line_end()) {
        end_line();
        // Takes effect from the next line, because each parser is given the mode when it is
        // created.
        mon_state.asm_mode = false;
        return true;
    }
    if (!instruction()) {
        return false;
    }
    // Several instructions on a line are allowed only with the "a" command, so a separator is
    // refused here. The instruction before it has already been passed to the assembler.
    if (!at_line_end()) {
        return fail(ERR_EXPECT_END_CMD);
    }
    end_line();
    return true;
}

// "a address [instruction [: instruction]...]": several instructions leave assembly mode.
bool parser::assemble(const command_row &)
{
    mon_addr_t at = MON_NO_ADDRESS;
    if (!address(&at)) {
        return false;
    }
    // From here on the following lines are read by assembly_line(), also when this line holds an
    // address and nothing else.
    mon_start_assemble_mode(at);
    // Must happen before the next peek(). address() has left no lookahead token, so the mnemonic
    // is the first token scanned under the assembly rules; had it been peeked at earlier, it would
    // have been scanned as a command argument.
    lex_.enter_assembly();
    bool several = false;
    if (!at_line_end()) {
        for (;;) {
            if (!instruction()) {
                return false;
            }
            if (!peek_is(INST_SEP)) {
                break;
            }
            take();
            // Set by the separator and not by a second instruction, so one instruction with a
            // trailing separator also leaves assembly mode.
            several = true;
            if (at_line_end()) {
                break;
            }
        }
    }
    if (!at_line_end()) {
        return fail(ERR_EXPECT_END_CMD);
    }
    end_line();
    if (several) {
        mon_state.asm_mode = false;
    }
    return true;
}

// ---- Commands of the shared shapes ------------------------------------------------------------

bool parser::nothing(const command_row &c)
{
    // The end is checked first, so an unexpected argument prevents the action.
    if (!end_cmd()) {
        return false;
    }
    c.run.none();
    return true;
}

bool parser::count(const command_row &c)
{
    // -1 tells the action that no count was given; an expression that evaluates to -1 looks the
    // same to it.
    long value = -1;
    if (!optional_count(&value) || !end_cmd()) {
        return false;
    }
    c.run.number(static_cast<int>(value));
    return true;
}

bool parser::value(const command_row &c)
{
    long value = 0;
    if (!expression(&value) || !end_cmd()) {
        return false;
    }
    // The expression is calculated as long and narrowed to int here, without a range check.
    c.run.number(static_cast<int>(value));
    return true;
}

bool parser::checkpoint(const command_row &c)
{
    int number = 0;
    if (!checkpoint_number(&number, true) || !end_cmd()) {
        return false;
    }
    c.run.number(number);
    return true;
}

bool parser::file_name(const command_row &c)
{
    // The action gets a pointer into this local string, so it is valid only during the call and
    // must be copied to be kept.
    std::string text;
    if (!filename(&text) || !end_cmd()) {
        return false;
    }
    c.run.text(text.c_str());
    return true;
}

// One token's text as the argument.
bool parser::text_argument(int kind, const command_row &c)
{
    // The kind of token expected here must be one that the scanner state in the command's table
    // row can deliver, such as CPUTYPE for a row with LEX_CPUTYPE.
    std::string text;
    if (!token_text(kind, ERR_BAD_CMD, &text) || !end_cmd()) {
        return false;
    }
    c.run.text(text.c_str());
    return true;
}

bool parser::quoted_string(const command_row &c) { return text_argument(STRING, c); }
bool parser::cpu_type_name(const command_row &c) { return text_argument(CPUTYPE, c); }
bool parser::rest_of_line(const command_row &c) { return text_argument(R_O_L, c); }

bool parser::optional_rest_of_line(const command_row &c)
{
    std::string text;
    const bool given = optional_text(R_O_L, &text);
    if (!end_cmd()) {
        return false;
    }
    // A null pointer means that no text was given, which the action can tell apart from an empty
    // text.
    c.run.text(given ? text.c_str() : nullptr);
    return true;
}

bool parser::optional_range(const command_row &c)
{
    mon_addr_t start, end;
    if (!address_or_range(&start, &end) || !end_cmd()) {
        return false;
    }
    // Either end may be absent: both without an argument, the second with a single address.
    c.run.range(start, end);
    return true;
}

bool parser::range_to_address(const command_row &c)
{
    // The first two addresses are always taken as the range, so the third is the destination. In
    // hex radix "1000 1fff 2000" and "10001fff 2000" give the same call.
    mon_addr_t start = MON_NO_ADDRESS, end = MON_NO_ADDRESS, dest = MON_NO_ADDRESS;
    if (!address_range(&start, &end, true)) {
        return false;
    }
    skip_comma();
    if (!address(&dest) || !end_cmd()) {
        return false;
    }
    c.run.range_to(start, end, dest);
    return true;
}

bool parser::range_data(const command_row &c, bool hunt)
{
    // The data does not travel in the call: data_list() leaves it in the shared buffer, and the
    // action, which receives the range alone, reads it from there.
    mon_addr_t start = MON_NO_ADDRESS, end = MON_NO_ADDRESS;
    if (!address_range(&start, &end, true)) {
        return false;
    }
    skip_comma();
    if (!data_list(hunt) || !end_cmd()) {
        return false;
    }
    c.run.range(start, end);
    return true;
}

bool parser::range_and_data(const command_row &c) { return range_data(c, false); }
bool parser::range_and_hunt_list(const command_row &c) { return range_data(c, true); }

// ---- Machine and monitor state ----------------------------------------------------------------

bool parser::bank(const command_row &)
{
    // Both parts are optional. Without a name a null pointer is passed, so the command called can
    // tell a query from a switch.
    int space = e_default_space;
    memspace_prefix(&space, true);
    std::string name;
    const bool named = optional_text(BANKNAME, &name);
    if (!end_cmd()) {
        return false;
    }
    mon_bank_command(space, named ? name.c_str() : nullptr);
    return true;
}

bool parser::go(const command_row &)
{
    mon_addr_t at = MON_NO_ADDRESS;
    if (!address(&at) || !end_cmd()) {
        return false;
    }
    mon_jump(at);
    return true;
}

const char *const memmap_disabled = "Disabled. configure with --enable-memmap and recompile.\n";

void memmap_is_disabled(void) { mon_out("%s", memmap_disabled); }
// Takes and ignores the count, so that it fits the number action of parser::count.
void cpu_history(int) { memmap_is_disabled(); }

bool parser::memmapshow(const command_row &)
{
    // The arguments are parsed for their syntax and then dropped, so a malformed line still gives
    // the usual error in place of the message.
    if (peek_is(COMMA) || can_start_expression()) {
        long mask = 0;
        mon_addr_t start, end;
        if (!optional_count(&mask) || !address_or_range(&start, &end)) {
            return false;
        }
    }
    if (!end_cmd()) {
        return false;
    }
    memmap_is_disabled();
    return true;
}

bool parser::memmapsave(const command_row &)
{
    std::string name;
    if (!filename(&name)) {
        return false;
    }
    // The comma is optional but the format is not, unlike the format of "screenshot".
    skip_comma();
    long format = 0;
    if (!expression(&format) || !end_cmd()) {
        return false;
    }
    memmap_is_disabled();
    return true;
}

bool parser::screenshot(const command_row &)
{
    std::string name;
    // -1 stands for no format given.
    long format = -1;
    if (!filename(&name) || !optional_count(&format) || !end_cmd()) {
        return false;
    }
    mon_screenshot_save(name.c_str(), static_cast<int>(format));
    return true;
}

bool parser::resource_set(const command_row &)
{
    std::string name, value;
    // The || chain fixes the order of reading, name first, and stops at the first failure. Both
    // arguments are quoted strings with no comma between them.
    if (!token_text(STRING, ERR_BAD_CMD, &name) || !token_text(STRING, ERR_BAD_CMD, &value) || !end_cmd()) {
        return false;
    }
    mon_resource_set(name.c_str(), value.c_str());
    return true;
}

bool parser::tape_control(const command_row &)
{
    skip_comma();
    long command = 0;
    if (!expression(&command) || !end_cmd()) {
        return false;
    }
    mon_tape_ctrl(static_cast<int>(command));
    return true;
}

bool parser::registers(const command_row &)
{
    const int space = mon_state.default_space;
    const monitor_cpu_type_t &cpu = mon_state.current_cpu;
    // Without a register the command prints; with one it must be a list of assignments, and naming
    // a register without "=" is an error.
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
        // A plain number and not an expression, passed on without a range check, so limiting it to
        // the register's width is left to the CPU's function.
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
    // The end is checked after the assignments, unlike in the shared shapes: a surplus token gives
    // an error, but the registers read before it are already set.
    return end_cmd();
}

bool parser::side_effects(const command_row &)
{
    const bool given = peek_is(TOGGLE);
    // The value is picked up before end_cmd() moves the lookahead on, and applied only once the
    // command is known to be complete.
    const long toggle = given ? take().value : 0;
    if (!end_cmd()) {
        return false;
    }
    if (!given) {
        mon_out("I/O side effects are %s\n", mon_state.sidefx ? "enabled" : "disabled");
    } else if (toggle == 2) {
        // The value 2 flips the current setting, 0 switches it off and any other value switches it
        // on.
        mon_state.sidefx = !mon_state.sidefx;
    } else {
        mon_state.sidefx = toggle != 0;
    }
    return true;
}

bool parser::radix(const command_row &)
{
    const bool given = peek_is(RADIX_TYPE);
    const long radix = given ? take().value : 0;
    if (!end_cmd()) {
        return false;
    }
    if (given) {
        // Numbers are converted when they are read, so this already holds for the next command on
        // the line.
        mon_state.default_radix = static_cast<int>(radix);
    } else {
        // Indexed directly by the radix value, 1 to 4; anything outside that range prints as
        // "Unknown" and does not index the array.
        static const char *const radix_names[] = {"Unknown", "Hexadecimal", "Decimal", "Octal", "Binary"};
        const int r = mon_state.default_radix;
        mon_out("Default radix is %s\n", r >= 1 && r <= 4 ? radix_names[r] : radix_names[0]);
    }
    return true;
}

bool parser::device(const command_row &)
{
    int space = e_default_space;
    // The argument is mandatory, so there is no form that shows the current device.
    if (!memspace_prefix(&space, false)) {
        return fail(ERR_BAD_CMD);
    }
    if (!end_cmd()) {
        return false;
    }
    mon_out("Setting default device to `%s'\n", mon_memspace_name(space));
    mon_state.default_space = space;
    return true;
}

// "quit" and "exit".
bool parser::leave(const command_row &c)
{
    if (!end_cmd()) {
        return false;
    }
    mon_state.exit_counter = c.keyword.kind == CMD_QUIT ? 2 : 1;
    // Makes finished() true without another peek(), so commands after a ";" are dropped without
    // being checked.
    stop_ = true;
    return true;
}

void dump_snapshot(const char *name)
{
    const monitor_machine_hooks_t &machine = mon_machine();
    // A machine without the hook is reported like a failed write; a negative result counts as the
    // failure.
    if (machine.write_snapshot == nullptr || machine.write_snapshot(name, 0, 0, 0) < 0) {
        mon_out("Failed to save snapshot `%s'.\n", name);
    }
}

void undump_snapshot(const char *name)
{
    const monitor_machine_hooks_t &machine = mon_machine();
    if (machine.read_snapshot == nullptr || machine.read_snapshot(name, 0) < 0) {
        mon_out("Failed to load snapshot `%s'.\n", name);
    }
}

// ---- Labels, assembly and memory --------------------------------------------------------------

void save_labels(const char *name) { mon_save_symbols(mon_state.default_space, name); }

bool parser::add_label(const command_row &)
{
    mon_addr_t at = MON_NO_ADDRESS;
    // The address may itself be a label, so a second name can be given to a known location.
    if (!address(&at)) {
        return false;
    }
    skip_comma();
    std::string label;
    if (!token_text(LABEL, ERR_BAD_CMD, &label) || !end_cmd()) {
        return false;
    }
    // The local string ends with this method, so the symbol table is handed a heap copy, which is
    // not released here.
    mon_add_name_to_symbol_table(at, lib_strdup(label.c_str()));
    return true;
}

bool parser::delete_label(const command_row &)
{
    int space = e_default_space;
    memspace_prefix(&space, true);
    std::string label;
    if (!token_text(LABEL, ERR_BAD_CMD, &label) || !end_cmd()) {
        return false;
    }
    mon_remove_name_from_symbol_table(space, lib_strdup(label.c_str()));
    return true;
}

bool parser::show_labels(const command_row &)
{
    // Preset with the current default space itself and not with e_default_space, so the space
    // passed on is already resolved.
    int space = mon_state.default_space;
    memspace_prefix(&space, false);
    if (!end_cmd()) {
        return false;
    }
    mon_print_symbol_table(space);
    return true;
}

bool parser::mem(const command_row &)
{
    int radix = mon_state.default_radix;
    mon_addr_t start = MON_NO_ADDRESS, end = MON_NO_ADDRESS;
    if (peek_is(RADIX_TYPE)) {
        radix = static_cast<int>(take().value);
        skip_comma();
        // Once a radix is named, an address has to follow; only the form without a radix may stand
        // alone. The radix given applies to this dump and leaves the default as it is.
        if (!address_range(&start, &end, false)) {
            return false;
        }
    } else if (!address_or_range(&start, &end)) {
        return false;
    }
    if (!end_cmd()) {
        return false;
    }
    mon_memory_display(radix, start, end, false);
    return true;
}

// These small functions fix the size or the display mode, so that the commands fit the plain range
// action and share parser::optional_range.
void show_chars(mon_addr_t start, mon_addr_t end) { mon_memory_display_bits(start, end, 8, 8); }
void show_sprites(mon_addr_t start, mon_addr_t end) { mon_memory_display_bits(start, end, 24, 21); }
void show_text(mon_addr_t start, mon_addr_t end) { mon_memory_display(e_text, start, end, false); }
void show_screen_codes(mon_addr_t start, mon_addr_t end) { mon_memory_display(e_text, start, end, true); }

bool parser::enter_data(const command_row &)
{
    mon_addr_t at = MON_NO_ADDRESS;
    // A single address is read and not a range, so the number right after it is already the first
    // data item.
    if (!address(&at) || !data_list(false) || !end_cmd()) {
        return false;
    }
    mon_memory_fill(at, MON_NO_ADDRESS);
    return true;
}

// ---- Checkpoints ------------------------------------------------------------------------------

void enable_checkpoint(int number) { mon_checkpoint_switch(1, number); }
// Binds the on or off flag so that both commands can use parser::checkpoint.
void disable_checkpoint(int number) { mon_checkpoint_switch(0, number); }

// break, until, trace and watch.
bool parser::set_checkpoint(const command_row &c)
{
    // Four keywords share this handler, and the kind decides the flags. "watch" without an
    // operation covers both load and store; the other three pass false for both.
    const int kind = c.keyword.kind;
    bool load = kind == CMD_WATCH;
    bool store = kind == CMD_WATCH;
    bool op_given = false;
    if (kind == CMD_WATCH && peek_is(MEM_OP)) {
        // The operation's value 1 is a store; any other is a load. Naming one narrows the watch to
        // that single direction.
        const bool is_store = take().value == 1;
        load = !is_store;
        store = is_store;
        op_given = true;
        skip_comma();
    }
    mon_addr_t start = MON_NO_ADDRESS;
    mon_addr_t end = MON_NO_ADDRESS;
    // Naming an operation makes the address mandatory, so "watch" with an operation alone is an
    // error, while "watch" by itself goes on to list the checkpoints.
    if ((op_given || can_start_address()) && !address_range(&start, &end, false)) {
        return false;
    }
    mon_cond_node_t *cond = nullptr;
    // A condition is read only for "break" and only after an address. With the other keywords the
    // IF token stays unread and end_cmd() refuses it.
    if (kind == CMD_BREAK && mon_addr_is_valid(start) && peek_is(IF)) {
        take();
        if (!condition(&cond)) {
            return false;
        }
    }
    if (!end_cmd()) {
        // The condition was built before the surplus token was seen and nobody else owns it yet;
        // it is still null when none was given.
        mon_delete_conditional(cond);
        return false;
    }
    // Without an address none of the four keywords sets anything; they list the existing
    // checkpoints.
    if (!mon_addr_is_valid(start)) {
        mon_checkpoint_print_all();
        return true;
    }
    const int number = mon_checkpoint_add_and_print(start, end, kind == CMD_TRACE, load, store, kind == CMD_UNTIL);
    if (cond != nullptr) {
        // Only a positive number denotes a checkpoint that can take the condition over. In the
        // other case the tree would have no owner, so it is released here.
        if (number > 0) {
            mon_checkpoint_set_condition(number, cond);
        } else {
            mon_delete_conditional(cond);
        }
    }
    return true;
}

bool parser::ignore(const command_row &)
{
    int number = 0;
    // Without a count the checkpoint is ignored once.
    long count = 1;
    if (!checkpoint_number(&number, true) || !optional_count(&count) || !end_cmd()) {
        return false;
    }
    mon_checkpoint_set_ignore_count(number, static_cast<int>(count));
    return true;
}

bool parser::delete_checkpoint(const command_row &)
{
    int number = 0;
    const bool given = checkpoint_number(&number, false);
    if (!end_cmd()) {
        return false;
    }
    // -1 stands for no number. A token that is no checkpoint number does not arrive here:
    // end_cmd() has refused it as unexpected, so a typing error cannot be taken for the form
    // without a number.
    mon_checkpoint_delete(given ? number : -1);
    return true;
}

bool parser::checkpoint_condition(const command_row &)
{
    int number = 0;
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
        // Until it is handed to the checkpoint below, the condition belongs to this method.
        mon_delete_conditional(cond);
        return false;
    }
    mon_checkpoint_set_condition(number, cond);
    return true;
}

bool parser::checkpoint_command_line(const command_row &)
{
    int number = 0;
    if (!checkpoint_number(&number, true)) {
        return false;
    }
    skip_comma();
    std::string text;
    if (!token_text(STRING, ERR_EXPECT_STRING, &text) || !end_cmd()) {
        return false;
    }
    // The text is stored and not parsed now, so a mistake in it does not show when this command is
    // entered. The heap copy outlives the local string.
    mon_checkpoint_set_command(number, lib_strdup(text.c_str()));
    return true;
}

// ---- Disks, files and others ------------------------------------------------------------------

void print_value(int value) { mon_out("\t%d\n", value); }

// "load" and "bload".
bool parser::load(const command_row &c)
{
    std::string name;
    long unit = 0;
    mon_addr_t at = MON_NO_ADDRESS;
    // The unit's expression ends at the first token that is no operator, so the address can follow
    // with or without a comma. Left out, it stays absent.
    if (!filename(&name) || !device_number(&unit) || !optional_address(&at) || !end_cmd()) {
        return false;
    }
    mon_file_load(name.c_str(), static_cast<int>(unit), at, c.keyword.kind == CMD_BLOAD);
    return true;
}

// "save" and "bsave".
bool parser::save(const command_row &c)
{
    std::string name;
    long unit = 0;
    if (!filename(&name) || !device_number(&unit)) {
        return false;
    }
    // Tested ahead for the sake of the message: address_range() alone would report a missing
    // address as wrong syntax.
    if (!can_start_address()) {
        return fail(ERR_EXPECT_ADDRESS);
    }
    mon_addr_t start = MON_NO_ADDRESS, end = MON_NO_ADDRESS;
    if (!address_range(&start, &end, true) || !end_cmd()) {
        return false;
    }
    mon_file_save(name.c_str(), static_cast<int>(unit), start, end, c.keyword.kind == CMD_BSAVE);
    return true;
}

// "block_read" (the address may be left out) and "block_write".
bool parser::block(const command_row &c)
{
    const bool write = c.keyword.kind == CMD_BLOCK_WRITE;
    long track = 0, sector = 0;
    mon_addr_t at = MON_NO_ADDRESS;
    // Track and sector are two expressions in a row with no comma allowed between them, read in
    // the default radix: in hex, "12 1" is track 18, sector 1. A write must name its address.
    if (!expression(&track) || !expression(&sector) || !(write ? address(&at) : optional_address(&at)) ||
        !end_cmd()) {
        return false;
    }
    mon_drive_block_cmd(write, static_cast<int>(track), static_cast<int>(sector), at);
    return true;
}

bool parser::attach(const command_row &)
{
    std::string name;
    long unit = 0;
    if (!filename(&name) || !expression(&unit) || !end_cmd()) {
        return false;
    }
    mon_attach(name.c_str(), static_cast<int>(unit));
    return true;
}

// ---- The commands -----------------------------------------------------------------------------

const command_row command_rows[] = {
    {{"~", "", CONVERT_OP, LEX_ARGUMENTS}, &parser::value, {.number = mon_print_convert}},
    {{">", "", CMD_ENTER_DATA, LEX_ARGUMENTS}, &parser::enter_data, {}},
    {{"@", "", CMD_DISK, LEX_REST_OF_LINE}, &parser::rest_of_line, {.text = mon_drive_execute_disk_cmd}},
    {{"a", "", CMD_ASSEMBLE, LEX_ARGUMENTS}, &parser::assemble, {}},
    {{"add_label", "al", CMD_ADD_LABEL, LEX_ARGUMENTS}, &parser::add_label, {}},
    {{"attach", "", CMD_ATTACH, LEX_FILENAME}, &parser::attach, {}},
    {{"bank", "", CMD_BANK, LEX_BANK}, &parser::bank, {}},
    {{"bload", "bl", CMD_BLOAD, LEX_FILENAME}, &parser::load, {}},
    {{"block_read", "br", CMD_BLOCK_READ, LEX_ARGUMENTS}, &parser::block, {}},
    {{"break", "", CMD_BREAK, LEX_ARGUMENTS}, &parser::set_checkpoint, {}},
    {{"bsave", "bs", CMD_BSAVE, LEX_FILENAME}, &parser::save, {}},
    {{"backtrace", "bt", CMD_BACKTRACE, LEX_ARGUMENTS}, &parser::nothing, {.none = mon_backtrace}},
    {{"block_write", "bw", CMD_BLOCK_WRITE, LEX_ARGUMENTS}, &parser::block, {}},
    {{"cartfreeze", "", CMD_CARTFREEZE, LEX_ARGUMENTS}, &parser::nothing, {.none = mon_cart_freeze}},
    {{"cd", "", CMD_CHDIR, LEX_REST_OF_LINE}, &parser::rest_of_line, {.text = mon_change_dir}},
    {{"command", "", CMD_COMMAND, LEX_ARGUMENTS}, &parser::checkpoint_command_line, {}},
    {{"compare", "c", CMD_COMPARE, LEX_ARGUMENTS}, &parser::range_to_address, {.range_to = mon_memory_compare}},
    {{"condition", "cond", CMD_CONDITION, LEX_ARGUMENTS}, &parser::checkpoint_condition, {}},
    {{"cpu", "", CMD_CPU, LEX_CPUTYPE}, &parser::cpu_type_name, {.text = mon_cpu_type_set}},
    {{"cpuhistory", "chis", CMD_CPUHISTORY, LEX_ARGUMENTS}, &parser::count, {.number = cpu_history}},
    {{"dir", "ls", CMD_DIR, LEX_REST_OF_LINE}, &parser::optional_rest_of_line, {.text = mon_show_dir}},
    {{"disass", "d", CMD_DISASSEMBLE, LEX_ARGUMENTS}, &parser::optional_range, {.range = mon_disassemble_lines}},
    {{"delete", "del", CMD_DELETE, LEX_ARGUMENTS}, &parser::delete_checkpoint, {}},
    {{"delete_label", "dl", CMD_DEL_LABEL, LEX_ARGUMENTS}, &parser::delete_label, {}},
    {{"device", "dev", CMD_DEVICE, LEX_ARGUMENTS}, &parser::device, {}},
    {{"detach", "", CMD_DETACH, LEX_ARGUMENTS}, &parser::value, {.number = mon_detach}},
    {{"disable", "", CMD_CHECKPT_OFF, LEX_ARGUMENTS}, &parser::checkpoint, {.number = disable_checkpoint}},
    {{"dump", "", CMD_DUMP, LEX_FILENAME}, &parser::file_name, {.text = dump_snapshot}},
    {{"enable", "", CMD_CHECKPT_ON, LEX_ARGUMENTS}, &parser::checkpoint, {.number = enable_checkpoint}},
    {{"exit", "x", CMD_EXIT, LEX_ARGUMENTS}, &parser::leave, {}},
    {{"fill", "f", CMD_FILL, LEX_ARGUMENTS}, &parser::range_and_data, {.range = mon_memory_fill}},
    {{"goto", "g", CMD_GOTO, LEX_ARGUMENTS}, &parser::go, {}},
    {{"help", "?", CMD_HELP, LEX_REST_OF_LINE}, &parser::optional_rest_of_line, {.text = mon_print_help}},
    {{"hunt", "h", CMD_HUNT, LEX_ARGUMENTS}, &parser::range_and_hunt_list, {.range = mon_memory_hunt}},
    {{"i", "", CMD_TEXT_DISPLAY, LEX_ARGUMENTS}, &parser::optional_range, {.range = show_text}},
    {{"ii", "", CMD_SCREENCODE_DISPLAY, LEX_ARGUMENTS}, &parser::optional_range, {.range = show_screen_codes}},
    {{"ignore", "", CMD_IGNORE, LEX_ARGUMENTS}, &parser::ignore, {}},
    {{"io", "", CMD_IO, LEX_ARGUMENTS}, &parser::nothing, {.none = mon_ioreg_display}},
    {{"keybuf", "", CMD_KEYBUF, LEX_REST_OF_LINE}, &parser::rest_of_line, {.text = mon_keyboard_feed}},
    {{"load", "l", CMD_LOAD, LEX_FILENAME}, &parser::load, {}},
    {{"load_labels", "ll", CMD_LOAD_LABELS, LEX_FILENAME}, &parser::file_name, {.text = mon_playback_request}},
    {{"mem", "m", CMD_MEM_DISPLAY, LEX_ARGUMENTS}, &parser::mem, {}},
    {{"memchar", "mc", CMD_CHAR_DISPLAY, LEX_ARGUMENTS}, &parser::optional_range, {.range = show_chars}},
    {{"memmapsave", "mmsave", CMD_MEMMAPSAVE, LEX_FILENAME}, &parser::memmapsave, {}},
    {{"memmapshow", "mmsh", CMD_MEMMAPSHOW, LEX_ARGUMENTS}, &parser::memmapshow, {}},
    {{"memmapzap", "mmzap", CMD_MEMMAPZAP, LEX_ARGUMENTS}, &parser::nothing, {.none = memmap_is_disabled}},
    {{"move", "t", CMD_MOVE, LEX_ARGUMENTS}, &parser::range_to_address, {.range_to = mon_memory_move}},
    {{"memsprite", "ms", CMD_SPRITE_DISPLAY, LEX_ARGUMENTS}, &parser::optional_range, {.range = show_sprites}},
    {{"next", "n", CMD_NEXT, LEX_ARGUMENTS}, &parser::count, {.number = mon_instructions_next}},
    {{"playback", "pb", CMD_PLAYBACK, LEX_FILENAME}, &parser::file_name, {.text = mon_playback_request}},
    {{"print", "p", CMD_PRINT, LEX_ARGUMENTS}, &parser::value, {.number = print_value}},
    {{"pwd", "", CMD_PWD, LEX_ARGUMENTS}, &parser::nothing, {.none = mon_show_pwd}},
    {{"quit", "", CMD_QUIT, LEX_ARGUMENTS}, &parser::leave, {}},
    {{"radix", "rad", CMD_RADIX, LEX_ARGUMENTS}, &parser::radix, {}},
    {{"record", "rec", CMD_RECORD, LEX_FILENAME}, &parser::file_name, {.text = mon_record_commands}},
    {{"registers", "r", CMD_REGISTERS, LEX_REGISTER}, &parser::registers, {}},
    {{"reset", "", CMD_RESET, LEX_ARGUMENTS}, &parser::count, {.number = mon_reset_machine}},
    {{"resourceget", "resget", CMD_RESOURCE_GET, LEX_ARGUMENTS}, &parser::quoted_string, {.text = mon_resource_get}},
    {{"resourceset", "resset", CMD_RESOURCE_SET, LEX_ARGUMENTS}, &parser::resource_set, {}},
    {{"return", "ret", CMD_RETURN, LEX_ARGUMENTS}, &parser::nothing, {.none = mon_instruction_return}},
    {{"save", "s", CMD_SAVE, LEX_FILENAME}, &parser::save, {}},
    {{"save_labels", "sl", CMD_SAVE_LABELS, LEX_FILENAME}, &parser::file_name, {.text = save_labels}},
    {{"screen", "sc", CMD_SCREEN, LEX_ARGUMENTS}, &parser::nothing, {.none = mon_display_screen}},
    {{"screenshot", "scrsh", CMD_SCREENSHOT, LEX_FILENAME}, &parser::screenshot, {}},
    {{"show_labels", "shl", CMD_SHOW_LABELS, LEX_ARGUMENTS}, &parser::show_labels, {}},
    {{"sidefx", "sfx", CMD_SIDEFX, LEX_ARGUMENTS}, &parser::side_effects, {}},
    {{"step", "z", CMD_STEP, LEX_ARGUMENTS}, &parser::count, {.number = mon_instructions_step}},
    {{"stop", "", CMD_STOP, LEX_ARGUMENTS}, &parser::nothing, {.none = mon_end_recording}},
    {{"tapectrl", "", CMD_TAPECTRL, LEX_ARGUMENTS}, &parser::tape_control, {}},
    {{"trace", "tr", CMD_TRACE, LEX_ARGUMENTS}, &parser::set_checkpoint, {}},
    {{"until", "un", CMD_UNTIL, LEX_ARGUMENTS}, &parser::set_checkpoint, {}},
    {{"undump", "", CMD_UNDUMP, LEX_FILENAME}, &parser::file_name, {.text = undump_snapshot}},
    {{"watch", "w", CMD_WATCH, LEX_ARGUMENTS}, &parser::set_checkpoint, {}},
};

// A linear search for a token kind. Each kind appears in one row, so the order of the table has no
// influence here. A null result is how command() recognises a line that starts with no keyword.
const command_row *row_of(int kind)
{
    for (const command_row &c : command_rows) {
        if (c.keyword.kind == kind) {
            return &c;
        }
    }
    return nullptr;
}

bool parser::command()
{
    if (assembly_line_) {
        return assembly_line();
    }
    // Reached for an empty line and after a trailing ";": the TRAIL token does not count as
    // finished, so it is consumed here to set done_.
    if (at_line_end()) {
        end_line();
        return true;
    }
    const command_row *c = row_of(peek().kind);
    if (c == nullptr) {
        return fail(ERR_BAD_CMD);  // no keyword: an unknown command
    }
    // The keyword must be gone before the handler runs, because the handler expects its first
    // argument as the next token.
    take();
    return (this->*c->parse)(*c);
}

}  // namespace

unsigned int mon_command_count(void) { return static_cast<unsigned int>(std::size(command_rows)); }

const mon_command_t *mon_command_at(unsigned int index)
{
    // Null past the end, so a caller can also walk the table until it gets null. The pointers
    // refer to a constant table and stay valid for the whole run.
    return index < std::size(command_rows) ? &command_rows[index].keyword : nullptr;
}

const mon_command_t *mon_command_of(int kind)
{
    const command_row *c = row_of(kind);
    return c != nullptr ? &c->keyword : nullptr;
}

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
    // Shares the default branch, so a code without a text of its own still gives a usable message.
    // Each text ends its own line, since the driver prints the input line below it.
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
    // The mode is sampled once per line, so a line that switches assembly on or off changes the
    // reading of the next line and not its own.
    parser p(line, mon_state.asm_mode);
    while (!p.finished()) {
        if (!p.command()) {
            mon_out("ERROR -- %s", mon_parse_error_message(p.error_code()));
            mon_out("  %s\n", line);
            // Prints as many blanks as the error column, then two more for the indent of the line
            // above: column 5 puts the caret under the character at index 5, counted from 0.
            mon_out("%*s  ^\n", p.error_column(), "");
            if (p.grammar_error()) {
                std::fprintf(stderr, "ERR:syntax error, unexpected `%s'\n", p.error_token().c_str());
            }
            // One faulty line ends assembly mode, so the next line is read as commands again.
            // Instructions assembled before it are not undone.
            mon_state.asm_mode = false;
            mon_clear_buffer();  // no data of the failed command waits for the next one
            // The rest of the line is given up, because the parser stands in the middle of a
            // broken command and has no safe point to continue from.
            return;
        }
    }
}
