// The monitor's command scanner. Every state skips blanks and tabs, turns the newline into
// TRAIL and any character no rule takes into a token of its own; the longest match wins and
// equal lengths go to the rule listed first.
#include "monitor/mon_lex.h"

#include <cctype>
#include <cstring>

namespace {

// Cuts a command line into tokens, one for each call of next(), which picks a scan function by the
// current state. A command keyword sets the state for its arguments, and some tokens switch it
// again, such as "if", a quote or an equals sign. Most scan functions offer the rules that fit at
// the current position to a longest_t and turn the winner into a token with make(), which moves
// the position on. Flags kept between calls tell where a new command starts, whether an opcode may
// come, and how a lone "a" is read.
bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_octal(char c) { return c >= '0' && c <= '7'; }
bool is_binary(char c) { return c == '0' || c == '1'; }
// The cast is needed because isalpha is undefined for negative values, which a plain char above
// 127 may have.
bool is_letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
// The colon counts as a label character, so one directly after a label becomes part of it:
// ".loop:nop" is one label, while ".loop :nop" ends the label at the blank.
bool is_label_first(char c) { return is_letter(c) || c == '_' || c == ':' || c == '?' || c == '@'; }
bool is_label_char(char c) { return is_label_first(c) || is_digit(c); }
bool is_name_char(char c) { return is_letter(c) || is_digit(c) || c == '_'; }

// Returns 0 when the first character is outside the class; longest_t ignores such empty
// candidates.
size_t run_of(const char *p, bool (*cls)(char))
{
    size_t n = 0;
    while (p[n] != '\0' && cls(p[n])) {
        n++;
    }
    return n;
}

// Digits the rules have checked.
long digits_value(const char *p, size_t n, int base)
{
    // The result of the conversion is not looked at, so callers must pass only digits that their
    // class test accepted for this base.
    long value = 0;
    mon_digits_value(p, n, base, &value);
    return value;
}

// The lower-case word at p in any letter case, or (upper) only in upper case.
bool starts_with_word(const char *p, const char *word, bool upper)
{
    // There is no test for a word end, so "x" also fits at the start of "xy". A line shorter than
    // the word is handled by the mismatch at its terminating zero.
    for (size_t i = 0; word[i] != '\0'; i++) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        if (upper ? c != std::toupper(static_cast<unsigned char>(word[i])) : std::tolower(c) != word[i]) {
            return false;
        }
    }
    return true;
}

// The registers of the register and condition states with their ids.
const struct {
    const char *name;
    int id;
} cpu_registers[] = {{"a", 0},    {"x", 1},    {"y", 2},    {"pc", 3},   {"sp", 4},   {"r3", 18},  {"r4", 19},
                     {"r5", 20},  {"r6", 21},  {"r7", 22},  {"r8", 23},  {"r9", 24},  {"r10", 25}, {"r11", 26},
                     {"r12", 27}, {"r13", 28}, {"r14", 29}, {"r15", 30}, {"acm", 31}, {"xym", 32}};

// The longest of the tokens that could begin at one place; of two as long, the first stays.
// Length 0: none.
struct longest_t {
    size_t length = 0;
    int kind = 0;
    long value = 0;
    void consider(size_t n, int candidate, long candidate_value)
    {
        // The strict comparison makes the order of calls matter. It also means that a length of 0
        // never replaces anything.
        if (n > length) {
            length = n;
            kind = candidate;
            value = candidate_value;
        }
    }
    void consider(const longest_t &other) { consider(other.length, other.kind, other.value); }
    // A mark followed by digits of a class: a number in the base.
    void consider_marked(const char *p, char mark, bool (*digit)(char), int base, int candidate)
    {
        // A mark with no digit after it is no candidate. For "$d020" the length is 5, mark
        // included, and the value 53280 comes from the four digits alone.
        if (p[0] == mark) {
            const size_t n = run_of(p + 1, digit);
            if (n > 0) {
                consider(n + 1, candidate, digits_value(p + 1, n, base));
            }
        }
    }
};

// A memory-space prefix at p.
longest_t memspace_at(const char *p)
{
    // Both cases of the letter are listed because the comparison is case-sensitive. The last
    // column becomes the token's value, so "8:" gives 2 and "11:" gives 5.
    static const struct {
        const char *text;
        int kind;
        int space;
    } prefixes[] = {{"c:", MEM_COMP, 1}, {"C:", MEM_COMP, 1}, {"8:", MEM_DISK8, 2},  {"9:", MEM_DISK9, 3},
                    {"10:", MEM_DISK10, 4}, {"11:", MEM_DISK11, 5}};
    longest_t m;
    for (const auto &prefix : prefixes) {
        const size_t n = std::strlen(prefix.text);
        if (std::strncmp(p, prefix.text, n) == 0) {
            m.consider(n, prefix.kind, prefix.space);
            break;
        }
    }
    return m;
}

