// The "mps803" printer driver: a Commodore MPS-803 dot-matrix printer. Characters come from
// the character ROM "mps803" (512 characters of 7 rows of 6 dots), bit-image bytes are
// placed column by column, and every print line goes out as 7 pixel rows of 480 dots
// ('*' a dot, ' ' paper), followed by 3 blank rows outside bit-image mode.
#pragma once

void drv_mps803_init_resources(void);  // registers the driver
int drv_mps803_init(void);             // log, character ROM, palette "mps803.kpl"; 0 or -1
void drv_mps803_shutdown(void);
