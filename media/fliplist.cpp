// Stand-in until the fliplist is built: its file-name setting and option exist, and it
// remembers the image attached last.
#include "media/fliplist.h"

#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/resources.h"
#include "framework/translate_ids.h"
#include "framework/util.h"
#include "platform/system/sys.h"

namespace {

char *fliplist_file_name = nullptr;
char *default_name = nullptr;
unsigned int last_attached_unit;
char *last_attached_name = nullptr;

int set_fliplist_file_name(const char *value, void *)
{
    util_string_set(&fliplist_file_name, value != nullptr ? value : "");
    return 0;
}

const cmdline_option_t cmdline_options[] = {
    { "-flipname", SET_RESOURCE, 1, nullptr, nullptr, "FliplistName", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_NAME_OF_THE_FLIP_LIST_FILE_IMAGE },
    CMDLINE_LIST_END
};

} // namespace

int fliplist_resources_init(void)
{
    lib_free(default_name);
    default_name = sys_default_fliplist_name();
    const resource_string_t resources[] = {
        { "FliplistName", default_name != nullptr ? default_name : "", RESOURCE_EVENT_NONE, nullptr,
          &fliplist_file_name, set_fliplist_file_name, nullptr },
        RESOURCE_STRING_LIST_END
    };
    return resources_register_string(resources);
}

int fliplist_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

void fliplist_set_last_attached(unsigned int unit, const char *filename)
{
    last_attached_unit = unit;
    util_string_set(&last_attached_name, filename);
}

void fliplist_free_last_attached(void)
{
    lib_free(last_attached_name);
    last_attached_name = nullptr;
}

void fliplist_shutdown(void)
{
    lib_free(fliplist_file_name);
    fliplist_file_name = nullptr;
    lib_free(default_name);
    default_name = nullptr;
}
