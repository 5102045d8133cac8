// VIC-II DTV command-line options: -VICIIborders, -/+VICIIchecksb, -/+VICIIcheckss and
// -/+newluminance, registered after the chip's raster and video options.
#include <cstring>

#include "framework/cmdline.h"
#include "framework/resources.h"
#include "framework/translate_ids.h"
#include "video/raster/raster_cmdline_options.h"
#include "video/vicii/vicii.h"
#include "video/vicii/vicii_types.h"

namespace {

// Turns the option's text into a border mode and hands it to the VICIIBorderMode resource, whose
// result is returned. Nothing is rejected here: "0", "normal", a null value and unknown text all
// end up as normal borders, while "2" and "debug" both give VICII_DEBUG_BORDERS.
int border_set_func(const char *value, void *extra_param)
{
    (void)extra_param;
    int mode = VICII_NORMAL_BORDERS;
    if (value != nullptr) {
        if (std::strcmp(value, "1") == 0 || std::strcmp(value, "full") == 0) {
            mode = VICII_FULL_BORDERS;
        } else if (std::strcmp(value, "2") == 0 || std::strcmp(value, "debug") == 0) {
            mode = VICII_DEBUG_BORDERS;
        }
    }
    return resources_set_int("VICIIBorderMode", mode);
}

// The minus and plus forms of a switch name the same resource and differ in the value stored, 1 or
// 0. CMDLINE_LIST_END has to stay last, since the table is passed on without a length.
const cmdline_option_t cmdline_options[] = {
    {"-VICIIborders", CALL_FUNCTION, 1, border_set_func, nullptr, nullptr, nullptr, IDCLS_P_MODE,
     IDCLS_SET_VIC_II_BORDER_DISPLAY_MODE_0_NORMAL_1_FULL_2_DEBUG},
    {"-VICIIchecksb", SET_RESOURCE, 0, nullptr, nullptr, "VICIICheckSbColl", (resource_value_t)1,
     0, IDCLS_ENABLE_SPRITE_BACKGROUND_COLLISION_REGISTERS},
    {"+VICIIchecksb", SET_RESOURCE, 0, nullptr, nullptr, "VICIICheckSbColl", (resource_value_t)0,
     0, IDCLS_DISABLE_SPRITE_BACKGROUND_COLLISION_REGISTERS},
    {"-VICIIcheckss", SET_RESOURCE, 0, nullptr, nullptr, "VICIICheckSsColl", (resource_value_t)1,
     0, IDCLS_ENABLE_SPRITE_SPRITE_COLLISION_REGISTERS},
    {"+VICIIcheckss", SET_RESOURCE, 0, nullptr, nullptr, "VICIICheckSsColl", (resource_value_t)0,
     0, IDCLS_DISABLE_SPRITE_SPRITE_COLLISION_REGISTERS},
    {"-newluminance", SET_RESOURCE, 0, nullptr, nullptr, "VICIINewLuminances",
     (resource_value_t)1, 0, IDCLS_USE_NEW_LUMINANCES},
    {"+newluminance", SET_RESOURCE, 0, nullptr, nullptr, "VICIINewLuminances",
     (resource_value_t)0, 0, IDCLS_USE_OLD_LUMINANCES},
    CMDLINE_LIST_END};

}  // namespace

int vicii_cmdline_options_init(void)
{
    // Reads vicii.video_chip_cap, so that pointer must be set before this runs. A failure here
    // returns before the chip's own options are registered.
    if (raster_cmdline_options_chip_init("VICII", vicii.video_chip_cap) < 0) {
        return -1;
    }
    return cmdline_register_options(cmdline_options);
}
