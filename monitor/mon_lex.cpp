// The monitor's command scanner. Every state skips blanks and tabs, turns the newline into
// TRAIL and any character no rule takes into a token of its own; the longest match wins and
// equal lengths go to the rule listed first.
#include "monitor/mon_lex.h"

#include <cctype>
#include <cstring>

namespace {

bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_octal(char c) { return c >= '0' && c <= '7'; }
bool is_binary(char c) { return c == '0' || c == '1'; }
bool is_letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool is_label_first(char c) { return is_letter(c) || c == '_' || c == ':' || c == '?' || c == '@'; }
bool is_label_char(char c) { return is_label_first(c) || is_digit(c); }
bool is_name_char(char c) { return is_letter(c) || is_digit(c) || c == '_'; }

size_t run_of(const char *p, bool (*cls)(char))
{
    size_t n = 0;
    while (p[n] != '\0' && cls(p[n])) {
        n++;
    }
    return n;
}

// The value of digits in a base; values past 40 bits stay at that limit (they are too
// large for any use and must not wrap into a small one).
long digits_value(const char *p, size_t n, int base)
{
    long long v = 0;
    for (size_t i = 0; i < n; i++) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(p[i])));
        const int d = is_digit(c) ? c - '0' : c - 'a' + 10;
        v = v * base + d;
        if (v > (1LL << 40)) {
            v = 1LL << 40;
        }
    }
    return static_cast<long>(v);
}

bool starts_with_ci(const char *p, const char *word)
{
    for (size_t i = 0; word[i] != '\0'; i++) {
        if (std::tolower(static_cast<unsigned char>(p[i])) != word[i]) {
            return false;
        }
    }
    return true;
}

// The longest of the tokens that could begin at one place; of two as long, the first stays.
struct longest_t {
    size_t length = 0;
    int kind = 0;
    long value = 0;
    void consider(size_t n, int candidate, long candidate_value)
    {
        if (n > length) {
            length = n;
            kind = candidate;
            value = candidate_value;
        }
    }
};

}  // namespace

mon_scanner::mon_scanner(const char *line, bool assembly_mode) : assembly_mode_(assembly_mode)
{
    buffer_ = line != nullptr ? line : "";
    buffer_ += '\n';
}

void mon_scanner::enter_assembly()
{
    state_ = LEX_ASSEMBLY;
    expect_opcode_ = true;
    in_parentheses_ = false;
}

mon_token_t mon_scanner::make(int kind, size_t length)
{
    mon_token_t t;
    t.kind = kind;
    t.column = static_cast<int>(pos_);
    t.text = buffer_.substr(pos_, length);
    pos_ += length;
    return t;
}

