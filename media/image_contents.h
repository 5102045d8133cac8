// Listings of disk and tape images read without attaching them: the disk's name, id, free
// blocks and directory, or the tape's name and files, and the text that BASIC's directory
// listing shows of them. The file selectors show the text as a preview; autostart takes the
// name of the n-th file from it.
#pragma once

#include <cstdint>

// Kinds of image.
#define IMAGE_CONTENTS_AUTO 0  // a disk, else a tape
#define IMAGE_CONTENTS_DISK 1
#define IMAGE_CONTENTS_TAPE 2

#define IMAGE_CONTENTS_NAME_LEN 16
#define IMAGE_CONTENTS_ID_LEN 5
#define IMAGE_CONTENTS_TYPE_LEN 5

// One file of a listing.
struct image_contents_file_s {
    uint8_t name[IMAGE_CONTENTS_NAME_LEN + 1];  // as stored: a disk name keeps its $A0 fill
    uint8_t type[IMAGE_CONTENTS_TYPE_LEN + 1];  // e.g. " PRG ", "*SEQ<", "T PRG"
    unsigned int size;                          // in blocks
    struct image_contents_file_s *prev;
    struct image_contents_file_s *next;
};
typedef struct image_contents_file_s image_contents_file_t;

struct image_contents_s {
    uint8_t name[IMAGE_CONTENTS_NAME_LEN + 1];
    uint8_t id[IMAGE_CONTENTS_ID_LEN + 1];  // disk id, the byte between, DOS type; empty for a tape
    int blocks_free;                        // -1 when the image tells none (a tape)
    image_contents_file_t *file_list;       // directory order
};
typedef struct image_contents_s image_contents_t;

// An empty record (no files, blocks_free -1); image_contents_destroy frees it and its files.
image_contents_t *image_contents_new(void);
void image_contents_destroy(image_contents_t *contents);

// Reads the image of the kind; NULL when it cannot be read or for an unknown kind. The unit
// goes to the disk reader: 0 reads the file through a temporary drive.
image_contents_t *image_contents_read(unsigned int kind, const char *file_name, unsigned int unit);
image_contents_t *image_contents_read_disk(const char *file_name, unsigned int unit);
image_contents_t *image_contents_read_tape(const char *file_name);

// The listing text (lib_free it): the header line, one line per file (or "(EMPTY IMAGE.)"),
// the free blocks of a disk, each line ended by "\n". With lower_case the text comes out in
// ASCII as the lower-case character set shows it.
char *image_contents_to_string(const image_contents_t *contents, int lower_case);
// Reads, formats and frees: the text or NULL.
char *image_contents_read_string(unsigned int kind, const char *file_name, unsigned int unit, int lower_case);
// A copy (lib_free) of the name of the n-th file, counting from 1, with the fill bytes of a
// disk name; NULL for n 0, n past the last file, a kind other than disk or tape, or an image
// that cannot be read.
char *image_contents_filename_by_number(unsigned int kind, const char *file_name, unsigned int unit,
                                        unsigned int file_index);

