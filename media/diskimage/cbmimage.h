// Creating an empty image of any kind the user interface and the virtual drive offer: the
// tape code (1531) makes a tape image, every other code a disk image.
#pragma once

// 0 or -1.
int cbmimage_create_image(const char *name, unsigned int type);
