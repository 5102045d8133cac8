// The user interface's settings and options: fullscreen parameters, exit behaviour,
// processor affinity, window positions, vertical-blank sync, always-on-top, the monitor
// window layout and the file selectors' start directories.
#include "ui/ui.h"

#include <climits>
#include <sched.h>

#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/resources.h"
#include "framework/translate.h"
#include "framework/util.h"
#include "ui/lang.h"

// Set by the canvas: render straight into the host surface (no effect on this platform's
// hosts, which always draw into their own surface; kept for the configuration file).
extern int ddraw_primary_surface_rendering;

namespace {

// Keeps the user interface's settings in variables that the resource tables point at.
// ui_resources_init registers the tables; after that a change arrives through the setter named in
// the row, while the getters read the variables directly. Two setters also act at once: SingleCPU
// changes the processor affinity and AlwaysOnTop the windows already open. The command-line
// options store constants by resource name, so they depend on the same tables.
// ui_resources_shutdown frees the strings, which belong to this code.
const int UI_WINDOW_SLOTS = 2;
// One slot for each start directory, in table order: 0 is InitialDefaultDir, 5 is
// InitialSnapshotDir.
const int UI_INITIAL_DIRS = 6;

int fullscreen_device;
int fullscreen_bitdepth;
int fullscreen_width;
int fullscreen_height;
int fullscreen_refresh_rate;
int fullscreen_enabled;
int save_resources_on_exit;
int confirm_on_exit;
int single_cpu;
// INT_MIN means that no position is stored; ui_window_create turns it into -1 for the host.
int window_x[UI_WINDOW_SLOTS];
int window_y[UI_WINDOW_SLOTS];
int vblank_sync;
int always_on_top;
char *monitor_dimensions;
char *initial_dir[UI_INITIAL_DIRS];

// Serves the integer settings that need no action of their own. param is the variable's address,
// so a row names the same variable twice: once as the storage and once as the setter's argument.
int set_stored(int value, void *param)
{
    *static_cast<int *>(param) = value;
    return 0;
}

// The result of the affinity call does not decide the outcome: the setting is kept even where the
// affinity cannot be changed.
int set_single_cpu(int value, void *)
{
    single_cpu = value;
    ui_single_cpu_apply(value);
    return 0;
}

// param is not an address but the slot number packed by SLOT, and it indexes the array directly,
// so a row may pass only 0 or 1.
int set_window_x(int value, void *param)
{
    window_x[reinterpret_cast<intptr_t>(param)] = value;
    return 0;
}

int set_window_y(int value, void *param)
{
    window_y[reinterpret_cast<intptr_t>(param)] = value;
    return 0;
}

// Stored first, so that windows made later find it through ui_get_always_on_top, then applied to
// the windows that exist. Before the first window the second step loops over an empty table.
int set_always_on_top(int value, void *)
{
    always_on_top = value;
    ui_set_always_on_top(value);
    return 0;
}

int set_monitor_dimensions(const char *value, void *)
{
    util_string_set(&monitor_dimensions, value != nullptr ? value : "");
    return 0;
}

int set_initial_dir(const char *value, void *param)
{
    util_string_set(&initial_dir[reinterpret_cast<intptr_t>(param)], value != nullptr ? value : "");
    return 0;
}

int set_primary_surface_rendering(int value, void *)
{
    ddraw_primary_surface_rendering = value;
    return 0;
}

// Carries a small number through the setters' pointer argument; the setters cast it back and never
// dereference it.
#define SLOT(n) reinterpret_cast<void *>(static_cast<intptr_t>(n))

// In a directory row the index in &initial_dir[n] and in SLOT(n) must agree, or the setter would
// change a different string from the one the resource points at.
const resource_string_t resources_string[] = {
    { "MonitorDimensions", "", RESOURCE_EVENT_NONE, nullptr, &monitor_dimensions, set_monitor_dimensions, nullptr },
    { "InitialDefaultDir", "", RESOURCE_EVENT_NONE, nullptr, &initial_dir[0], set_initial_dir, SLOT(0) },
    { "InitialTapeDir", "", RESOURCE_EVENT_NONE, nullptr, &initial_dir[1], set_initial_dir, SLOT(1) },
    { "InitialDiskDir", "", RESOURCE_EVENT_NONE, nullptr, &initial_dir[2], set_initial_dir, SLOT(2) },
    { "InitialAutostartDir", "", RESOURCE_EVENT_NONE, nullptr, &initial_dir[3], set_initial_dir, SLOT(3) },
    { "InitialCartDir", "", RESOURCE_EVENT_NONE, nullptr, &initial_dir[4], set_initial_dir, SLOT(4) },
    { "InitialSnapshotDir", "", RESOURCE_EVENT_NONE, nullptr, &initial_dir[5], set_initial_dir, SLOT(5) },
    RESOURCE_STRING_LIST_END
};

// The window positions default to INT_MIN because 0 is a real coordinate and could not mark a
// window that was never placed.
const resource_int_t resources_int[] = {
    { "FullscreenDevice", 0, RESOURCE_EVENT_NONE, 0, &fullscreen_device, set_stored, &fullscreen_device },
    { "FullscreenBitdepth", 8, RESOURCE_EVENT_NONE, 0, &fullscreen_bitdepth, set_stored, &fullscreen_bitdepth },
    { "FullscreenWidth", 640, RESOURCE_EVENT_NONE, 0, &fullscreen_width, set_stored, &fullscreen_width },
    { "FullscreenHeight", 480, RESOURCE_EVENT_NONE, 0, &fullscreen_height, set_stored, &fullscreen_height },
    { "FullscreenRefreshRate", 0, RESOURCE_EVENT_NONE, 0, &fullscreen_refresh_rate, set_stored, &fullscreen_refresh_rate },
    { "FullscreenEnabled", 0, RESOURCE_EVENT_NONE, 0, &fullscreen_enabled, set_stored, &fullscreen_enabled },
    { "SaveResourcesOnExit", 0, RESOURCE_EVENT_NONE, 0, &save_resources_on_exit, set_stored, &save_resources_on_exit },
    { "ConfirmOnExit", 1, RESOURCE_EVENT_NONE, 0, &confirm_on_exit, set_stored, &confirm_on_exit },
    { "SingleCPU", 0, RESOURCE_EVENT_NONE, 0, &single_cpu, set_single_cpu, nullptr },
    { "Window0Xpos", INT_MIN, RESOURCE_EVENT_NONE, 0, &window_x[0], set_window_x, SLOT(0) },
    { "Window0Ypos", INT_MIN, RESOURCE_EVENT_NONE, 0, &window_y[0], set_window_y, SLOT(0) },
    { "Window1Xpos", INT_MIN, RESOURCE_EVENT_NONE, 0, &window_x[1], set_window_x, SLOT(1) },
    { "Window1Ypos", INT_MIN, RESOURCE_EVENT_NONE, 0, &window_y[1], set_window_y, SLOT(1) },
    { "VBLANKSync", 1, RESOURCE_EVENT_NONE, 0, &vblank_sync, set_stored, &vblank_sync },
    { "AlwaysOnTop", 0, RESOURCE_EVENT_NONE, 0, &always_on_top, set_always_on_top, nullptr },
    { "DXPrimarySurfaceRendering", 0, RESOURCE_EVENT_NONE, 0, &ddraw_primary_surface_rendering,
      set_primary_surface_rendering, nullptr },
    RESOURCE_INT_LIST_END
};

const int TEXT_SAVERES = 1245;
const int TEXT_NO_SAVERES = 1253;
const int TEXT_CONFIRMEXIT = 1261;
const int TEXT_NO_CONFIRMEXIT = 1269;
const int TEXT_ALL_CPUS = 1277;
const int TEXT_FIRST_CPU = 1285;
const int TEXT_FULLSCREEN = 1293;

// Each option stores the constant in its row and takes no argument; the cast only carries the
// integer in a resource_value_t.
const cmdline_option_t cmdline_options[] = {
    { "-saveres", SET_RESOURCE, 0, nullptr, nullptr, "SaveResourcesOnExit", reinterpret_cast<resource_value_t>(1), 0, TEXT_SAVERES },
    { "+saveres", SET_RESOURCE, 0, nullptr, nullptr, "SaveResourcesOnExit", reinterpret_cast<resource_value_t>(0), 0, TEXT_NO_SAVERES },
    // Asking before the exit is what "confirm" means; the help texts say so.
    { "-confirmexit", SET_RESOURCE, 0, nullptr, nullptr, "ConfirmOnExit", reinterpret_cast<resource_value_t>(1), 0, TEXT_CONFIRMEXIT },
    { "+confirmexit", SET_RESOURCE, 0, nullptr, nullptr, "ConfirmOnExit", reinterpret_cast<resource_value_t>(0), 0, TEXT_NO_CONFIRMEXIT },
    { "-singlecpu", SET_RESOURCE, 0, nullptr, nullptr, "SingleCPU", reinterpret_cast<resource_value_t>(0), 0, TEXT_ALL_CPUS },
    { "+singlecpu", SET_RESOURCE, 0, nullptr, nullptr, "SingleCPU", reinterpret_cast<resource_value_t>(1), 0, TEXT_FIRST_CPU },
    { "-fullscreen", SET_RESOURCE, 0, nullptr, nullptr, "FullscreenEnabled", reinterpret_cast<resource_value_t>(1), 0, TEXT_FULLSCREEN },
    CMDLINE_LIST_END
};

// The processors the program may use when it starts: the "system mask".
cpu_set_t system_mask;
// Set only after a successful read, so a failed one is tried again at the next call.
bool system_mask_known;

} // namespace

