// Command-line options: every module registers a static table of options; the parser
// walks the argument list, matching each argument against the registered names (any unique
// prefix is accepted), and sets settings or calls handlers.
#pragma once

#include "framework/resources.h"

// Kinds of option.
#define SET_RESOURCE 0
#define CALL_FUNCTION 1

typedef int (*cmdline_option_handler_t)(const char *value, void *extra_param);

// One record of a module's option table; a record with a NULL name ends the table.
struct cmdline_option_s {
    const char *name;                  // "-warp", "+warp"
    int type;                          // SET_RESOURCE or CALL_FUNCTION
    int need_arg;                      // 0 or 1
    cmdline_option_handler_t set_func; // CALL_FUNCTION: argument (NULL when none) and extra_param
    void *extra_param;
    const char *resource_name;         // SET_RESOURCE
    resource_value_t resource_value;   // SET_RESOURCE without argument
    int param_name;                    // text id of the argument's name, 0 for none
    int description;                   // text id of the description
};
typedef struct cmdline_option_s cmdline_option_t;

#define CMDLINE_LIST_END { nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, 0 }

int cmdline_init(void);
int cmdline_register_options(const cmdline_option_t *c);
void cmdline_shutdown(void);

// Parses the options; the leftovers are moved to argv[1..] and their number stored in *argc.
int cmdline_parse(int *argc, char **argv);

void cmdline_show_help(void *userparam);
char *cmdline_options_string(void);     // new string with the help text

// sys_help.cpp: the platform's help printer that cmdline_show_help hands the registry to.
void sys_cmdline_show_help(unsigned int num_options, const struct cmdline_option_s *options);

// The registry, in registration order (for the help printers and tests).
int cmdline_get_num_options(void);
const cmdline_option_t *cmdline_get_options(void);