// The longest of the number, label and (with_mask) wildcard rules at p.
longest_t number_or_label_at(const char *p, bool with_mask)
{
    longest_t best;
    if (p[0] == '.' && is_label_first(p[1])) {
        best.consider(2 + run_of(p + 2, is_label_char), LABEL, 0);
    }
    const size_t hex = run_of(p, is_hex);
    // Eight hex digits are offered before the other number rules, so "c000cfff" and even
    // "01010101" get this kind. The value stays 0 and the digits are found in the token's text.
    if (hex >= 8) {
        best.consider(8, H_RANGE_GUESS, 0);
    }
    // Unmarked digits get the narrowest base that covers them, thanks to the order binary, octal,
    // decimal: "101" is a binary guess, "17" an octal one and "19" a decimal one. Their value
    // stays 0, since the base is not settled here.
    best.consider(run_of(p, is_binary), B_NUMBER_GUESS, 0);
    best.consider_marked(p, '%', is_binary, 2, B_NUMBER);
    best.consider_marked(p, '&', is_octal, 8, O_NUMBER);
    best.consider(run_of(p, is_octal), O_NUMBER_GUESS, 0);
    best.consider_marked(p, '+', is_digit, 10, D_NUMBER);
    best.consider(run_of(p, is_digit), D_NUMBER_GUESS, 0);
    if (with_mask && ((p[0] == 'x' && p[1] == 'x') || (p[0] == 'X' && p[1] == 'X'))) {
        best.consider(2, MASK, 0);
    }
    best.consider_marked(p, '$', is_hex, 16, H_NUMBER);
    // An unmarked run with a letter in it can only be hex, so unlike the guesses it gets its value
    // at once: "1f" becomes 31.
    if (hex > 0 && run_of(p, is_digit) < hex) {
        bool letter = false;
        for (size_t i = 0; i < hex; i++) {
            letter = letter || is_letter(p[i]);
        }
        if (letter) {
            best.consider(hex, H_NUMBER, digits_value(p, hex, 16));
        }
    }
    return best;
}

}  // namespace

// Returns false at the first character that is no digit of the base and then leaves *value
// untouched. An empty run succeeds with 0; "2a" in base 16 gives 2 * 16 + 10 = 42.
bool mon_digits_value(const char *digits, size_t length, int base, long *value)
{
    long long v = 0;
    for (size_t i = 0; i < length; i++) {
        const char c = digits[i];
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
        // Capping v after each digit keeps the next multiplication within long long, however many
        // digits follow.
        if (v > (1LL << 40)) {
            v = 1LL << 40;
        }
    }
    *value = static_cast<long>(v);
    return true;
}

// A null line is scanned as an empty one. The added newline yields the final TRAIL and gives the
// scan functions a character to stop at.
mon_scanner::mon_scanner(const char *line, bool assembly_mode) : assembly_mode_(assembly_mode)
{
    buffer_ = line != nullptr ? line : "";
    buffer_ += '\n';
}

// Takes effect with the following token. While new_command_ is set, next() would overwrite this
// state, so the call belongs after the first token of a command and before its end.
void mon_scanner::enter_assembly()
{
    state_ = LEX_ASSEMBLY;
    expect_opcode_ = true;
    in_parentheses_ = false;
}

// The column is taken before the position moves. A length of 0 is allowed and gives an empty text,
// as for an empty string.
mon_token_t mon_scanner::make(int kind, size_t length, long value)
{
    mon_token_t t;
    t.kind = kind;
    t.value = value;
    t.column = static_cast<int>(pos_);
    t.text = buffer_.substr(pos_, length);
    pos_ += length;
    return t;
}

// Falling back to one character guarantees progress; an empty token would leave the position where
// it is.
mon_token_t mon_scanner::make_or_char(int kind, size_t length, long value)
{
    return length > 0 ? make(kind, length, value) : single_char();
}

mon_token_t mon_scanner::single_char()
{
    // The cast keeps the kind between 0 and 255 on platforms where char is signed.
    return make(static_cast<unsigned char>(buffer_[pos_]), 1);
}