// Defined outside the unnamed namespace so that it is the variable the extern declaration above
// refers to.
int ddraw_primary_surface_rendering;

// Stops with -1 at the first step that fails. The translation hooks are installed before the
// translation's own resources are registered.
int ui_resources_init(void)
{
    translate_set_ui_hooks(lang_translate_platform());
    if (translate_resources_init() < 0) {
        return -1;
    }
    if (resources_register_string(resources_string) < 0) {
        return -1;
    }
    return resources_register_int(resources_int);
}

void ui_resources_shutdown(void)
{
    translate_shutdown();
    lib_free(monitor_dimensions);
    // Cleared like the directories below; for those, ui_initial_dir tests for null and so returns
    // an empty string instead of freed memory.
    monitor_dimensions = nullptr;
    for (char *&dir : initial_dir) {
        lib_free(dir);
        dir = nullptr;
    }
}

int ui_cmdline_options_init(void)
{
    if (translate_cmdline_options_init() < 0) {
        return -1;
    }
    return cmdline_register_options(cmdline_options);
}

int ui_vblank_sync_setting(void)
{
    return vblank_sync;
}

int ui_get_always_on_top(void)
{
    return always_on_top;
}

// A slot outside the table gives the same answer as an unset position, so a third window is
// created like one that was never placed.
int ui_window_position_x(int slot)
{
    return (slot >= 0 && slot < UI_WINDOW_SLOTS) ? window_x[slot] : INT_MIN;
}

