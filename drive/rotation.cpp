// Stand-in for the disk rotation until the GCR disk attach is built: no disk turns, so no
// byte arrives under the head and the byte-ready state stays as the drive start-up set it.
#include "drive/rotation.h"

void rotation_init(int speed, unsigned int unit)
{
    (void)speed;
    (void)unit;
}

void rotation_reset(drive_t *drive)
{
    drive->rotation_last_clock = *drive->clock;
}

void rotation_rotate_disk(drive_t *drive)
{
    (void)drive;
}

void rotation_overflow_callback(CLOCK amount, unsigned int unit)
{
    (void)amount;
    (void)unit;
}