void mon_scanner::skip_blanks()
{
    while (pos_ < buffer_.size() && (buffer_[pos_] == ' ' || buffer_[pos_] == '\t')) {
        pos_++;
    }
}

mon_token_t mon_scanner::next()
{
    // The end of a command only sets the flag; the state is chosen here, when the next token is
    // asked for.
    if (new_command_) {
        state_ = assembly_mode_ ? LEX_ASSEMBLY : LEX_COMMAND;
        expect_opcode_ = assembly_mode_;
        new_command_ = false;
    }
    // In these two states blanks can belong to the text, so they must not be dropped here.
    if (state_ != LEX_STRING && state_ != LEX_REST_OF_LINE) {
        skip_blanks();
    }
    // Further calls after the end keep returning this default token, with its column on the
    // closing newline.
    if (pos_ >= buffer_.size()) {
        mon_token_t t;
        t.column = static_cast<int>(buffer_.size() > 0 ? buffer_.size() - 1 : 0);
        return t;
    }
    if (buffer_[pos_] == '\n' && state_ != LEX_STRING && state_ != LEX_REST_OF_LINE) {
        mon_token_t t = make(TRAIL, 1);
        // An unclosed parenthesis or a "#" must not change how "a" is read in the next
        // instruction.
        in_parentheses_ = false;
        new_command_ = true;
        state_ = LEX_ARGUMENTS;
        return t;
    }
    switch (state_) {
    case LEX_COMMAND:
        return scan_command();
    case LEX_FILENAME:
        return scan_filename();
    case LEX_STRING:
        return scan_string();
    case LEX_REST_OF_LINE:
        return scan_rest_of_line();
    case LEX_ASSEMBLY:
        return scan_assembly();
    case LEX_CONDITION:
        return scan_condition();
    case LEX_REGISTER:
        return scan_register();
    case LEX_BANK:
        return scan_bank();
    case LEX_CPUTYPE:
        return scan_cputype();
    case LEX_ARGUMENTS:
    default:
        return scan_arguments();
    }
}

mon_token_t mon_scanner::scan_command()
{
    const char *p = buffer_.c_str() + pos_;
    const mon_command_t *best = nullptr;
    size_t best_len = 0;
    for (unsigned int i = 0; i < mon_command_count(); i++) {
        const mon_command_t *c = mon_command_at(i);
        for (const char *keyword : {c->name, c->short_form}) {
            const size_t n = std::strlen(keyword);
            // No blank is required after a keyword, so an argument may follow it directly. An
            // empty abbreviation has length 0 and cannot win.
            if (n > best_len && std::strncmp(p, keyword, n) == 0) {
                best = c;
                best_len = n;
            }
        }
    }
    if (best == nullptr) {
        return single_char();
    }
    mon_token_t t = make(best->kind, best_len);
    state_ = best->next_state;
    return t;
}

mon_token_t mon_scanner::scan_arguments()
{
    const char *p = buffer_.c_str() + pos_;
    longest_t best;
    // A semicolon separates commands only in this state; in a quoted string or a rest-of-line text
    // it is an ordinary character.
    if (p[0] == ';') {
        mon_token_t sep = make(CMD_SEP, 1);
        new_command_ = true;
        return sep;
    }
    if (std::strncmp(p, "toggle", 6) == 0) {
        best.consider(6, TOGGLE, 2);
    } else if (std::strncmp(p, "off", 3) == 0) {
        best.consider(3, TOGGLE, 0);
    } else if (std::strncmp(p, "on", 2) == 0) {
        best.consider(2, TOGGLE, 1);
    }
    if (std::strncmp(p, "load", 4) == 0) {
        best.consider(4, MEM_OP, 0);
    } else if (std::strncmp(p, "store", 5) == 0) {
        best.consider(5, MEM_OP, 1);
    }
    if (std::strncmp(p, "if", 2) == 0) {
        best.consider(2, IF, 0);
    }
    if (p[0] == '"') {
        // An opening quote: the quoted string follows.
        const int column = static_cast<int>(pos_);
        pos_++;
        state_ = LEX_STRING;
        mon_token_t s = scan_string();
        // The column is moved back to the opening quote, which the string's own text does not
        // include.
        s.column = column;
        return s;
    }
    if (p[0] == '.' && (p[1] == '$' || p[1] == '+' || p[1] == '%' || p[1] == '&')) {
        // The values agree with the radix letters below: hex 1, decimal 2, octal 3, binary 4.
        best.consider(2, INPUT_SPEC, p[1] == '$' ? 1 : p[1] == '+' ? 2 : p[1] == '%' ? 4 : 3);
    }
    // A lone "d" or "b" is also a hex digit, but this rule comes first and wins the tie. In "d0"
    // the longer hex number wins.
    switch (p[0]) {
    case 'h': case 'H':
        best.consider(1, RADIX_TYPE, 1);
        break;
    case 'd': case 'D':
        best.consider(1, RADIX_TYPE, 2);
        break;
    case 'o': case 'O':
        best.consider(1, RADIX_TYPE, 3);
        break;
    case 'b': case 'B':
        best.consider(1, RADIX_TYPE, 4);
        break;
    default:
        break;
    }
    best.consider(memspace_at(p));
    best.consider(number_or_label_at(p, true));
    if (p[0] == ',') {
        best.consider(1, COMMA, 0);
    }
    // The state changes only once "if" has won, so a losing candidate has no side effect.
    if (best.length > 0 && best.kind == IF) {
        state_ = LEX_CONDITION;
    }
    return make_or_char(best.kind, best.length, best.value);
}