mon_token_t mon_scanner::single_char()
{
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
    if (new_command_) {
        state_ = assembly_mode_ ? LEX_ASSEMBLY : LEX_COMMAND;
        expect_opcode_ = assembly_mode_;
        new_command_ = false;
    }
    if (state_ != LEX_STRING && state_ != LEX_REST_OF_LINE) {
        skip_blanks();
    }
    if (pos_ >= buffer_.size()) {
        mon_token_t t;
        t.column = static_cast<int>(buffer_.size() > 0 ? buffer_.size() - 1 : 0);
        return t;
    }
    if (buffer_[pos_] == '\n' && state_ != LEX_STRING && state_ != LEX_REST_OF_LINE) {
        mon_token_t t = make(TRAIL, 1);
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

bool mon_scanner::match_memspace(size_t *length, mon_token_t *token) const
{
    static const struct {
        const char *text;
        int kind;
        int space;
    } prefixes[] = {{"c:", MEM_COMP, 1}, {"C:", MEM_COMP, 1}, {"8:", MEM_DISK8, 2},  {"9:", MEM_DISK9, 3},
                    {"10:", MEM_DISK10, 4}, {"11:", MEM_DISK11, 5}};
    const char *p = buffer_.c_str() + pos_;
    for (const auto &m : prefixes) {
        const size_t n = std::strlen(m.text);
        if (std::strncmp(p, m.text, n) == 0) {
            *length = n;
            token->kind = m.kind;
            token->value = m.space;
            return true;
        }
    }
    return false;
}

bool mon_scanner::match_number_or_label(size_t *length, mon_token_t *token, bool with_mask) const
{
    const char *p = buffer_.c_str() + pos_;
    longest_t best;
    if (p[0] == '.' && is_label_first(p[1])) {
        best.consider(2 + run_of(p + 2, is_label_char), LABEL, 0);
    }
    const size_t hex = run_of(p, is_hex);
    if (hex >= 8) {
        best.consider(8, H_RANGE_GUESS, 0);
    }
    best.consider(run_of(p, is_binary), B_NUMBER_GUESS, 0);
    if (p[0] == '%') {
        const size_t n = run_of(p + 1, is_binary);
        if (n > 0) {
            best.consider(n + 1, B_NUMBER, digits_value(p + 1, n, 2));
        }
    }
    if (p[0] == '&') {
        const size_t n = run_of(p + 1, is_octal);
        if (n > 0) {
            best.consider(n + 1, O_NUMBER, digits_value(p + 1, n, 8));
        }
    }
    best.consider(run_of(p, is_octal), O_NUMBER_GUESS, 0);
    if (p[0] == '+') {
        const size_t n = run_of(p + 1, is_digit);
        if (n > 0) {
            best.consider(n + 1, D_NUMBER, digits_value(p + 1, n, 10));
        }
    }
    best.consider(run_of(p, is_digit), D_NUMBER_GUESS, 0);
    if (with_mask && ((p[0] == 'x' && p[1] == 'x') || (p[0] == 'X' && p[1] == 'X'))) {
        best.consider(2, MASK, 0);
    }
    if (p[0] == '$') {
        const size_t n = run_of(p + 1, is_hex);
        if (n > 0) {
            best.consider(n + 1, H_NUMBER, digits_value(p + 1, n, 16));
        }
    }
    if (hex > 0 && run_of(p, is_digit) < hex) {
        bool letter = false;
        for (size_t i = 0; i < hex; i++) {
            letter = letter || is_letter(p[i]);
        }
        if (letter) {
            best.consider(hex, H_NUMBER, digits_value(p, hex, 16));
        }
    }
    if (best.length == 0) {
        return false;
    }
    *length = best.length;
    token->kind = best.kind;
    token->value = best.value;
    return true;
}

mon_token_t mon_scanner::scan_arguments()
{
    const char *p = buffer_.c_str() + pos_;
    longest_t best;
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
        s.column = column;
        return s;
    }
    if (p[0] == '.' && (p[1] == '$' || p[1] == '+' || p[1] == '%' || p[1] == '&')) {
        best.consider(2, INPUT_SPEC, p[1] == '$' ? 1 : p[1] == '+' ? 2 : p[1] == '%' ? 4 : 3);
    }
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
    size_t n = 0;
    mon_token_t m;
    if (match_memspace(&n, &m)) {
        best.consider(n, m.kind, m.value);
    }
    if (match_number_or_label(&n, &m, true)) {
        best.consider(n, m.kind, m.value);
    }
    if (p[0] == ',') {
        best.consider(1, COMMA, 0);
    }
    if (best.length == 0) {
        return single_char();
    }
    mon_token_t t = make(best.kind, best.length);
    t.value = best.value;
    if (best.kind == IF) {
        state_ = LEX_CONDITION;
    }
    return t;
}

mon_token_t mon_scanner::scan_filename()
{
    const char *p = buffer_.c_str() + pos_;
    if (p[0] == '"') {
        size_t n = 1;
        while (p[n] != '\0' && p[n] != '"' && p[n] != '\n') {
            n++;
        }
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
    if (buffer_[pos_] == '"') {
        pos_++;
    }
    state_ = LEX_ARGUMENTS;
    return t;
}

mon_token_t mon_scanner::scan_rest_of_line()
{
    skip_blanks();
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
    for (const auto &r : registers) {
        if (starts_with_ci(p, r.name)) {
            best.consider(std::strlen(r.name), r.kind, 0);
        }
    }
    size_t n = 0;
    mon_token_t m;
    if (match_number_or_label(&n, &m, false)) {
        best.consider(n, m.kind, m.value);
    }
    if (best.length == 0) {
        return single_char();
    }
    mon_token_t t = make(best.kind, best.length);
    t.value = best.value;
    return t;
}

mon_token_t mon_scanner::scan_condition()
{
    const char *p = buffer_.c_str() + pos_;
    longest_t best;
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
    if (p[0] == '.') {
        static const struct {
            const char *name;
            int id;
        } registers[] = {{"A", 0},    {"X", 1},    {"Y", 2},    {"PC", 3},   {"SP", 4},   {"R3", 18},
                         {"R4", 19},  {"R5", 20},  {"R6", 21},  {"R7", 22},  {"R8", 23},  {"R9", 24},
                         {"R10", 25}, {"R11", 26}, {"R12", 27}, {"R13", 28}, {"R14", 29}, {"R15", 30},
                         {"ACM", 31}, {"XYM", 32}};
        for (const auto &r : registers) {
            const size_t len = std::strlen(r.name);
            if (std::strncmp(p + 1, r.name, len) == 0) {
                best.consider(len + 1, REGISTER, r.id);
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
    size_t n = 0;
    mon_token_t m;
    if (match_memspace(&n, &m)) {
        best.consider(n, m.kind, m.value);
    }
    if (match_number_or_label(&n, &m, false) && m.kind != LABEL) {
        best.consider(n, m.kind, m.value);
    }
    if (best.length == 0) {
        return single_char();
    }
    mon_token_t t = make(best.kind, best.length);
    t.value = best.value;
    return t;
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
    static const struct {
        const char *name;
        int id;
    } registers[] = {{"a", 0},    {"x", 1},    {"y", 2},    {"pc", 3},   {"sp", 4},   {"r3", 18},
                     {"r4", 19},  {"r5", 20},  {"r6", 21},  {"r7", 22},  {"r8", 23},  {"r9", 24},
                     {"r10", 25}, {"r11", 26}, {"r12", 27}, {"r13", 28}, {"r14", 29}, {"r15", 30},
                     {"acm", 31}, {"xym", 32}};
    size_t best = 0;
    long id = 0;
    for (const auto &r : registers) {
        const size_t len = std::strlen(r.name);
        if (len > best && starts_with_ci(p, r.name)) {
            best = len;
            id = r.id;
        }
    }
    if (best == 0) {
        return single_char();
    }
    mon_token_t t = make(REGISTER, best);
    t.value = id;
    return t;
}

mon_token_t mon_scanner::scan_bank()
{
    const char *p = buffer_.c_str() + pos_;
    if (p[0] == ',') {
        return make(COMMA, 1);
    }
    const size_t name = run_of(p, is_name_char);
    size_t n = 0;
    mon_token_t m;
    if (match_memspace(&n, &m) && n > name) {
        mon_token_t t = make(m.kind, n);
        t.value = m.value;
        return t;
    }
    if (name > 0) {
        return make(BANKNAME, name);
    }
    return single_char();
}

mon_token_t mon_scanner::scan_cputype()
{
    const size_t name = run_of(buffer_.c_str() + pos_, is_name_char);
    if (name > 0) {
        return make(CPUTYPE, name);
    }
    return single_char();
}
