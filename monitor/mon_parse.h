// The parser of the monitor's command language: one or more commands per line, each run as
// soon as it is complete; errors print their message, the line and a caret under the token
// where they were found.
#pragma once

// ---- mon_parse.cpp -----------------------------------------------------------------------

// Runs every command of the line (in assembly mode: the line is one instruction, an empty
// one leaves assembly mode).
void mon_parse_and_execute_line(const char *line);

// The error codes of the language.
enum mon_parse_error_t {
    ERR_NONE = 0,
    ERR_BAD_CMD = 1,
    ERR_EXPECT_CHECKNUM = 5,
    ERR_EXPECT_END_CMD = 6,
    ERR_MISSING_CLOSE_PAREN = 7,
    ERR_INCOMPLETE_COMPARE_OP = 8,
    ERR_EXPECT_FILENAME = 9,
    ERR_ADDR_TOO_BIG = 10,
    ERR_EXPECT_STRING = 12,
    ERR_UNDEFINED_LABEL = 13,
    ERR_EXPECT_DEVICE_NUM = 14,
    ERR_EXPECT_ADDRESS = 15,
};
// The message of an error code ("Wrong syntax:\n" for an unknown one).
const char *mon_parse_error_message(int code);
