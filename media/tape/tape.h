// The tape layer: one interface to a tape image whatever its format (a T64 archive or a
// TAP pulse recording), listing and reading its files one after the other; creating empty
// tape images; and the tape unit 1, attached and detached through the event layer.
//
// This machine has no tape port: no KERNAL tape routine is trapped and no datasette runs,
// so an attached tape is only held open (for listings and the user interface) until it is
// detached. The file-system device and the contents listings read tapes through
// tape_image_new / tape_image_open and the seek and read calls below.
#pragma once

#include <cstddef>
#include <cstdint>

// Image types.
#define TAPE_TYPE_T64 0
#define TAPE_TYPE_TAP 1

// Encodings of a tape file.
#define TAPE_ENCODING_NONE 0   // a T64 entry
#define TAPE_ENCODING_CBM 1    // the KERNAL's own tape format
#define TAPE_ENCODING_TURBO 2  // the simple turbo format

// CBM header types of a TAP file.
#define TAPE_CBM_HEADER_PRG_RELOC 1  // relocatable program
#define TAPE_CBM_HEADER_PRG 3        // program at its own address
#define TAPE_CBM_HEADER_SEQ 4        // data file (SEQ)

// An open tape image.
struct tape_image_s {
    char *name;              // owned (lib_malloc)
    unsigned int read_only;  // in: asked for; out: as opened (a T64 is always read-only)
    unsigned int type;       // TAPE_TYPE_*
    void *data;              // the format's record: t64_t or tap_t
};
typedef struct tape_image_s tape_image_t;

// The current file of a tape image. One record is shared by all images and overwritten by
// every tape_image_current_file_record.
struct tape_file_record_s {
    uint8_t name[17];   // 16 PETSCII bytes and a terminating zero
    uint8_t type;       // TAP: the header type 1, 3 or 4, 1 for a turbo file; T64: 1 for a file entry, 0 else
    uint8_t encoding;   // TAPE_ENCODING_*
    uint16_t start_addr;
    uint16_t end_addr;
};
typedef struct tape_file_record_s tape_file_record_t;

// ---- tape.cpp: the image layer -------------------------------------------------------------
// Opens image->name, as a T64 first and then as a TAP (tried with the read-only flag as it
// was asked for); sets type, data and the read-only flag as opened. 0, or -1 when neither
// format opens the file.
int tape_image_open(tape_image_t *image);
// The format's close result; the name is freed as well.
int tape_image_close(tape_image_t *image);
// The name a listing shows for the tape, 16 bytes: the first 16 bytes of a T64's tape
// name, or the 12 magic bytes of a TAP followed by four zero bytes.
void tape_image_get_header(const tape_image_t *image, uint8_t *name);
// A seek must come before the first record or read of an image. NULL when the image has
// no current file.
tape_file_record_t *tape_image_current_file_record(tape_image_t *image);
int tape_image_rewind(tape_image_t *image);
int tape_image_seek_to_file(tape_image_t *image, unsigned int file_number);  // from 0
// The next file; with allow_rewind the search starts again once from the beginning.
int tape_image_seek_next(tape_image_t *image, unsigned int allow_rewind);
// Reads the next bytes of the current file: the number read, or -1 (a T64 at the end of
// the file's data, or a file that cannot be read); a TAP gives 0 at the end of the data.
int tape_image_read(tape_image_t *image, uint8_t *buf, size_t size);

// A new image of a copy of the name, opened; NULL (with "Cannot open file `%s'" on the
// default log) when it does not open. tape_image_free closes and frees it: 0, or -1 when
// the close fails (the image is freed all the same).
tape_image_t *tape_image_new(const char *name, unsigned int read_only);
int tape_image_free(tape_image_t *image);

// Writes an empty TAP file; 0 or -1. An existing file of that name is replaced only when
// the new one is complete.
int tape_image_create(const char *name);

// ---- tape_attach.cpp: the tape unit --------------------------------------------------------
// Attaching (unit 1 only): -1 during event playback; while netplay is connected the attach
// goes to the peer and comes back through tape_image_event_playback (result 0); otherwise
// the image is opened (read-write where the format allows) and replaces the attached tape.
int tape_image_attach(unsigned int unit, const char *name);
// Detaching (unit 1 only): -1 during event playback; while netplay is connected the detach
// goes to the peer (result 0); otherwise the attached tape, if any, is closed; 0.
int tape_image_detach(unsigned int unit);
// A recorded or received attach (or, with an empty or NULL name, detach).
void tape_image_event_playback(unsigned int unit, const char *name);
// The attached tape, or NULL when none is attached.
const tape_image_t *tape_image_attached(void);
// Closes the attached tape (without recording a detach).
void tape_shutdown(void);
