// The platform's command-line help printer. On this platform it writes to standard output, so
// it needs nothing of the system layer and lives beside the option registry whose records and
// texts it reads.
#include "framework/cmdline.h"

#include <cstdio>

#include "framework/translate.h"

static const char *text_of(int id)
{
    const char *t = translate_text(id);
    return t != nullptr ? t : "";
}

void sys_cmdline_show_help(unsigned int num_options, const struct cmdline_option_s *options)
{
    std::printf("\nAvailable command-line options:\n\n");
    for (unsigned int i = 0; options != nullptr && i < num_options; i++) {
        const cmdline_option_t *o = &options[i];
        std::fputs(o->name != nullptr ? o->name : "", stdout);
        if (o->need_arg && o->param_name != 0) {
            std::printf(" %s", text_of(o->param_name));
        }
        std::printf("\n\t%s\n", text_of(o->description));
    }
    std::printf("\n");
}
