// Commodore DOS helpers: error texts, file types, wildcards, name padding and the parser of
// OPEN names ("[drive:]name[,option]...").
#include "media/cbmdos.h"

#include <cstring>

#include "framework/lib.h"

namespace {

// Serves lookups from constant tables and text work on names, given either as bytes with a length
// or as 16-byte slots padded with $A0. Nothing here keeps state between calls, so they may come in
// any order. An OPEN text goes through the parser, which splits off the name and turns the option
// letters into an access mode, a file type and a record length. The name can then be padded into a
// slot for the matcher, which reads slots and not zero-terminated text. Padded and parsed names
// are new heap blocks that pass to the caller.
struct cbmdos_errortext_s {
    unsigned int nr;
    const char *text;
};

// Searched in order; the number 255 ends the table.
const cbmdos_errortext_s cbmdos_error_messages[] = {
    { 0, " OK" },
    { 1, "FILES SCRATCHED" },
    { 2, "SELECTED PARTITION" },
    { 3, "UNIMPLEMENTED" },
    { 20, "READ ERROR" },
    { 21, "READ ERROR" },
    { 22, "READ ERROR" },
    { 23, "READ ERROR" },
    { 24, "READ ERROR" },
    { 25, "WRITE ERROR" },
    { 26, "WRITE PROTECT ON" },
    { 27, "READ ERROR" },
    { 28, "WRITE ERROR" },
    { 29, "DISK ID MISMATCH" },
    { 30, "SYNTAX ERROR" },
    { 31, "SYNTAX ERROR" },
    { 32, "SYNTAX ERROR" },
    { 33, "SYNTAX ERROR" },
    { 34, "SYNTAX ERROR" },
    { 39, "SYNTAX ERROR" },
    { 50, "RECORD NOT RESENT" },
    { 51, "OVERFLOW IN RECORD" },
    { 52, "FILE TOO LARGE" },
    { 60, "WRITE FILE OPEN" },
    { 61, "FILE NOT OPEN" },
    { 62, "FILE NOT FOUND" },
    { 63, "FILE EXISTS" },
    { 64, "FILE TYPE MISMATCH" },
    { 65, "NO BLOCK" },
    { 66, "ILLEGAL TRACK OR SECTOR" },
    { 67, "ILLEGAL SYSTEM T OR S" },
    { 70, "NO CHANNEL" },
    { 72, "DISK FULL" },
    { 73, "VIRTUAL DRIVE EMULATION V2.2" },
    { 74, "DRIVE NOT READY" },
    { 77, "SELECTED PARTITION ILLEGAL" },
    { 80, "DIRECTORY NOT EMPTY" },
    { 81, "PERMISSION DENIED" },
    { 255, nullptr }
};

// Indexed by the CBMDOS_FT_* numbers, so the order must follow them: entry 2 is "PRG".
const char *const cbmdos_ft[] = { "DEL", "SEQ", "PRG", "USR", "REL", "CBM" };

} // namespace

const char *cbmdos_errortext(unsigned int code)
{
    // The loop stops at 255 before using its null text, so code 255 itself also gets the unknown
    // text.
    for (const cbmdos_errortext_s *e = cbmdos_error_messages; e->nr != 255; e++) {
        if (e->nr == code) {
            return e->text;
        }
    }
    return "UNKNOWN ERROR NUMBER";
}

const char *cbmdos_filetype_get(unsigned int filetype)
{
    // A directory type byte must be masked first: $82 is out of range and gives null, while its
    // low bits, 2, give "PRG".
    return filetype < sizeof cbmdos_ft / sizeof cbmdos_ft[0] ? cbmdos_ft[filetype] : nullptr;
}

int cbmdos_has_wildcard(const uint8_t *name, unsigned int length)
{
    for (unsigned int i = 0; i < length; i++) {
        if (name[i] == '*' || name[i] == '?') {
            return 1;
        }
    }
    return 0;
}

int cbmdos_match_wildcard(const uint8_t *pattern, const uint8_t *name)
{
    // '?' accepts any byte, padding included, so the pattern "AB?" also matches the name "AB".
    for (unsigned int i = 0; i < CBMDOS_SLOT_NAME_LENGTH; i++) {
        if (pattern[i] == '*') {
            return 1;
        }
        if (pattern[i] != '?' && pattern[i] != name[i]) {
            return 0;
        }
        // The name holds $A0 here too unless it was just passed over by a '?', which cannot be:
        // both names end at this position, and the bytes behind the padding are not compared.
        if (pattern[i] == 0xa0) {
            return 1;
        }
    }
    return 1;
}

uint8_t *cbmdos_pad_name(const uint8_t *name, unsigned int length)
{
    // One byte more than the name, zero, so that the result may also be printed.
    uint8_t *padded = static_cast<uint8_t *>(lib_malloc(CBMDOS_SLOT_NAME_LENGTH + 1));
    std::memset(padded, 0xa0, CBMDOS_SLOT_NAME_LENGTH);
    padded[CBMDOS_SLOT_NAME_LENGTH] = 0;
    const unsigned int n = length < CBMDOS_SLOT_NAME_LENGTH ? length : CBMDOS_SLOT_NAME_LENGTH;
    // With length 0 the name is not touched, so it may then be null.
    if (n > 0) {
        std::memcpy(padded, name, n);
    }
    return padded;
}

