// The printers: drivers and outputs.
#pragma once

void printer_shutdown(void);
