// VIC-II DTV settings: VICIIBorderMode, VICIICheckSsColl, VICIICheckSbColl and
// VICIINewLuminances, registered after the chip's raster and video settings.
#include "framework/resources.h"
#include "video/raster/raster_resources.h"
#include "video/video_canvas.h"
#include "video/vicii/vicii.h"
#include "video/vicii/vicii_types.h"

// Stays null until a machine installs its hooks. The pointer is kept and the structure is not
// copied, so the structure must outlive its use here.
static const vicii_machine_hooks_t *machine_hooks = nullptr;

void vicii_set_machine_hooks(const vicii_machine_hooks_t *hooks)
{
    machine_hooks = hooks;
}

namespace {

video_chip_cap_t video_chip_cap;

// Values outside the enum range are refused, and setting the current mode again returns early
// without disturbing the timing. The new mode is stored before the timing change, so code run by
// that change already sees it.
int set_border_mode(int value, void *param)
{
    (void)param;
    if (value < VICII_NORMAL_BORDERS || value > VICII_DEBUG_BORDERS) {
        return -1;
    }
    if (vicii.border_mode == value) {
        return 0;
    }
    vicii.border_mode = value;

    int sync = 0;
    if (resources_get_int("MachineVideoStandard", &sync) < 0) {
        sync = 0;
    }
    if (machine_hooks != nullptr && machine_hooks->change_timing != nullptr) {
        // The hook takes both settings in one number, with the border mode from bit 12 up: sync 1
        // with mode 2 gives 0x2001.
        machine_hooks->change_timing(sync ^ (value << 12));
    } else {
        vicii_change_timing(sync, value);
    }
    return 0;
}

int set_sprite_sprite_collisions_enabled(int value, void *param)
{
    (void)param;
    vicii.check_ss_collisions = value ? 1 : 0;
    return 0;
}

int set_sprite_background_collisions_enabled(int value, void *param)
{
    (void)param;
    vicii.check_sb_collisions = value ? 1 : 0;
    return 0;
}

// The flag may be set before a canvas exists. The palette is recomputed at once only when there is
// a canvas and the chip is initialized.
int set_new_luminances(int value, void *param)
{
    (void)param;
    vicii.new_luminances = value ? 1 : 0;
    if (vicii.raster.canvas != nullptr && vicii.initialized) {
        return vicii_color_update_palette(vicii.raster.canvas) < 0 ? -1 : 0;
    }
    return 0;
}

// Each entry names the same field that its setter writes. The entry with the null name ends the
// table and must stay last.
const resource_int_t resources_int[] = {
    {"VICIIBorderMode", VICII_NORMAL_BORDERS, RESOURCE_EVENT_SHARED, 0, &vicii.border_mode,
     set_border_mode, nullptr},
    {"VICIICheckSsColl", 1, RESOURCE_EVENT_SHARED, 0, &vicii.check_ss_collisions,
     set_sprite_sprite_collisions_enabled, nullptr},
    {"VICIICheckSbColl", 1, RESOURCE_EVENT_SHARED, 0, &vicii.check_sb_collisions,
     set_sprite_background_collisions_enabled, nullptr},
    {"VICIINewLuminances", 1, RESOURCE_EVENT_NONE, 0, &vicii.new_luminances,
     set_new_luminances, nullptr},
    {nullptr, 0, RESOURCE_EVENT_NONE, 0, nullptr, nullptr, nullptr},
};

}  // namespace

int vicii_resources_init(void)
{
    // The capabilities are filled in before raster_resources_chip_init, which receives their
    // address. They live in a file-level object, so the pointer kept in vicii stays valid after
    // this function returns.
    video_chip_cap.dsize_allowed = 1;
    video_chip_cap.dsize_default = 0;
    video_chip_cap.dsize_limit_width = 0;
    video_chip_cap.dsize_limit_height = 0;
    video_chip_cap.dscan_allowed = 1;
    video_chip_cap.hwscale_allowed = 0;
    video_chip_cap.scale2x_allowed = 1;
    video_chip_cap.external_palette_allowed = 1;
    video_chip_cap.palemulation_allowed = 1;
    video_chip_cap.double_buffering_allowed = 0;
    video_chip_cap.external_palette_name = "default";
    video_chip_cap.single_mode = {1, 1, VIDEO_RENDER_PAL_1X1};
    video_chip_cap.double_mode = {2, 2, VIDEO_RENDER_PAL_2X2};
    // The fullscreen part is the platform's.
    vicii.video_chip_cap = &video_chip_cap;

    if (raster_resources_chip_init("VICII", &vicii.raster, &video_chip_cap) < 0) {
        return -1;
    }
    // Reached only when the raster settings registered successfully; a failure there leaves these
    // four unregistered.
    return resources_register_int(resources_int);
}

