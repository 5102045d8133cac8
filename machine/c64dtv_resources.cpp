// The machine's own settings and options: ROM image names, the KERNAL revision, the video
// standard, the ROM-set flags, the emulator identification, the Hummer userport joystick,
// and the key-map settings that the keyboard module serves.
#include <cstdint>

#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/resources.h"
#include "framework/translate.h"
#include "framework/util.h"
#include "machine/c64dtv.h"
#include "machine/hummeradc.h"
#include "machine/keyboard.h"
#include "machine/machine.h"

// Ties the machine's named settings to variables and setters, and lets command-line options change
// them by name. c64dtv_resources_init registers the string table and then the integer table; each
// entry carries a factory value, the variable that holds the setting and the setter that changes
// it. An option holds just a setting name and a value or an argument count, so its work is done by
// that setting's setter. Some setters only store a value, while others load a ROM, change the
// machine's timing or switch off a rival device. c64dtv_resources_shutdown releases the strings
// kept here.
int c64dtv_hummer_userport_joy = 0;
int c64dtv_hummer_userport_joy_port = 2;
// Heap string owned here: written through set_kernal_revision, freed and nulled in
// c64dtv_resources_shutdown.
char *c64dtv_kernal_rev = nullptr;

static char *chargen_rom_name = nullptr;
static char *kernal_rom_name = nullptr;
static char *basic_rom_name = nullptr;
static int video_standard = 0;  // 0 until the factory value runs the first timing change
static int romset_flags[3];     // 0 character ROM, 1 KERNAL, 2 BASIC
static int emu_id_enabled = 0;

// A ROM file name setting: the name kept, then the ROM loaded from it. An unchanged name
// loads nothing again.
static int set_rom_name(char **name, const char *val, int (*load)(const char *name))
{
    // A negative result means the name is the one already held, which counts as success.
    if (util_string_set(name, val) < 0) {
        return 0;
    }
    // The loader's result becomes the setter's result, so a failed load is reported to whoever set
    // the name.
    return load(*name);
}

// The three ROM setters differ only in the variable and the loader they pass on.
static int set_chargen_rom_name(const char *val, void *param)
{
    (void)param;
    return set_rom_name(&chargen_rom_name, val, c64mem_load_chargen);
}

static int set_kernal_rom_name(const char *val, void *param)
{
    (void)param;
    return set_rom_name(&kernal_rom_name, val, c64mem_load_kernal);
}

static int set_basic_rom_name(const char *val, void *param)
{
    (void)param;
    return set_rom_name(&basic_rom_name, val, c64mem_load_basic);
}

static int set_kernal_revision(const char *val, void *param)
{
    (void)param;
    // Only the text is kept: no ROM is loaded or changed here, and the result is ignored because
    // an unchanged revision is no error.
    util_string_set(&c64dtv_kernal_rev, val);
    return 0;
}

static int set_video_standard(int val, void *param)
{
    (void)param;
    // Any other value is refused and the current standard stays in force.
    if (val != MACHINE_SYNC_PAL && val != MACHINE_SYNC_NTSC) {
        return -1;
    }
    // Setting the same standard again must not run the timing change a second time.
    if (val != video_standard) {
        video_standard = val;
        int border_mode = 0;
        // When the border mode cannot be looked up, 0 stands in for it, so the timing change still
        // goes ahead.
        if (resources_get_int("VICIIBorderMode", &border_mode) < 0) {
            border_mode = 0;
        }
        // Standard and border mode travel in one int, the mode XORed in from bit 12 up: mode 2
        // flips bit 13 (2 << 12 is 0x2000), mode 0 leaves val as it is.
        machine_change_timing(val ^ (border_mode << 12));
    }
    return 0;
}

static int set_romset_flag(int val, void *param)
{
    // The pointer is not an address but an index, 0 to 2, set in the integer table below; it is
    // not range-checked, so a new entry needs a larger array.
    romset_flags[(intptr_t)param] = val;
    return 0;
}

static int set_emu_id_enabled(int val, void *param)
{
    (void)param;
    emu_id_enabled = val ? 1 : 0;
    return 0;
}

