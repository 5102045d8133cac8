// The drive expansions of the IEC drives as the machine's drive glue reaches them: for now
// their settings and options (parallel cable, Professional DOS).
#pragma once

int driveexp_resources_init(void);
void driveexp_resources_shutdown(void);
int driveexp_cmdline_options_init(void);