mon_token_t mon_scanner::scan_filename()
{
    const char *p = buffer_.c_str() + pos_;
    if (p[0] == '"') {
        size_t n = 1;
        while (p[n] != '\0' && p[n] != '"' && p[n] != '\n') {
            n++;
        }
        // An empty or unclosed name is refused. For "a.prg" in quotes n is 6, so 7 characters are
        // consumed and the text keeps the 5 between the quotes.
        if (p[n] == '"' && n > 1) {
            mon_token_t t = make(FILENAME, n + 1);
            t.text = t.text.substr(1, n - 1);
            state_ = LEX_ARGUMENTS;
            return t;
        }
    }
    return single_char();
}

mon_token_t mon_scanner::scan_string()
{
    const char *p = buffer_.c_str() + pos_;
    size_t n = 0;
    while (p[n] != '\0' && p[n] != '"' && p[n] != '\n') {
        n++;
    }
    mon_token_t t = make(STRING, n);
    // The closing quote is stepped over without entering the text. An unclosed string stops at the
    // newline, which stays in place for TRAIL.
    if (buffer_[pos_] == '"') {
        pos_++;
    }
    state_ = LEX_ARGUMENTS;
    return t;
}

mon_token_t mon_scanner::scan_rest_of_line()
{
    skip_blanks();
    // The state must change before next() is called below; otherwise next() would come straight
    // back here at the newline and recurse without end.
    state_ = LEX_ARGUMENTS;
    if (buffer_[pos_] == '\n') {
        return next();  // nothing but the end of the line
    }
    const size_t end = buffer_.find('\n', pos_);
    return make(R_O_L, end - pos_);
}

mon_token_t mon_scanner::scan_assembly()
{
    const char *p = buffer_.c_str() + pos_;
    if (expect_opcode_ && is_letter(p[0])) {
        expect_opcode_ = false;
        const size_t letters = run_of(p, is_letter);
        if (letters >= 2 && letters <= 4) {
            // Words that take a bit number or a register before a comma form one opcode
            // with them; no 6502 mnemonic is written so.
            if (letters == 3 && p[3] == ' ' && is_octal(p[4]) && p[5] == ',') {
                // The six characters are three letters, a blank, the digit and the comma, so no
                // COMMA token follows.
                return make(OPCODE, 6);
            }
            if (letters == 4 && p[4] == ' ' && is_letter(p[5]) && p[6] == ',') {
                return make(OPCODE, 7);
            }
            return make(OPCODE, letters);
        }
    }
    expect_opcode_ = false;
    switch (p[0]) {
    case '(':
        in_parentheses_ = true;
        return make(L_PAREN, 1);
    case ')':
        in_parentheses_ = false;
        return make(R_PAREN, 1);
    case '#':
        // An immediate operand sets the same flag as a parenthesis, so the "a" in "lda #a" is the
        // number 10, while in "asl a" it is the register.
        in_parentheses_ = true;
        return make(ARG_IMMEDIATE, 1);
    case ':':
        in_parentheses_ = false;
        expect_opcode_ = true;
        return make(INST_SEP, 1);
    case ',':
        return make(COMMA, 1);
    default:
        break;
    }

    longest_t best;
    if ((p[0] == 'a' || p[0] == 'A') && !is_name_char(p[1])) {
        size_t after = 1;
        while (p[after] == ' ' || p[after] == '\t') {
            after++;
        }
        if (p[after] == '\n' || p[after] == ':') {
            if (in_parentheses_) {
                best.consider(1, H_NUMBER, 10);
            } else {
                best.consider(1, REG_A, 0);
            }
        }
    }
    static const struct {
        const char *name;
        int kind;
    } registers[] = {{"x", REG_X},     {"y", REG_Y},     {"b", REG_B},     {"c", REG_C},     {"d", REG_D},
                     {"e", REG_E},     {"h", REG_H},     {"l", REG_L},     {"af", REG_AF},   {"bc", REG_BC},
                     {"de", REG_DE},   {"hl", REG_HL},   {"ix", REG_IX},   {"iy", REG_IY},   {"sp", REG_SP},
                     {"ixh", REG_IXH}, {"ixl", REG_IXL}, {"iyh", REG_IYH}, {"iyl", REG_IYL}};
    // Registers come before numbers: "de" ties with the hex number and stays a register, while
    // "def" is longer as a number. Likewise "ixh" beats "ix".
    for (const auto &r : registers) {
        if (starts_with_word(p, r.name, false)) {
            best.consider(std::strlen(r.name), r.kind, 0);
        }
    }
    best.consider(number_or_label_at(p, false));
    return make_or_char(best.kind, best.length, best.value);
}

