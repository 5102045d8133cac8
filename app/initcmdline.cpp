// The main program's own options and the start-up work they leave behind: the autostart
// name and the disk and tape images named on the command line are remembered while the
// options are parsed and attached once the machine is up.
#include "app/initcmdline.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/startup_flags.h"
#include "framework/translate.h"
#include "media/attach.h"
#include "media/autostart.h"
#include "media/charset.h"
#include "media/tape/tape.h"
#include "system/sys.h"

namespace {

// Heap copy made by set_owned, or nullptr when no name was given. It lives from the parsing of the
// options until init_deferred_attach frees it.
char *autostart_string = nullptr;
int autostart_mode = AUTOSTART_MODE_RUN;
char *tape_image_name = nullptr;
// Indexed by unit minus 8, so the image for unit 10 is at index 2. These names stay in place after
// the images are attached.
char *disk_image_name[4] = { nullptr, nullptr, nullptr, nullptr };

// Replaces a remembered name, so that when an option is repeated the last one wins. A null value
// just clears the slot.
void set_owned(char **dest, const char *value)
{
    // The old copy is freed before the new one is made, so value must not point into the string
    // being replaced.
    lib_free(*dest);
    *dest = value != nullptr ? lib_strdup(value) : nullptr;
}

// Does not return to the parser: std::exit ends the program with status 0 and still runs the
// handlers registered with atexit.
int cmdline_help(const char *param, void *extra_param)
{
    (void)param;
    (void)extra_param;
    cmdline_show_help(nullptr);
    std::exit(0);
}

// main_program's own scan has set the flag by the time the options are parsed; the option needs a
// record so that the parser accepts it.
int cmdline_console(const char *param, void *extra_param)
{
    (void)param;
    (void)extra_param;
    console_mode = 1;
    return 0;
}

// Resets the resources in the middle of the parsing. The image and autostart names are plain
// variables in this file, not resources, and are kept.
int cmdline_default(const char *param, void *extra_param)
{
    (void)param;
    (void)extra_param;
    return resources_set_defaults();
}

// Serves both -autostart and -autoload; only the latter's record carries a non-null extra_param.
// Name and mode are set together, so if both options are given the last one handled decides both.
int cmdline_autostart(const char *param, void *extra_param)
{
    set_owned(&autostart_string, param);
    autostart_mode = extra_param != nullptr ? AUTOSTART_MODE_LOAD : AUTOSTART_MODE_RUN;
    return 0;
}

// True for whatever stat can reach that is not a directory. A failing stat, for a missing file or
// a path that cannot be searched, counts as not there.
bool file_exists(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Gives 0 to 15, or -1 for a character that ends the run of digits. For example 'C' is 0x43, and
// 0x43 - 0x41 + 10 is 12.
int hex_digit(unsigned char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    // Typed lower-case a-f, which the PETSCII conversion has turned into 0x41-0x46.
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// "$" and a run of hex digits becomes one byte (the last two digits count); a "$"
// without digits gives a zero byte, which ends the name.
void decode_escapes(char *name)
{
    // Decoding works in place: each escape reads at least the "$" and writes one byte, so out
    // never overtakes in.
    char *out = name;
    for (char *in = name; *in != 0;) {
        if (*in != '$') {
            *out++ = *in++;
            continue;
        }
        in++;
        unsigned int value = 0;
        int d;
        while ((d = hex_digit(static_cast<unsigned char>(*in))) >= 0) {
            // The mask drops all but the last two digits: "$0801" passes through 0x00, 0x08 and
            // 0x80 and ends as 0x01. Letters of the name that look like digits are taken too, so
            // "$20demo" gives 0xde followed by "mo".
            value = ((value << 4) | static_cast<unsigned int>(d)) & 0xff;
            in++;
        }
        *out++ = static_cast<char>(value);
        if (value == 0) {
            break;
        }
    }
    *out = 0;
}

// Registered in both modes. Records of the SET_RESOURCE kind need no handler: "-core" and "+core"
// carry the values 1 and 0 for DoCoreDump, which init_main reads later.
const cmdline_option_t common_cmdline_options[] = {
    { "-help", CALL_FUNCTION, 0, cmdline_help, nullptr, nullptr, nullptr, 0,
      IDCLS_SHOW_A_LIST_OF_THE_AVAILABLE_OPTIONS_AND_EXIT_NORMALLY },
    { "-?", CALL_FUNCTION, 0, cmdline_help, nullptr, nullptr, nullptr, 0,
      IDCLS_SHOW_A_LIST_OF_THE_AVAILABLE_OPTIONS_AND_EXIT_NORMALLY },
    { "-h", CALL_FUNCTION, 0, cmdline_help, nullptr, nullptr, nullptr, 0,
      IDCLS_SHOW_A_LIST_OF_THE_AVAILABLE_OPTIONS_AND_EXIT_NORMALLY },
    { "-console", CALL_FUNCTION, 0, cmdline_console, nullptr, nullptr, nullptr, 0,
      IDCLS_CONSOLE_MODE_FOR_MUSIC_PLAYBACK },
    { "-core", SET_RESOURCE, 0, nullptr, nullptr, "DoCoreDump", reinterpret_cast<resource_value_t>(1), 0,
      IDCLS_ALLOW_PRODUCTION_OF_CORE_DUMPS },
    { "+core", SET_RESOURCE, 0, nullptr, nullptr, "DoCoreDump", reinterpret_cast<resource_value_t>(0), 0,
      IDCLS_DO_NOT_PRODUCE_CORE_DUMPS },
    CMDLINE_LIST_END
};

// Left out in SID-player mode. The pointer-sized extra_param carries a small number: the unit for
// cmdline_attach, or a plain non-null mark that turns autostart into autoload.
const cmdline_option_t normal_cmdline_options[] = {
    { "-default", CALL_FUNCTION, 0, cmdline_default, nullptr, nullptr, nullptr, 0,
      IDCLS_RESTORE_DEFAULT_FACTORY_SETTINGS },
    { "-autostart", CALL_FUNCTION, 1, cmdline_autostart, nullptr, nullptr, nullptr, IDCLS_P_NAME,
      IDCLS_ATTACH_AND_AUTOSTART_TAPE_DISK_IMAGE_NAME },
    { "-autoload", CALL_FUNCTION, 1, cmdline_autostart, reinterpret_cast<void *>(1), nullptr, nullptr,
      IDCLS_P_NAME, IDCLS_ATTACH_AND_AUTOLOAD_TAPE_DISK_IMAGE_NAME },
    { "-1", CALL_FUNCTION, 1, cmdline_attach, reinterpret_cast<void *>(1), nullptr, nullptr, IDCLS_P_NAME,
      IDCLS_ATTACH_NAME_AS_A_TAPE_IMAGE },
    { "-8", CALL_FUNCTION, 1, cmdline_attach, reinterpret_cast<void *>(8), nullptr, nullptr, IDCLS_P_NAME,
      IDCLS_ATTACH_NAME_AS_A_DISK_IMAGE_IN_DRIVE_8 },
    { "-9", CALL_FUNCTION, 1, cmdline_attach, reinterpret_cast<void *>(9), nullptr, nullptr, IDCLS_P_NAME,
      IDCLS_ATTACH_NAME_AS_A_DISK_IMAGE_IN_DRIVE_9 },
    { "-10", CALL_FUNCTION, 1, cmdline_attach, reinterpret_cast<void *>(10), nullptr, nullptr, IDCLS_P_NAME,
      IDCLS_ATTACH_NAME_AS_A_DISK_IMAGE_IN_DRIVE_10 },
    { "-11", CALL_FUNCTION, 1, cmdline_attach, reinterpret_cast<void *>(11), nullptr, nullptr, IDCLS_P_NAME,
      IDCLS_ATTACH_NAME_AS_A_DISK_IMAGE_IN_DRIVE_11 },
    CMDLINE_LIST_END
};

// "-ksid" selects SID-player mode in the main program's scan of the arguments; it has a
// record here so that the parser accepts it. It does nothing else.
int cmdline_ksid(const char *param, void *extra_param)
{
    (void)param;
    (void)extra_param;
    return 0;
}

const cmdline_option_t psid_cmdline_options[] = {
    { "-ksid", CALL_FUNCTION, 0, cmdline_ksid, nullptr, nullptr, nullptr, 0, IDCLS_SID_PLAYER_MODE },
    CMDLINE_LIST_END
};

} // namespace

// Only remembers the name. Whether the image exists and can be attached shows later, in
// init_deferred_attach. An unknown unit changes nothing and returns -1.
int cmdline_attach(const char *name, void *extra_param)
{
    // The cast goes through intptr_t because a pointer may be wider than an int.
    int unit = static_cast<int>(reinterpret_cast<intptr_t>(extra_param));
    switch (unit) {
        case 1:
            set_owned(&tape_image_name, name);
            break;
        case 8:
        case 9:
        case 10:
        case 11:
            set_owned(&disk_image_name[unit - 8], name);
            break;
        default:
            sys_startup_error("cmdline_attach(): unexpected unit number %d?!\n", unit);
            return -1;
    }
    return 0;
}

// Needs ksid_mode to be final, which the scan at the top of main_program sees to. The common table
// goes in first, then exactly one of the other two.
int main_cmdline_options_init(void)
{
    if (cmdline_register_options(common_cmdline_options) < 0) {
        return -1;
    }
    if (ksid_mode) {
        return cmdline_register_options(psid_cmdline_options);
    }
    return cmdline_register_options(normal_cmdline_options);
}

// Parses the options and takes the first leftover argument as the autostart name if no option gave
// one. With one leftover "game.d64", first_extra becomes 2 and nothing is extra; after "-autostart
// x" the same leftover is an error.
int init_cmdline_parse(int argc, char **argv)
{
    if (cmdline_parse(&argc, argv) < 0) {
        sys_startup_error("Error parsing command-line options, bailing out. For help use '-help'\n");
        return -1;
    }
    // argv[1 .. argc] are the leftovers now.
    int first_extra = 1;
    if (argc > 0 && autostart_string == nullptr) {
        set_owned(&autostart_string, argv[1]);
        autostart_mode = AUTOSTART_MODE_RUN;
        first_extra = 2;
    }
    if (argc >= first_extra) {
        std::string extra;
        for (int i = first_extra; i <= argc; i++) {
            extra += " ";
            extra += argv[i];
        }
        sys_startup_error("Extra arguments on command-line: %s\n", extra.c_str());
        return -1;
    }
    return 0;
}

// Must run when the machine is up, since it attaches images to it. Failures to attach are logged
// and do not stop the start-up.
void init_deferred_attach(void)
{
    if (!ksid_mode) {
        if (autostart_string != nullptr) {
            // The last colon splits image from program: "demo.d64:game" asks for "game" in
            // "demo.d64". If the part before it is no existing file, the whole string is used, so
            // file names with a colon still work.
            char *colon = std::strrchr(autostart_string, ':');
            bool done = false;
            if (colon != nullptr) {
                std::string image(autostart_string, static_cast<size_t>(colon - autostart_string));
                if (file_exists(image)) {
                    char *program_name = lib_strdup(colon + 1);
                    // The conversion comes before the decoding: it brings typed a-f to the codes
                    // hex_digit knows, and the bytes made from escapes must not be converted
                    // themselves.
                    charset_convert_string(program_name, CONVERT_TO_PETSCII);
                    decode_escapes(program_name);
                    autostart_autodetect(image.c_str(), program_name, 0,
                                         static_cast<unsigned int>(autostart_mode));
                    lib_free(program_name);
                    done = true;
                }
            }
            if (!done) {
                autostart_autodetect(autostart_string, nullptr, 0, static_cast<unsigned int>(autostart_mode));
            }
        }
        for (unsigned int i = 0; i < 4; i++) {
            if (disk_image_name[i] != nullptr
                && file_system_attach_disk(i + 8, disk_image_name[i]) < 0) {
                log_error(LOG_DEFAULT, "Cannot attach disk image `%s' to unit %u.", disk_image_name[i], i + 8);
            }
        }
        if (tape_image_name != nullptr && tape_image_attach(1, tape_image_name) < 0) {
            log_error(LOG_DEFAULT, "Cannot attach tape image `%s'.", tape_image_name);
        }
    }
    // Done in SID-player mode as well; from here on init_autostart_name returns nullptr.
    init_free_autostart_name();
}

int init_load_psid(void)
{
    // This machine takes no PSID files, so a name given in SID-player mode is refused.
    if (ksid_mode && autostart_string != nullptr) {
        log_error(LOG_DEFAULT, "`%s' is not a valid PSID file.", autostart_string);
        return -1;
    }
    return 0;
}

void init_free_autostart_name(void)
{
    lib_free(autostart_string);
    // Clearing the pointer keeps a later set_owned or a second call from freeing the same memory
    // again.
    autostart_string = nullptr;
}

// The string still belongs to this file; the pointer is good only until the name is replaced or
// freed.
const char *init_autostart_name(void)
{
    return autostart_string;
}

int init_autostart_mode(void)
{
    return autostart_mode;
}

// Returns a borrowed pointer, like init_autostart_name. Units other than 1 and 8 to 11 give
// nullptr, the same answer as a unit without an image.
const char *init_attach_name(unsigned int unit)
{
    if (unit == 1) {
        return tape_image_name;
    }
    if (unit >= 8 && unit <= 11) {
        return disk_image_name[unit - 8];
    }
    return nullptr;
}

void init_cmdline_reset_state(void)
{
    init_free_autostart_name();
    autostart_mode = AUTOSTART_MODE_RUN;
    set_owned(&tape_image_name, nullptr);
    // The loop variable is a reference so that set_owned clears the array's own entries and not a
    // copy.
    for (char *&n : disk_image_name) {
        set_owned(&n, nullptr);
    }
}
