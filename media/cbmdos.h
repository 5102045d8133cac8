// Commodore DOS helpers shared by every drive device: the error numbers and their texts,
// file-type names, wildcard tests on padded directory names, $A0 padding and the parser of
// the name that comes with an OPEN.
#pragma once

#include <cstdint>

// DOS error numbers as the error channel reports them.
enum cbmdos_error_t {
    CBMDOS_IPE_OK = 0,
    CBMDOS_IPE_DELETED = 1,
    CBMDOS_IPE_SEL_PARTN = 2,
    CBMDOS_IPE_UNIMPL = 3,
    CBMDOS_IPE_READ_ERROR_BNF = 20,  // header block not found
    CBMDOS_IPE_READ_ERROR_SYNC = 21, // no sync
    CBMDOS_IPE_READ_ERROR_DATA = 22, // data block not found
    CBMDOS_IPE_READ_ERROR_CHK = 23,  // data block checksum
    CBMDOS_IPE_READ_ERROR_VER = 24,  // verify on format
    CBMDOS_IPE_WRITE_ERROR_VER = 25,
    CBMDOS_IPE_WRITE_PROTECT_ON = 26,
    CBMDOS_IPE_READ_ERROR_BCHK = 27, // header block checksum
    CBMDOS_IPE_WRITE_ERROR_BIG = 28,
    CBMDOS_IPE_DISK_ID_MISMATCH = 29,
    CBMDOS_IPE_SYNTAX = 30,
    CBMDOS_IPE_INVAL = 31,
    CBMDOS_IPE_LONG_LINE = 32,
    CBMDOS_IPE_BAD_NAME = 33,
    CBMDOS_IPE_NO_NAME = 34,
    CBMDOS_IPE_PATH_NOT_FOUND = 39,
    CBMDOS_IPE_NO_RECORD = 50,
    CBMDOS_IPE_OVERFLOW = 51,
    CBMDOS_IPE_TOOLARGE = 52,
    CBMDOS_IPE_NOT_WRITE = 60,
    CBMDOS_IPE_NOT_OPEN = 61,
    CBMDOS_IPE_NOT_FOUND = 62,
    CBMDOS_IPE_FILE_EXISTS = 63,
    CBMDOS_IPE_BAD_TYPE = 64,
    CBMDOS_IPE_NO_BLOCK = 65,
    CBMDOS_IPE_ILLEGAL_TRACK_OR_SECTOR = 66,
    CBMDOS_IPE_ILLEGAL_SYSTEM_T_OR_S = 67,
    CBMDOS_IPE_NO_CHANNEL = 70,
    CBMDOS_IPE_DISK_FULL = 72,
    CBMDOS_IPE_DOS_VERSION = 73,
    CBMDOS_IPE_NOT_READY = 74,
    CBMDOS_IPE_BAD_PARTN = 77,
    CBMDOS_IPE_NOT_EMPTY = 80,
    CBMDOS_IPE_PERMISSION = 81
};

// File types: the low bits of a directory entry's type byte.
#define CBMDOS_FT_DEL 0
#define CBMDOS_FT_SEQ 1
#define CBMDOS_FT_PRG 2
#define CBMDOS_FT_USR 3
#define CBMDOS_FT_REL 4
#define CBMDOS_FT_CBM 5

// Access modes of a parsed name.
#define CBMDOS_FAM_READ 0
#define CBMDOS_FAM_WRITE 1
#define CBMDOS_FAM_APPEND 2

// A directory name is 16 bytes padded with $A0.
#define CBMDOS_SLOT_NAME_LENGTH 16

// The parse of the text that came with an OPEN.
struct cbmdos_cmd_parse_s {
    const uint8_t *cmd;         // in: the text
    unsigned int cmdlength;     // in: its length
    char *parsecmd;             // out: the file name, zero-terminated; the caller frees it
    unsigned int secondary;     // in: the channel of the OPEN
    unsigned int parselength;   // out: the length of the file name
    unsigned int readmode;      // out: CBMDOS_FAM_*
    unsigned int filetype;      // out: 0 none given, else CBMDOS_FT_SEQ .. CBMDOS_FT_REL
    unsigned int recordlength;  // out: the record length of an L option (2-254)
};
typedef struct cbmdos_cmd_parse_s cbmdos_cmd_parse_t;

// The text of an error number; "UNKNOWN ERROR NUMBER" for a number without one.
const char *cbmdos_errortext(unsigned int code);
// "DEL" .. "CBM" for types 0-5; NULL above.
const char *cbmdos_filetype_get(unsigned int filetype);
// 1 when one of the first length bytes is '*' or '?'.
int cbmdos_has_wildcard(const uint8_t *name, unsigned int length);
// 1 when the padded 16-byte name matches the padded 16-byte pattern.
int cbmdos_match_wildcard(const uint8_t *pattern, const uint8_t *name);
// A new 16-byte name (lib_free): $A0, with the first min(length, 16) bytes copied over.
uint8_t *cbmdos_pad_name(const uint8_t *name, unsigned int length);
// Fills the out fields; 0, or CBMDOS_IPE_NO_NAME, CBMDOS_IPE_INVAL or CBMDOS_IPE_OVERFLOW.
// parsecmd is left NULL only for an empty text.
unsigned int cbmdos_parse_file_name(cbmdos_cmd_parse_t *cmd_parse);