// Works in one pass: defaults, drive part, name, options, then the rules of the channel.
// "0:DATA,S,W" on channel 2 gives the name "DATA", length 4, type SEQ and write mode.
unsigned int cbmdos_parse_file_name(cbmdos_cmd_parse_t *cmd_parse)
{
    cmd_parse->parsecmd = nullptr;
    cmd_parse->parselength = 0;
    cmd_parse->filetype = 0;
    cmd_parse->recordlength = 0;
    cmd_parse->readmode = (cmd_parse->secondary == 1) ? CBMDOS_FAM_WRITE : CBMDOS_FAM_READ;

    if (cmd_parse->cmd == nullptr || cmd_parse->cmdlength == 0) {
        return CBMDOS_IPE_NO_NAME;
    }

    const uint8_t *const text = cmd_parse->cmd;
    const uint8_t *const end = text + cmd_parse->cmdlength;

    // The name follows the drive part ("0:"); "$" alone stands for the directory.
    const uint8_t *p = static_cast<const uint8_t *>(std::memchr(text, ':', cmd_parse->cmdlength));
    if (p != nullptr) {
        p++;
    } else if (text[0] == '$') {
        // A directory text without a colon, such as "$0", gives an empty name, and no options are
        // read from it.
        p = end;
    } else {
        p = text;
    }

    // The zeroed spare bytes terminate the name and give even an empty one a buffer. Returns below
    // this line leave the buffer set, errors included, so the caller frees it then too.
    cmd_parse->parsecmd = static_cast<char *>(lib_calloc(static_cast<size_t>(end - p) + 2, 1));
    unsigned int length = 0;
    while (p < end && *p != ',') {
        cmd_parse->parsecmd[length++] = static_cast<char>(*p++);
    }
    cmd_parse->parselength = length;

    // p stands on a ',' while there are options.
    while (p < end) {
        p++;
        // A comma with nothing behind it, as in "DATA,", is an error.
        if (p >= end) {
            return CBMDOS_IPE_INVAL;
        }
        // The first letter decides and the rest up to the next comma is skipped, so ",SEQ,WRITE"
        // means the same as ",S,W".
        switch (*p) {
            case 'A':
                cmd_parse->readmode = CBMDOS_FAM_APPEND;
                break;
            case 'L':
                cmd_parse->filetype = CBMDOS_FT_REL;
                if (p + 1 < end && p[1] == ',') {
                    if (p + 2 >= end) {
                        return CBMDOS_IPE_INVAL;  // ",L," without its record length
                    }
                    // The length is one raw byte, not decimal digits.
                    if (p[2] < 2 || p[2] > 254) {
                        return CBMDOS_IPE_OVERFLOW;
                    }
                    cmd_parse->recordlength = p[2];
                    // Moves onto the length byte so that the search below starts behind it. A
                    // length of 44 is the code of ',' and would otherwise be taken for a
                    // separator.
                    p += 2;
                }
                break;
            case 'P':
                cmd_parse->filetype = CBMDOS_FT_PRG;
                break;
            case 'S':
                cmd_parse->filetype = CBMDOS_FT_SEQ;
                break;
            case 'U':
                cmd_parse->filetype = CBMDOS_FT_USR;
                break;
            case 'R':
                cmd_parse->readmode = CBMDOS_FAM_READ;
                break;
            case 'W':
                cmd_parse->readmode = CBMDOS_FAM_WRITE;
                break;
            default:
                // An unknown option is ignored unless append mode is already set.
                if (cmd_parse->readmode == CBMDOS_FAM_APPEND) {
                    return CBMDOS_IPE_INVAL;
                }
                break;
        }
        p++;
        const void *next = p < end ? std::memchr(p, ',', static_cast<size_t>(end - p)) : nullptr;
        p = next != nullptr ? static_cast<const uint8_t *>(next) : end;
    }

    // Channels 0 and 1 are the load and save channels whatever the options say.
    if (cmd_parse->secondary == 0) {
        cmd_parse->readmode = CBMDOS_FAM_READ;
    } else if (cmd_parse->secondary == 1) {
        cmd_parse->readmode = CBMDOS_FAM_WRITE;
    }

    // A write without a type makes a PRG on the save channel and a SEQ on channels from 2 up.
    // Reading and appending keep type 0, none given.
    if (cmd_parse->filetype == 0 && cmd_parse->readmode == CBMDOS_FAM_WRITE) {
        cmd_parse->filetype = (cmd_parse->secondary < 2) ? CBMDOS_FT_PRG : CBMDOS_FT_SEQ;
    }
    return CBMDOS_IPE_OK;
}
