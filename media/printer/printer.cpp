// Stand-in until the printers are built.
#include "media/printer/printer.h"

void printer_shutdown(void)
{
}
