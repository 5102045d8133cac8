// Stand-in until the virtual drive is built.
#include "media/vdrive/vdrive.h"

void vdrive_init(void)
{
}
