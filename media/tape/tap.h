// TAP images: a recording of a cassette as the lengths of its pulses. Opens TAP files,
// decodes from the pulses the files that the KERNAL's tape routines wrote (every block
// twice, the second copy repairing the first) and files in a simple turbo format, and
// creates empty TAP files. Decoding works on the file itself: each step reads pulses from
// the current file position and leaves it where the next step must start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "media/tape/tape.h"

#define TAP_HDR_SIZE 20
#define TAP_HDR_MAGIC_LEN 12
#define TAP_HDR_VERSION 12
#define TAP_HDR_SYSTEM 13
#define TAP_HDR_LEN 16
#define TAP_VERSION_MAX 2

// A tape of this system ends a block after a known number of bytes and has no turbo files.
#define TAP_SYSTEM_C16 2

// Pulse classes, in units of 8 CPU cycles, bounds inclusive. A turbo 1 pulse and a short
// pulse overlap.
#define TAP_PULSE_SHORT_MIN 36
#define TAP_PULSE_SHORT_MAX 54
#define TAP_PULSE_MEDIUM_MIN 55
#define TAP_PULSE_MEDIUM_MAX 73
#define TAP_PULSE_LONG_MIN 74
#define TAP_PULSE_LONG_MAX 100
#define TAP_PULSE_TURBO0_MIN 10
#define TAP_PULSE_TURBO0_MAX 34
#define TAP_PULSE_TURBO1_MIN 35
#define TAP_PULSE_TURBO1_MAX 54

// Results of the decoding steps.
#define TAP_END -1            // the end of the file
#define TAP_ERROR -2          // a pulse or byte that does not fit
#define TAP_END_OF_DATA -3    // a CBM block's end-of-data marker
#define TAP_BLOCK_TOO_LONG -4
#define TAP_BLOCK_TOO_MANY_BAD -5   // more than 30 bad bytes in the first copy
#define TAP_BLOCK_BAD_BOTH -6       // a byte bad in both copies
#define TAP_BLOCK_CHECKSUM -7

// Leader search modes.
#define TAP_LEADER_CBM_ONLY 0
#define TAP_LEADER_ANY 1
// Results of a leader search and of the search for the next file.
#define TAP_FOUND_CBM 0
#define TAP_FOUND_TURBO 1

// Turbo block kinds.
#define TAP_TURBO_HEADER 0
#define TAP_TURBO_DATA 1

#define TAP_CBM_HEADER_BLOCK 255   // capacity of a CBM header block
#define TAP_SEQ_BLOCK 193          // capacity of a SEQ data block (type byte, 191 bytes, checksum)
#define TAP_TURBO_HEADER_SIZE 193

struct tap_t {
    std::string file_name;
    FILE *fd = nullptr;                // through the compressed-file layer
    long size = 0;                     // of the pulse data: the file length minus the header
    uint8_t version = 0;
    uint8_t system = 0;
    uint8_t name[TAP_HDR_MAGIC_LEN] = {};  // the magic bytes
    unsigned int read_only = 0;
    int current_file_number = -1;      // -1 before the first file
    long current_file_data_pos = 0;    // the file offset where the search found the current file
    tape_file_record_t tap_file_record{};
    // The current file's data, decoded once by tap_read.
    enum { DATA_NONE, DATA_DECODED, DATA_FAILED } data_state = DATA_NONE;
    std::vector<uint8_t> current_file_data;
    size_t current_file_seek_position = 0;
};

// ---- tap.cpp: the file, its pulses and its files -------------------------------------------
// NULL when the file is not a TAP. The file is opened read-write unless *read_only is set
// or writing is refused; *read_only tells how it was opened.
tap_t *tap_open(const char *name, unsigned int *read_only);
int tap_close(tap_t *tap);
// Writes an empty TAP file; 0 or -1.
int tap_create(const char *name);
void tap_get_header(const tap_t *tap, uint8_t *name);  // the 12 magic bytes
const tape_file_record_t *tap_current_file_record(const tap_t *tap);
int tap_rewind(tap_t *tap);
int tap_seek_next(tap_t *tap, unsigned int allow_rewind);
int tap_seek_to_file(tap_t *tap, unsigned int file_number);
// Copies the next bytes of the current file's data: the number copied, 0 at the end, -1
// when the file cannot be decoded.
int tap_read(tap_t *tap, uint8_t *buf, size_t size);

// The next pulse in units of 8 cycles; 0, or TAP_END.
int tap_read_pulse(tap_t *tap, unsigned int *value);
long tap_tell(const tap_t *tap);
void tap_seek(tap_t *tap, long offset);

inline bool tap_pulse_is_short(unsigned int v) { return v >= TAP_PULSE_SHORT_MIN && v <= TAP_PULSE_SHORT_MAX; }
inline bool tap_pulse_is_medium(unsigned int v) { return v >= TAP_PULSE_MEDIUM_MIN && v <= TAP_PULSE_MEDIUM_MAX; }
inline bool tap_pulse_is_long(unsigned int v) { return v >= TAP_PULSE_LONG_MIN && v <= TAP_PULSE_LONG_MAX; }
inline bool tap_pulse_is_turbo0(unsigned int v) { return v >= TAP_PULSE_TURBO0_MIN && v <= TAP_PULSE_TURBO0_MAX; }
inline bool tap_pulse_is_turbo1(unsigned int v) { return v >= TAP_PULSE_TURBO1_MIN && v <= TAP_PULSE_TURBO1_MAX; }

// ---- tap_decode.cpp: the decoding steps -----------------------------------------------------
// A CBM byte: 0-255, or TAP_END, TAP_ERROR, TAP_END_OF_DATA.
int tap_read_cbm_byte(tap_t *tap);
// Positions the file at the start of the next decodable CBM byte; 0, or TAP_END.
int tap_sync_cbm_byte(tap_t *tap);
// TAP_FOUND_CBM (the file at the first pulse of the leader), TAP_FOUND_TURBO (at the
// start of a leader byte; TAP_LEADER_ANY only), or TAP_END.
int tap_search_leader(tap_t *tap, int mode);
// One CBM block, repaired from its second copy; its length (the checksum byte included)
// goes to *length. 0 or a negative TAP_* result.
int tap_read_cbm_block(tap_t *tap, uint8_t *buf, size_t capacity, size_t *length);
// A CBM header block into the current file record; 0, or negative.
int tap_read_cbm_header(tap_t *tap);
// The data block of the current file (end - start bytes) into its decoded data.
int tap_read_cbm_data(tap_t *tap);
// A turbo byte: 0-255, or TAP_END, TAP_ERROR.
int tap_read_turbo_byte(tap_t *tap);
int tap_skip_turbo_leader(tap_t *tap);
// A turbo block of the kind: its length, or negative. Without a buffer the bytes are
// passed over and the checksum is not tested.
int tap_read_turbo_block(tap_t *tap, int kind, uint8_t *buf, size_t length);
// A turbo header block into the current file record; the length, or negative.
int tap_read_turbo_header(tap_t *tap);
// The data length of the current turbo file (end - start + 1), or -1 when the header's
// end address lies below its start address.
long tap_turbo_data_length(const tap_t *tap);
// Whether a turbo file starts at the current position (which moves on by one byte).
bool tap_starts_turbo(tap_t *tap);
// TAP_FOUND_CBM or TAP_FOUND_TURBO with the file at the next file's leader, or TAP_END.
int tap_search_next_header(tap_t *tap);