static int set_hummer_userport_joy(int val, void *param)
{
    (void)param;
    // The userport joystick and the Hummer ADC share the userport.
    if (val && hummeradc_enabled) {
        // Goes through the resource system so that the ADC's own setter runs. Turning the joystick
        // off later does not bring the ADC back.
        resources_set_int("hummeradc", 0);
    }
    c64dtv_hummer_userport_joy = val;
    return 0;
}

static int set_hummer_userport_joy_port(int val, void *param)
{
    (void)param;
    // An invalid port is not refused but replaced: 3 is stored as 2 and the call still succeeds.
    c64dtv_hummer_userport_joy_port = (val == 1 || val == 2) ? val : 2;
    return 0;
}

// The index must be 0, 1 or 2, in the order given at romset_flags; it is not checked.
int c64dtv_romset_flag(int index) { return romset_flags[index]; }

int c64dtv_resources_init(void)
{
    // Both tables are locals that end with this call, so only the variables, setters and literals
    // they point to may be relied on afterwards. In the key-map entries the list index and the
    // last field must name the same slot, because the setter learns the slot from that field
    // alone.
    const resource_string_t resources_string[] = {
        {"ChargenName", "chargen", RESOURCE_EVENT_NONE, nullptr, &chargen_rom_name, set_chargen_rom_name, nullptr},
        {"KernalName", "kernal", RESOURCE_EVENT_NONE, nullptr, &kernal_rom_name, set_kernal_rom_name, nullptr},
        {"BasicName", "basic", RESOURCE_EVENT_NONE, nullptr, &basic_rom_name, set_basic_rom_name, nullptr},
        {"KernalRev", "", RESOURCE_EVENT_SHARED, nullptr, &c64dtv_kernal_rev, set_kernal_revision, nullptr},
        {"KeymapSymFile", "win_sym_us.kkm", RESOURCE_EVENT_NONE, nullptr, &keyboard_keymap_file_list[0],
         keyboard_set_keymap_file, (void *)0},
        {"KeymapPosFile", "win_pos.kkm", RESOURCE_EVENT_NONE, nullptr, &keyboard_keymap_file_list[1],
         keyboard_set_keymap_file, (void *)1},
        {"KeymapSymDeFile", "win_sym_de.kkm", RESOURCE_EVENT_NONE, nullptr, &keyboard_keymap_file_list[2],
         keyboard_set_keymap_file, (void *)2},
        RESOURCE_STRING_LIST_END
    };
    const resource_int_t resources_int[] = {
        {"MachineVideoStandard", MACHINE_SYNC_PAL, RESOURCE_EVENT_SHARED, 0, &video_standard, set_video_standard,
         nullptr},
        {"RomsetChargenName", 0, RESOURCE_EVENT_NONE, 0, &romset_flags[0], set_romset_flag, (void *)0},
        {"RomsetKernalName", 1, RESOURCE_EVENT_NONE, 0, &romset_flags[1], set_romset_flag, (void *)1},
        {"RomsetBasicName", 0, RESOURCE_EVENT_NONE, 0, &romset_flags[2], set_romset_flag, (void *)2},
        {"EmuID", 0, RESOURCE_EVENT_SHARED, 0, &emu_id_enabled, set_emu_id_enabled, nullptr},
        {"KeymapIndex", 1, RESOURCE_EVENT_NONE, 0, &keyboard_keymap_index, keyboard_keymap_load, nullptr},
        {"HummerUserportJoy", 0, RESOURCE_EVENT_SHARED, 0, &c64dtv_hummer_userport_joy, set_hummer_userport_joy,
         nullptr},
        {"HummerUserportJoyPort", 2, RESOURCE_EVENT_SHARED, 0, &c64dtv_hummer_userport_joy_port,
         set_hummer_userport_joy_port, nullptr},
        RESOURCE_INT_LIST_END
    };
    // A failure here returns before any integer setting has been registered.
    if (resources_register_string(resources_string) < 0) {
        return -1;
    }
    return resources_register_int(resources_int);
}

void c64dtv_resources_shutdown(void)
{
    // Frees only the strings this module owns; the key-map names belong to the keyboard module.
    // The pointers are nulled afterwards so that none is left pointing at freed memory.
    lib_free(chargen_rom_name);
    lib_free(kernal_rom_name);
    lib_free(basic_rom_name);
    lib_free(c64dtv_kernal_rev);
    chargen_rom_name = kernal_rom_name = basic_rom_name = c64dtv_kernal_rev = nullptr;
}

