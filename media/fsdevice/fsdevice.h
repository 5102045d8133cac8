// The file-system device: a host folder served as a disk drive on unit 8, 9, 10 or 11. The
// KERNAL's LOAD, SAVE, OPEN, PRINT#, INPUT# and CLOSE reach plain and P00 host files through
// the serial bus; "$" lists the folder as a BASIC program; tape images in the folder load as
// their first program; channel 15 takes the directory commands (CD, MD, RD), rename and
// scratch, and reads the error text. A unit's own folder is the most an emulated program
// reaches: its names and paths never leave it.
#pragma once

#include <cstdint>

struct vdrive_s;

int fsdevice_resources_init(void);
void fsdevice_resources_shutdown(void);
int fsdevice_cmdline_options_init(void);
void fsdevice_init(void);
void fsdevice_shutdown(void);  // closes every unit's files

// Makes the unit (8-11) the file-system device on the serial bus and sets its error to 73;
// 0, or 1 when the bus refuses it. Files still open on the unit are closed first.
int fsdevice_attach(unsigned int unit, const char *name);
// The unit stops being the file-system device: its files are closed (written back).
void fsdevice_detach(unsigned int unit);

// Sets "FSDevice%iDir" of the unit (8-11) to the directory.
void fsdevice_set_directory(const char *filename, unsigned int unit);
// The unit's directory setting; NULL (and a log line) for a unit outside 8-11.
const char *fsdevice_get_path(unsigned int unit);

// The unit's error channel: setting an error (a non-zero one only when the last one was 0
// or 73) and reading a byte of its text (a status).
void fsdevice_error(struct vdrive_s *vdrive, unsigned int code);
int fsdevice_error_get_byte(struct vdrive_s *vdrive, uint8_t *data);
