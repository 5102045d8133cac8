// The disk units 8-11: what answers on the serial bus for each (a virtual drive on a disk
// image, the file-system device on a host directory, or a real drive), the attach and detach
// of image files through the event layer, the units' settings, and the virtual drive record
// of each unit that every other module asks for here.
#pragma once

#include <cstdint>

#include "media/vdrive/vdrive.h"

int file_system_resources_init(void);
int file_system_cmdline_options_init(void);
void file_system_init(void);
void file_system_shutdown(void);

// 0, or -1 during event playback, for no name or an image no drive takes. While netplay is
// connected the attach goes to the peer as an event and 0 is returned at once: the image is
// attached when the event is played.
int file_system_attach_disk(unsigned int unit, const char *filename);
// Unit 8-11, or a negative unit for all four.
void file_system_detach_disk(int unit);
void file_system_detach_all(void);
// A recorded or received attach (or, with an empty or NULL name, detach).
void file_system_event_playback(unsigned int unit, const char *filename);

int file_system_attach_serial_device(unsigned int unit, int fs_device);
vdrive_t *file_system_get_vdrive(unsigned int unit);
const char *file_system_get_disk_name(unsigned int unit);
int file_system_bam_get_disk_id(unsigned int unit, uint8_t *id);
int file_system_bam_set_disk_id(unsigned int unit, const uint8_t *id);

// What the true drives are offered on every attach and detach: the GCR conversion of the
// drive unit and the other drive families (1581 controller, IEEE-488). Each answers 0 when it
// takes (or lets go of) the image, -1 when it is none of its business; flush writes changed
// GCR data back to the images; display_drive_current_image shows the status bar's name of the
// image in drive 0-3 (an empty name after a detach; NULL: nothing is shown). The drive
// subsystem registers the record at init; until then every offer is refused, flush does
// nothing and nothing is shown.
struct file_system_drive_hooks_t {
    int (*driveimage_attach)(disk_image_t *image, unsigned int unit);
    int (*driveimage_detach)(disk_image_t *image, unsigned int unit);
    int (*machine_drive_image_attach)(disk_image_t *image, unsigned int unit);
    int (*machine_drive_image_detach)(disk_image_t *image, unsigned int unit);
    void (*flush)(void);
    void (*display_drive_current_image)(unsigned int drive, const char *image);
};
void file_system_set_drive_hooks(const file_system_drive_hooks_t *hooks);  // kept, not copied; NULL
const file_system_drive_hooks_t *file_system_drive_hooks(void);