int ui_window_position_y(int slot)
{
    return (slot >= 0 && slot < UI_WINDOW_SLOTS) ? window_y[slot] : INT_MIN;
}

// Goes through the resources by name instead of writing the arrays: slot 1 with x 40 sets
// Window1Xpos, and set_window_x puts 40 into window_x[1]. Other slots are ignored.
void ui_set_window_position(int slot, int x, int y)
{
    if (slot >= 0 && slot < UI_WINDOW_SLOTS) {
        resources_set_int_sprintf("Window%dXpos", x, slot);
        resources_set_int_sprintf("Window%dYpos", y, slot);
    }
}

// Never returns null. The pointer leads into the stored string, so use it before the setting
// changes again.
const char *ui_initial_dir(int slot)
{
    if (slot < 0 || slot >= UI_INITIAL_DIRS || initial_dir[slot] == nullptr) {
        return "";
    }
    return initial_dir[slot];
}

// Returns 1 when the affinity was set, 0 when there is only one processor and nothing to choose,
// and -1 when a system call fails. With a start mask of {2, 3}, the value 1 leaves only processor
// 2; other values restore {2, 3}.
int ui_single_cpu_apply(int value)
{
    // The mask is read before the first change and then kept. Read again after narrowing, it would
    // show one processor, and the way back to the full set would be lost.
    if (!system_mask_known) {
        CPU_ZERO(&system_mask);
        if (sched_getaffinity(0, sizeof system_mask, &system_mask) != 0) {
            return -1;
        }
        system_mask_known = true;
    }
    if (CPU_COUNT(&system_mask) <= 1) {
        return 0;
    }
    cpu_set_t mask;
    if (value == 1) {
        CPU_ZERO(&mask);
        // Takes the lowest processor of the start mask, not simply processor 0, which the program
        // may not be allowed to use.
        for (int cpu = 0; cpu < CPU_SETSIZE; cpu++) {
            if (CPU_ISSET(cpu, &system_mask)) {
                CPU_SET(cpu, &mask);
                break;
            }
        }
    } else {
        mask = system_mask;
    }
    // Process id 0 stands for the calling thread. Threads it starts later inherit the mask; those
    // already running keep their own.
    return sched_setaffinity(0, sizeof mask, &mask) == 0 ? 1 : -1;
}