// An option with argument count 0 carries its value in the table, so +emuid sets EmuID to 0; one
// with count 1 takes the next word, so "-hummerusrjoyport 1" passes 1 to the port setter. Settings
// are found by their text, so a renamed setting must be renamed here too.
static const cmdline_option_t cmdline_options[] = {
    {"-pal", SET_RESOURCE, 0, nullptr, nullptr, "MachineVideoStandard", (resource_value_t)(intptr_t)MACHINE_SYNC_PAL, 0,
     IDCLS_USE_PAL_SYNC_FACTOR},
    {"-ntsc", SET_RESOURCE, 0, nullptr, nullptr, "MachineVideoStandard", (resource_value_t)(intptr_t)MACHINE_SYNC_NTSC,
     0, IDCLS_USE_NTSC_SYNC_FACTOR},
    {"-kernal", SET_RESOURCE, 1, nullptr, nullptr, "KernalName", nullptr, IDCLS_P_NAME,
     IDCLS_SPECIFY_NAME_OF_KERNAL_ROM_IMAGE},
    {"-basic", SET_RESOURCE, 1, nullptr, nullptr, "BasicName", nullptr, IDCLS_P_NAME,
     IDCLS_SPECIFY_NAME_OF_BASIC_ROM_IMAGE},
    {"-chargen", SET_RESOURCE, 1, nullptr, nullptr, "ChargenName", nullptr, IDCLS_P_NAME,
     IDCLS_SPECIFY_NAME_OF_CHARACTER_GENERATOR_ROM_IMAGE},
    {"-emuid", SET_RESOURCE, 0, nullptr, nullptr, "EmuID", (resource_value_t)1, 0,
     IDCLS_ENABLE_EMULATOR_IDENTIFICATION},
    {"+emuid", SET_RESOURCE, 0, nullptr, nullptr, "EmuID", (resource_value_t)0, 0,
     IDCLS_DISABLE_EMULATOR_IDENTIFICATION},
    {"-kernalrev", SET_RESOURCE, 1, nullptr, nullptr, "KernalRev", nullptr, IDCLS_P_REVISION,
     IDCLS_PATCH_THE_KERNAL_ROM_TO_THE_SPECIFIED_REVISION},
    {"-keymap", SET_RESOURCE, 1, nullptr, nullptr, "KeymapIndex", nullptr, IDCLS_P_NUMBER,
     IDCLS_SPECIFY_INDEX_OF_KEYMAP_FILE_0_SYM_1_SYMDE_2_POS},
    {"-symkeymap", SET_RESOURCE, 1, nullptr, nullptr, "KeymapSymFile", nullptr, IDCLS_P_NAME,
     IDCLS_SPECIFY_NAME_OF_SYMBOLIC_KEYMAP_FILE},
    {"-symdekeymap", SET_RESOURCE, 1, nullptr, nullptr, "KeymapSymDeFile", nullptr, IDCLS_P_NAME,
     IDCLS_SPECIFY_NAME_OF_SYMBOLIC_GERMAN_KEYMAP_FILE},
    {"-poskeymap", SET_RESOURCE, 1, nullptr, nullptr, "KeymapPosFile", nullptr, IDCLS_P_NAME,
     IDCLS_SPECIFY_NAME_OF_POSITIONAL_KEYMAP_FILE},
    {"-hummerusrjoy", SET_RESOURCE, 0, nullptr, nullptr, "HummerUserportJoy", (resource_value_t)1, 0,
     IDCLS_ENABLE_THE_HUMMER_USERPORT_JOYSTICK_EMULATION},
    {"+hummerusrjoy", SET_RESOURCE, 0, nullptr, nullptr, "HummerUserportJoy", (resource_value_t)0, 0,
     IDCLS_DISABLE_THE_HUMMER_USERPORT_JOYSTICK_EMULATION},
    {"-hummerusrjoyport", SET_RESOURCE, 1, nullptr, nullptr, "HummerUserportJoyPort", nullptr, IDCLS_P_PORT,
     IDCLS_SELECT_WHICH_JOYSTICK_PORT_SHOULD_BE_MAPPED_TO_THE_USERPORT},
    CMDLINE_LIST_END
};

int c64dtv_cmdline_options_init(void) { return cmdline_register_options(cmdline_options); }