mon_token_t mon_scanner::scan_condition()
{
    const char *p = buffer_.c_str() + pos_;
    longest_t best;
    // Assignments alternate between two states. In "a=1,x=2" the equals sign leads here for the
    // number, and the comma leads back to the register names.
    if (p[0] == ',') {
        state_ = LEX_REGISTER;
        return make(REG_ASGN_SEP, 1);
    }
    if (p[0] == '(') {
        return make(L_PAREN, 1);
    }
    if (p[0] == ')') {
        return make(R_PAREN, 1);
    }
    // Here a register needs its dot and upper case, and the added 1 counts the dot.
    if (p[0] == '.') {
        for (const auto &r : cpu_registers) {
            if (starts_with_word(p + 1, r.name, true)) {
                best.consider(std::strlen(r.name) + 1, REGISTER, r.id);
            }
        }
    }
    static const struct {
        const char *text;
        int op;
    } operators[] = {{"==", 1}, {"!=", 2}, {">", 3}, {"<", 4}, {">=", 5}, {"<=", 6}, {"&&", 7}, {"||", 8}};
    for (const auto &o : operators) {
        const size_t len = std::strlen(o.text);
        if (std::strncmp(p, o.text, len) == 0) {
            best.consider(len, COMPARE_OP, o.op);
        }
    }
    best.consider(memspace_at(p));
    const longest_t number = number_or_label_at(p, false);
    // Labels are discarded in conditions, so ".pc" in lower case yields just the dot as a token.
    if (number.kind != LABEL) {
        best.consider(number);
    }
    return make_or_char(best.kind, best.length, best.value);
}

mon_token_t mon_scanner::scan_register()
{
    const char *p = buffer_.c_str() + pos_;
    if (p[0] == '=') {
        state_ = LEX_CONDITION;
        return make(EQUALS, 1);
    }
    if (p[0] == ',') {
        return make(COMMA, 1);
    }
    longest_t best;
    for (const auto &r : cpu_registers) {
        if (starts_with_word(p, r.name, false)) {
            best.consider(std::strlen(r.name), REGISTER, r.id);
        }
    }
    return make_or_char(best.kind, best.length, best.value);
}

mon_token_t mon_scanner::scan_bank()
{
    const char *p = buffer_.c_str() + pos_;
    if (p[0] == ',') {
        return make(COMMA, 1);
    }
    const size_t name = run_of(p, is_name_char);
    const longest_t prefix = memspace_at(p);
    // The colon is no name character, so for "c:" the prefix has length 2 against a name of 1 and
    // wins, while "cpu" has no prefix and is a bank name.
    if (prefix.length > name) {
        return make(prefix.kind, prefix.length, prefix.value);
    }
    if (name > 0) {
        return make(BANKNAME, name);
    }
    return single_char();
}

mon_token_t mon_scanner::scan_cputype()
{
    // Digits count as name characters, so "6502" arrives as a CPU type and not as a number.
    const size_t name = run_of(buffer_.c_str() + pos_, is_name_char);
    if (name > 0) {
        return make(CPUTYPE, name);
    }
    return single_char();
}
