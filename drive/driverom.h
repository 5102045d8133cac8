// What the drive families keep alike of their DOS ROM images (driverom.cpp): loading an
// image named by its setting, copying it into the units that use it, the check whether a
// type's image is there, and the setters of the file-name and ROM-set settings. Each family
// describes its images in a table and itself in a record.
#pragma once

#include <cstdint>

#include "drive/drive.h"
#include "framework/log.h"

struct driverom_family_t;

// One DOS ROM image of a family. The image ends at the drive's $FFFF.
struct driverom_image_t {
    const driverom_family_t *family;
    const char *label;    // the image in messages: "1541 ROM image not found."
    const char *types;    // the types it serves: "Hardware-level 1541 emulation ..."
    const char *setting;  // its file-name setting
    int min_size;         // the accepted file sizes; a shorter file ends at the buffer's end
    int max_size;         // the buffer's size
    uint8_t *image;       // max_size bytes
    int loaded;           // an image was loaded (a failed load later keeps it)
    int size;             // the bytes of the last load, 0 after a failed one
    char *name;           // the file-name setting's value
    int romset;           // the ROM-set setting: whether ROM sets save the image
};

// A family's images and what differs between the families: the log of its messages, the
// image a type uses (NULL: none of this family), the copy of an image into a unit's ROM
// copy, and what follows a load (may be NULL). Filled once, from a static const designated
// initialiser.
struct driverom_family_t {
    const char *log_name;
    log_t *log;  // opened on the first load
    driverom_image_t *images;
    int count;
    driverom_image_t *(*image_of_type)(unsigned int type);
    void (*copy)(drive_t *drive, const driverom_image_t *rom);
    void (*after_load)(const driverom_image_t *rom);
};

// The image from the file its setting names, then into every unit whose type uses it: 0,
// or -1 with the error logged and the image left as it was; 0 and nothing loaded before
// the core enables the loaders.
int driverom_load(driverom_image_t *rom);
// Every image of the family in table order; the result is the last one's.
int driverom_load_all(const driverom_family_t *family);
// The unit's ROM copy from the image of its type (nothing before the core is initialised).
void driverom_setup_image(const driverom_family_t *family, drive_t *drive);
// 0 when the type's image is loaded (any image for DRIVE_TYPE_ANY; always for no type), else
// -1 once the core loads images; every family type counts as loaded before. -1 for a type
// not of the family.
int driverom_check_loaded(const driverom_family_t *family, unsigned int type);

// Setters of a family's settings; the parameter is the image. A new file name loads the
// image again (an unchanged one does nothing).
int driverom_set_name(const char *name, void *param);
int driverom_set_romset(int value, void *param);
void driverom_free_names(const driverom_family_t *family);
