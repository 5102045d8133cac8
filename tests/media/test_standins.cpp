// The options of every subsystem: the program's help lists all of them; the settings of the
// sound, SID, drive, media, printer and monitor modules are registered with their factory
// values, and each of their options sets its setting (or is refused where the setting
// refuses the value).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/main.h"
#include "framework/cmdline.h"
#include "framework/resources.h"
#include "machine/machine.h"
#include "media/printer/interface_serial.h"
#include "media/printer/interface_userport.h"
#include "media/rs232/rs232.h"
#include "media/serial/serial.h"
#include "monitor/monitor.h"
#include "support/process.h"
#include "support/tempdir.h"

namespace {

// Runs the built program once with "-console -help" and returns the text it printed, as captured
// by run_program. The exit status goes out through the pointer, which is written unconditionally
// and so must not be null. The help is taken from a child process and not through parse(), since
// the help option ends the program that reads it.
std::string run_help(int *status)
{
    // HOME and both XDG directories point into this scratch directory, so that the settings of the
    // user who runs the tests do not take part in the run. It is a local of the whole function and
    // so still exists while the child runs.
    temp_dir home;
    const std::string d = home.str();
    program_result r = run_program({ std::string(SORREL_BIN_DIR) + "/sorrel", "-console", "-help" }, 20000,
                                   { "HOME=" + d, "XDG_CONFIG_HOME=" + d + "/config", "XDG_DATA_HOME=" + d + "/data" });
    *status = r.status;
    // The status is stored before this return, so a caller may read it as soon as it has the text.
    return r.output;
}

// One expected entry of the help. Both texts may contain "%u", and for_unit() puts the same unit
// number into both, so "-attach%uro" for unit 10 is looked up as "-attach10ro" with "drive #10" in
// its description.
struct help_row {
    const char *head;  // the option and its parameter name as the help shows them
    // Compared up to the end of its line, so this has to be the whole description and not just its
    // beginning.
    const char *description;
};

// Every option the machine's subsystems name, in their order; "%u" stands for each disk
// unit 8 to 11.
const help_row help_rows[] = {
    // The framework: logging, the common and start-up options, frame timing, events,
    // system files, KERNAL traps, languages, the RAM pattern.
    { "-logfile <name>", "Specify log file name" },
    { "-help", "Show a list of the available options and exit normally" },
    { "-?", "Show a list of the available options and exit normally" },
    { "-h", "Show a list of the available options and exit normally" },
    { "-console", "Console mode (for music playback)" },
    { "-core", "Allow production of core dumps" },
    { "+core", "Do not produce core dumps" },
    { "-default", "Restore default (factory) settings" },
    { "-autostart <name>", "Attach and autostart tape/disk image <name>" },
    { "-autoload <name>", "Attach and autoload tape/disk image <name>" },
    { "-1 <name>", "Attach <name> as a tape image" },
    { "-%u <name>", "Attach <name> as a disk image in drive #%u" },
    { "-speed <percent>", "Limit emulation speed to specified value" },
    { "-refresh <value>", "Update every <value> frames (`0' for automatic)" },
    { "-warp", "Enable warp mode" },
    { "+warp", "Disable warp mode" },
    { "-playback", "Playback recorded events" },
    { "-directory <path>", "Define search path to locate system files" },
    { "-virtualdev", "Enable general mechanisms for fast disk/tape emulation" },
    { "+virtualdev", "Disable general mechanisms for fast disk/tape emulation" },
    { "-lang <iso language code>", "Specify the iso code of the language" },
    { "-raminitstartvalue <value>", "Set the value for the very first RAM address after powerup" },
    { "-raminitvalueinvert <num of bytes>", "Length of memory block initialized with the same value" },
    { "-raminitpatterninvert <num of bytes>", "Length of memory block initialized with the same pattern" },
    // The machine: DMA, blitter, flash and its traps, the machine's own, the Hummer ADC,
    // the PS/2 mouse, the keyboard buffer.
    { "-dtvdmalog", "Enable DTV DMA logs" },
    { "+dtvdmalog", "Disable DTV DMA logs" },
    { "-dtvrev <revision>", "Specify DTV Revision (2: DTV2, 3: DTV3)" },
    { "-dtvblitterlog", "Enable DTV blitter logs" },
    { "+dtvblitterlog", "Disable DTV blitter logs" },
    { "-c64dtvromimage <name>", "Specify name of C64DTV ROM image" },
    { "-c64dtvromrw", "Enable writing to C64DTV ROM image" },
    { "+c64dtvromrw", "Disable writing to C64DTV ROM image" },
    { "-dtvflashlog", "Enable C64DTV flash chip logs" },
    { "+dtvflashlog", "Disable C64DTV flash chip logs" },
    { "-fsflash <name>", "Use <name> as directory for flash file system device" },
    { "-trueflashfs", "Enable true hardware flash file system" },
    { "+trueflashfs", "Disable true hardware flash file system" },
    { "-pal", "Use PAL sync factor" },
    { "-ntsc", "Use NTSC sync factor" },
    { "-kernal <name>", "Specify name of Kernal ROM image" },
    { "-basic <name>", "Specify name of BASIC ROM image" },
    { "-chargen <name>", "Specify name of character generator ROM image" },
    { "-emuid", "Enable emulator identification" },
    { "+emuid", "Disable emulator identification" },
    { "-kernalrev <revision>", "Patch the Kernal ROM to the specified <revision>" },
    { "-keymap <number>", "Specify index of keymap file (0=sym, 1=symDE, 2=pos)" },
    { "-symkeymap <name>", "Specify name of symbolic keymap file" },
    { "-symdekeymap <name>", "Specify name of symbolic German keymap file" },
    { "-poskeymap <name>", "Specify name of positional keymap file" },
    { "-hummerusrjoy", "Enable the Hummer Userport Joystick Emulation" },
    { "+hummerusrjoy", "Disable the Hummer Userport Joystick emulation" },
    { "-hummerusrjoyport <port>", "Select which joystick port should be mapped to the userport" },
    { "-hummeradc", "Enable the Hummer ADC" },
    { "+hummeradc", "Disable the Hummer ADC" },
    { "-ps2mouse", "Enable PS/2 mouse on userport" },
    { "+ps2mouse", "Disable PS/2 mouse on userport" },
    { "-keybuf <string>", "Put the specified string into the keyboard buffer" },
    // Video: the raster, the video layer, screenshots, movies and the VIC-II.
    { "-VICIIvcache", "Enable the video cache" },
    { "+VICIIvcache", "Disable the video cache" },
    { "-VICIIdsize", "Enable double size" },
    { "+VICIIdsize", "Disable double size" },
    { "-VICIIdscan", "Enable double scan" },
    { "+VICIIdscan", "Disable double scan" },
    { "-VICIIscale2x", "Enable Scale2x" },
    { "+VICIIscale2x", "Disable Scale2x" },
    { "-VICIIintpal", "Use an internal calculated palette" },
    { "-VICIIextpal", "Use an external palette (file)" },
    { "-VICIIpalette <name>", "Specify name of file of external palette" },
    { "-palemuscreenshot", "Enable the PAL emulation screenshot saving" },
    { "+palemuscreenshot", "Disable the PAL emulation screenshot saving" },
    { "-ffmpegaudiobitrate <value>", "Set bitrate for audio stream in media file" },
    { "-ffmpegvideobitrate <value>", "Set bitrate for video stream in media file" },
    { "-VICIIborders <mode>", "Set VIC-II border display mode (0: normal, 1: full, 2: debug)" },
    { "-VICIIchecksb", "Enable sprite-background collision registers" },
    { "+VICIIchecksb", "Disable sprite-background collision registers" },
    { "-VICIIcheckss", "Enable sprite-sprite collision registers" },
    { "+VICIIcheckss", "Disable sprite-sprite collision registers" },
    { "-newluminance", "Use new luminances" },
    { "+newluminance", "Use old luminances" },
    // Sound and the SID.
    { "-sound", "Enable sound playback" },
    { "+sound", "Disable sound playback" },
    { "-soundrate <value>", "Set sound sample rate to <value> Hz" },
    { "-soundbufsize <value>", "Set sound buffer size to <value> msec" },
    { "-sounddev <name>", "Specify sound driver" },
    { "-soundarg <args>", "Specify initialization parameters for sound driver" },
    { "-soundrecdev <name>", "Specify recording sound driver" },
    { "-soundrecarg <args>", "Specify initialization parameters for recording sound driver" },
    { "-soundsync <sync>", "Set sound speed adjustment (0: flexible, 1: adjusting, 2: exact)" },
    { "-sidengine <engine>", "Specify SID engine (0: Fast SID, 1: Cycle SID, 2: Catweasel, 3: HardSID)" },
    { "-cyclesamp <method>",
      "Cycle SID sampling method (0: fast, 1: interpolating, 2: resampling, 3: fast resampling)" },
    { "-cyclepass <percent>", "Cycle SID resampling passband in percentage of total bandwidth (0 - 90)" },
    { "-cyclegain <percent>", "Cycle SID gain in percent (90 - 100)" },
    { "-sidmodel <model>",
      "Specify SID model (0: 6581, 1: 8580, 2: 8580 + digi boost, 3: 6581R4 (unimplemented), 4: DTV)" },
    { "-sidfilters", "Emulate SID filters" },
    { "+sidfilters", "Do not emulate SID filters" },
    // Media and peripherals: the file-system device, IEC devices, RS232, unit attach,
    // fliplists, printers.
    { "-fs%u <name>", "Use <name> as directory for file system device #%u" },
    { "-iecdevice4", "Enable IEC device emulation for device #4" },
    { "+iecdevice4", "Disable IEC device emulation for device #4" },
    { "-iecdevice5", "Enable IEC device emulation for device #5" },
    { "+iecdevice5", "Disable IEC device emulation for device #5" },
    { "-iecdevice%u", "Enable IEC device emulation for device #%u" },
    { "+iecdevice%u", "Disable IEC device emulation for device #%u" },
    { "-rsuser", "Enable RS232 userport emulation" },
    { "+rsuser", "Disable RS232 userport emulation" },
    { "-rsuserbaud <baud>", "Set the baud rate of the RS232 userport emulation." },
    { "-rsuserdev <0-3>", "Specify KELP RS232 device for userport" },
    { "-rsdev1 <name>", "Specify name of first RS232 device" },
    { "-rsdev2 <name>", "Specify name of second RS232 device" },
    { "-rsdev3 <name>", "Specify name of third RS232 device" },
    { "-rsdev4 <name>", "Specify name of fourth RS232 device" },
    { "-device%u <type>", "Set device type for device #%u (0: NONE, 1: FS, 2: REAL, 3: RAW)" },
    { "-attach%uro", "Attach disk image for drive #%u read only" },
    { "-attach%urw", "Attach disk image for drive #%u read write (if possible)" },
    { "-flipname <name>", "Specify name of the flip list file image" },
    { "-pr4drv <name>", "Specify name of printer driver for device #4" },
    { "-pr5drv <name>", "Specify name of printer driver for device #5" },
    { "-pruserdrv <name>", "Specify name of printer driver for the userport printer" },
    { "-pr4output <name>", "Specify name of output device for device #4" },
    { "-pr5output <name>", "Specify name of output device for device #5" },
    { "-pruseroutput <name>", "Specify name of output device for the userport printer" },
    { "-prtxtdev1 <name>", "Specify name of printer text device or dump file" },
    { "-prtxtdev2 <name>", "Specify name of printer text device or dump file" },
    { "-prtxtdev3 <name>", "Specify name of printer text device or dump file" },
    { "-pr4txtdev <0-2>", "Specify printer text output device for IEC printer #4" },
    { "-pr5txtdev <0-2>", "Specify printer text output device for IEC printer #5" },
    { "-prusertxtdev <0-2>", "Specify printer text output device for userport printer" },
    { "-device4 <type>", "Set device type for device #4 (0: NONE, 1: FS, 2: REAL)" },
    { "-device5 <type>", "Set device type for device #5 (0: NONE, 1: FS, 2: REAL)" },
    { "-pruser", "Enable the userport printer emulation" },
    { "+pruser", "Disable the userport printer emulation" },
    // True drives: the drive core, the IEC family, the expansions, the IEEE-488 family.
    { "-drive%utype <type>", "Set drive type (0: no drive)" },
    { "-drive%uextend <method>", "Set drive 40 track extension policy (0: never, 1: ask, 2: on access)" },
    { "-truedrive", "Enable hardware-level emulation of disk drives" },
    { "+truedrive", "Disable hardware-level emulation of disk drives" },
    { "-drive%uidle <method>", "Set drive idling method (0: no traps, 1: skip cycles, 2: trap idle)" },
    { "-drive%uram2000", "Enable 8KB RAM expansion at $2000-$3FFF" },
    { "+drive%uram2000", "Disable 8KB RAM expansion at $2000-$3FFF" },
    { "-drive%uram4000", "Enable 8KB RAM expansion at $4000-$5FFF" },
    { "+drive%uram4000", "Disable 8KB RAM expansion at $4000-$5FFF" },
    { "-drive%uram6000", "Enable 8KB RAM expansion at $6000-$7FFF" },
    { "+drive%uram6000", "Disable 8KB RAM expansion at $6000-$7FFF" },
    { "-drive%uram8000", "Enable 8KB RAM expansion at $8000-$9FFF" },
    { "+drive%uram8000", "Disable 8KB RAM expansion at $8000-$9FFF" },
    { "-drive%urama000", "Enable 8KB RAM expansion at $A000-$BFFF" },
    { "+drive%urama000", "Disable 8KB RAM expansion at $A000-$BFFF" },
    { "-dos1541 <name>", "Specify name of 1541 DOS ROM image" },
    { "-dos1541II <name>", "Specify name of 1541-II DOS ROM image" },
    { "-dos1570 <name>", "Specify name of 1570 DOS ROM image" },
    { "-dos1571 <name>", "Specify name of 1571 DOS ROM image" },
    { "-dos1581 <name>", "Specify name of 1581 DOS ROM image" },
    { "-parallel%u <type>", "Set parallel cable type (0: none, 1: standard, 2: Dolphin DOS 3)" },
    { "-drive%uprofdos", "Enable Professional DOS" },
    { "+drive%uprofdos", "Disable Professional DOS" },
    { "-profdos1571 <name>", "Specify name of Professional DOS 1571 ROM image" },
    { "-dos2031 <name>", "Specify name of 2031 DOS ROM image" },
    { "-dos2040 <name>", "Specify name of 2040 DOS ROM image" },
    { "-dos3040 <name>", "Specify name of 3040 DOS ROM image" },
    { "-dos4040 <name>", "Specify name of 4040 DOS ROM image" },
    { "-dos1001 <name>", "Specify name of 1001/8050/8250 DOS ROM image" },
    // The monitor.
    { "-initbreak <value>", "Set an initial breakpoint for the monitor" },
};

// The text with every "%u" replaced by the unit number.
std::string for_unit(const std::string &text, unsigned int unit)
{
    // Copies the text piece by piece: "-drive%utype <type>" for unit 9 finds the placeholder at 6,
    // appends "-drive" and "9", moves on to position 8, finds no further one and appends "type
    // <type>".
    std::string out;
    size_t from = 0;
    for (size_t at = text.find("%u"); at != std::string::npos; at = text.find("%u", from)) {
        out.append(text, from, at - from).append(std::to_string(unit));
        // Skips both characters of "%u". The next search starts behind them, so the loop moves
        // forward with each round and comes to an end.
        from = at + 2;
    }
    // Appends what follows the last placeholder. Without any placeholder this is the whole text,
    // because the start is still 0; when the text ends in "%u" the start equals its length, which
    // append accepts as an empty rest.
    return out.append(text, from);
}

// Compares one run of the help with the whole table. Entries are searched for anywhere in the
// output, so neither their order nor additional options in the help make a difference here.
TEST(StandinOptions, HelpListsEveryOption)
{
    std::string program = std::string(SORREL_BIN_DIR) + "/sorrel";
    // Stops here with a hint when the program is not there or cannot be executed; going on would
    // report each row of the table as a failure of its own.
    ASSERT_EQ(access(program.c_str(), X_OK), 0) << "build the program first: " << program;
    int status = 0;
    // The status is compared with a non-fatal check, so the entries are still looked up when the
    // program ends with an error.
    std::string help = run_help(&status);
    EXPECT_EQ(status, 0);
    for (const help_row &row : help_rows) {
        // The option text alone decides whether a row is repeated. A "%u" that stood only in the
        // description would be filled in with 8 and looked up once.
        const bool per_unit = std::string(row.head).find("%u") != std::string::npos;
        // A row with a placeholder is looked up four times, for units 8 to 11. Other rows go round
        // once with unit 8, which for_unit() then has nowhere to insert: "-iecdevice4" is one
        // entry, "-iecdevice%u" is four.
        for (unsigned int unit = 8; unit <= (per_unit ? 11u : 8u); unit++) {
            const std::string head = for_unit(row.head, unit);
            // The line breaks at both ends and the tab tie the match to complete lines: "-h"
            // cannot be satisfied by the beginning of "-help", and a description with extra words
            // at its end does not match. An entry thus also needs a line break in front of it,
            // even if it is the first one.
            std::string entry = "\n" + head + "\n\t" + for_unit(row.description, unit) + "\n";
            EXPECT_NE(help.find(entry), std::string::npos) << head;
        }
    }
}

// An argument list the parser may rearrange.
struct args {
    // Owns the characters that the pointers in argv refer to, and therefore has to live as long as
    // they are used. A copy of the struct would carry pointers into the strings of the object it
    // was copied from, so it is built in place and not copied.
    std::vector<std::string> store;
    // Pointers to writable characters, as main() receives them. The parser can reorder them
    // without disturbing the strings in store.
    std::vector<char *> argv;
    // Counts the program name and the options but not the closing null pointer. It is a member so
    // that the parser can be given its address and change it.
    int argc;
    // Builds the list in the form main() gets it: { "-soundrate", "44100" } becomes "sorrel",
    // "-soundrate", "44100" and a null pointer, with argc 3.
    explicit args(const std::vector<std::string> &list)
    {
        // Takes the place of the program name at index 0, so that the options start at index 1 as
        // in a real command line.
        store.push_back("sorrel");
        store.insert(store.end(), list.begin(), list.end());
        // Runs only after store has its final size. Growing the vector can move its strings, and
        // short strings keep their characters inside the string object, so pointers taken earlier
        // could be left dangling.
        for (std::string &s : store) {
            argv.push_back(s.data());
        }
        // The C convention ends the argument list with a null pointer at argv[argc], for code that
        // walks the list without looking at the count.
        argv.push_back(nullptr);
        // Taken from store and not from argv, which is one longer because of the null pointer.
        argc = static_cast<int>(store.size());
    }
};

// Gives one command line to the parser in this process and returns the parser's result; the tests
// take 0 as success. The list is temporary, so what the parser does to the count and the pointers
// is dropped, and the effect is seen only through the settings or the monitor.
int parse(const std::vector<std::string> &list)
{
    args a(list);
    return cmdline_parse(&a.argc, a.argv.data());
}

// The settings belong to the process and not to a fixture object. They are set up once for all
// tests of this fixture and are not put back in between, so a test that needs a certain starting
// value sets it itself.
class StandinSettings : public ::testing::Test {
protected:
    // Google Test calls this once, before the first test of the fixture, and not before each of
    // them.
    static void SetUpTestSuite()
    {
        // The machine registers the printer, RS232 and IEC-device settings and options
        // with its own, and hands the drives its drive families and the printers its
        // interfaces at set-up, as the main program's start-up does first.
        machine_setup_context();
        // The order counts: settings are registered first, then the options that act on them, and
        // the factory values are applied last, when the settings are there to receive them.
        ASSERT_EQ(init_resources(), 0);
        ASSERT_EQ(init_cmdline_options(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
    }
};

int get_int(const char *name)
{
    // A value that no row expects. If the read fails and leaves it untouched, the caller's
    // comparison fails too and does not pass on a leftover number. The check below is a non-fatal
    // one because fatal checks are allowed only in functions that return void.
    int v = -12345;
    EXPECT_EQ(resources_get_int(name, &v), 0) << name;
    return v;
}

std::string get_string(const char *name)
{
    // Stays null if the read fails, which the return statement has to cope with.
    const char *v = nullptr;
    EXPECT_EQ(resources_get_string(name, &v), 0) << name;
    // Building a std::string from a null pointer is undefined, so null is turned into a visible
    // text that then shows up in the failure message. The caller gets its own copy, which a later
    // change of the setting does not affect.
    return v != nullptr ? v : "(null)";
}

// One option and its effect on one integer setting. The test of accepted values and the test of
// refused ones share it; for a refused value, before and after are the same number.
struct int_row {
    // The option and, if it takes one, its parameter as a separate word. The program name is not
    // included, since args adds it.
    std::vector<std::string> argv;
    const char *setting;
    int before;  // set first, so that the option visibly changes it
    // What the setting must hold afterwards, which need not be the number given: where a setting
    // clamps, it is the limit.
    int after;
};

TEST_F(StandinSettings, IntegerOptionsSetTheirSettings)
{
    // Switching the userport printer on opens its driver: an ASCII printer into a scratch file.
    temp_dir scratch;
    // These four settings have to be in place before the loop reaches "-pruser". Text device 0
    // goes with PrinterTextDevice1, which is pointed at the scratch file.
    ASSERT_EQ(resources_set_string("PrinterUserportDriver", "ascii"), 0);
    ASSERT_EQ(resources_set_string("PrinterUserportOutput", "text"), 0);
    ASSERT_EQ(resources_set_int("PrinterUserportTextDevice", 0), 0);
    ASSERT_EQ(resources_set_string("PrinterTextDevice1", (scratch / "printer.out").c_str()), 0);
    // The rows run from top to bottom on the same settings. "+pruser" follows "-pruser" and so
    // switches the printer off again while the scratch directory still exists. The clamped rows
    // start away from the limit: "-cyclepass 120" starts at 10 and must end at 90, so neither
    // keeping the old value nor storing 120 would pass.
    const int_row rows[] = {
        { { "+sound" }, "Sound", 1, 0 },
        { { "-sound" }, "Sound", 0, 1 },
        { { "-soundrate", "44100" }, "SoundSampleRate", 22050, 44100 },
        { { "-soundbufsize", "500" }, "SoundBufferSize", 350, 500 },
        { { "-soundsync", "2" }, "SoundSpeedAdjustment", 0, 2 },
        { { "-sidengine", "0" }, "SidEngine", 1, 0 },
        { { "-cyclesamp", "2" }, "SidCycleSampling", 0, 2 },
        { { "-cyclepass", "80" }, "SidCyclePassband", 90, 80 },
        { { "-cyclepass", "120" }, "SidCyclePassband", 10, 90 },   // clamped
        { { "-cyclegain", "95" }, "SidCycleGain", 97, 95 },
        { { "-cyclegain", "50" }, "SidCycleGain", 97, 90 },        // clamped
        { { "-sidmodel", "1" }, "SidModel", 4, 1 },
        { { "+sidfilters" }, "SidFilters", 1, 0 },
        { { "-sidfilters" }, "SidFilters", 0, 1 },
        { { "-drive9type", "1541" }, "Drive9Type", 0, 1541 },
        { { "-drive11type", "0" }, "Drive11Type", 1541, 0 },
        { { "-drive10extend", "2" }, "Drive10ExtendImagePolicy", 0, 2 },
        { { "+truedrive" }, "DriveTrueEmulation", 1, 0 },
        { { "-truedrive" }, "DriveTrueEmulation", 0, 1 },
        { { "-device9", "0" }, "FileSystemDevice9", 1, 0 },
        // No real drive can be reached here: the unit falls back to the file-system device.
        { { "-device11", "2" }, "FileSystemDevice11", 0, 1 },
        { { "-attach10ro" }, "AttachDevice10Readonly", 0, 1 },
        { { "-attach10rw" }, "AttachDevice10Readonly", 1, 0 },
        { { "-device4", "1" }, "Printer4", 0, 1 },
        { { "-device5", "2" }, "Printer5", 0, 2 },
        { { "-pruser" }, "PrinterUserport", 0, 1 },
        { { "+pruser" }, "PrinterUserport", 1, 0 },
        { { "-rsuser" }, "RsUserEnable", 0, 1 },
        { { "+rsuser" }, "RsUserEnable", 1, 0 },
        { { "-rsuserbaud", "2400" }, "RsUserBaud", 300, 2400 },
        { { "-rsuserdev", "3" }, "RsUserDev", 0, 3 },
        { { "-iecdevice4" }, "IECDevice4", 0, 1 },
        { { "+iecdevice11" }, "IECDevice11", 1, 0 },
        { { "-pr4txtdev", "2" }, "Printer4TextDevice", 0, 2 },
        { { "-prusertxtdev", "1" }, "PrinterUserportTextDevice", 0, 1 },
        { { "-drive8idle", "1" }, "Drive8IdleMethod", 2, 1 },
        { { "-drive11idle", "0" }, "Drive11IdleMethod", 2, 0 },
        { { "-drive8ram2000" }, "Drive8RAM2000", 0, 1 },
        { { "+drive8ram2000" }, "Drive8RAM2000", 1, 0 },
        { { "-drive9rama000" }, "Drive9RAMA000", 0, 1 },
        { { "-drive10ram6000" }, "Drive10RAM6000", 0, 1 },
        { { "-parallel8", "2" }, "Drive8ParallelCable", 0, 2 },
        { { "-parallel11", "1" }, "Drive11ParallelCable", 0, 1 },
        { { "-drive9profdos" }, "Drive9ProfDOS", 0, 1 },
        { { "+drive9profdos" }, "Drive9ProfDOS", 1, 0 },
    };
    for (const int_row &row : rows) {
        // Sets the starting value directly, past the option. This is fatal because the result of
        // the option would mean nothing if the starting value had not been taken.
        ASSERT_EQ(resources_set_int(row.setting, row.before), 0) << row.setting;
        // Index 0 of the row is the option itself, as the program name is added only inside
        // parse(). A failure is thus reported under the option's name.
        EXPECT_EQ(parse(row.argv), 0) << row.argv[0];
        // Reads the setting back even if the option reported an error, so the output shows both
        // what the parser returned and what the setting holds.
        EXPECT_EQ(get_int(row.setting), row.after) << row.argv[0];
    }
}

TEST_F(StandinSettings, StringOptionsSetTheirSettings)
{
    // Unlike the integer rows these have no starting value: a row shows only what the setting
    // holds after the option. A new row should therefore use a text that differs from the factory
    // value, or it would also pass with an option that does nothing.
    const struct {
        std::vector<std::string> argv;
        const char *setting;
        const char *after;
    } rows[] = {
        { { "-sounddev", "wav" }, "SoundDeviceName", "wav" },
        { { "-soundarg", "out.wav" }, "SoundDeviceArg", "out.wav" },
        { { "-soundrecdev", "dump" }, "SoundRecordDeviceName", "dump" },
        { { "-soundrecarg", "rec.sid" }, "SoundRecordDeviceArg", "rec.sid" },
        { { "-flipname", "/tmp/games.kfl" }, "FliplistName", "/tmp/games.kfl" },
        { { "-rsdev1", "192.168.1.2:25232" }, "RsDevice1", "192.168.1.2:25232" },
        { { "-rsdev4", "127.0.0.1:6400" }, "RsDevice4", "127.0.0.1:6400" },
        // The directory options name a directory: a separator is appended.
        { { "-fs8", "/home/c64" }, "FSDevice8Dir", "/home/c64/" },
        { { "-fs11", "disks" }, "FSDevice11Dir", "disks/" },
        { { "-pr4drv", "mps803" }, "Printer4Driver", "mps803" },
        { { "-pruserdrv", "nl10" }, "PrinterUserportDriver", "nl10" },
        { { "-pr5output", "graphics" }, "Printer5Output", "graphics" },
        { { "-prtxtdev3", "/tmp/printer.txt" }, "PrinterTextDevice3", "/tmp/printer.txt" },
        { { "-dos1541", "/roms/1541.bin" }, "DosName1541", "/roms/1541.bin" },
        // The setting's name is matched without regard to case.
        { { "-dos1541II", "1541-II.bin" }, "DosName1541ii", "1541-II.bin" },
        { { "-dos1581", "1581.bin" }, "DosName1581", "1581.bin" },
        { { "-dos1001", "8250.bin" }, "DosName1001", "8250.bin" },
    };
    for (const auto &row : rows) {
        EXPECT_EQ(parse(row.argv), 0) << row.argv[0];
        // One side is a std::string, so the characters are compared and not the addresses.
        EXPECT_EQ(get_string(row.setting), row.after) << row.argv[0];
    }
    // The Professional DOS ROM is read as soon as it is named: a file that is not there
    // fails the option, and the name is kept.
    EXPECT_EQ(parse({ "-profdos1571", "profdos.bin" }), -1);
    // A failed option therefore does not always mean an unchanged setting: this one returns -1 and
    // still stores the new name. That is why it stands outside the table, whose rows must return
    // 0.
    EXPECT_EQ(get_string("DriveProfDOS1571Name"), "profdos.bin");
}

// Values the settings do not accept make the option fail and leave the setting alone.
TEST_F(StandinSettings, RefusedValuesChangeNothing)
{
    // Each row starts from an accepted value and expects to find it again. Most numbers lie just
    // outside the accepted range: SID engines run from 0 to 3, so 4 and -1 are tried, and idle
    // methods from 0 to 2, so 3 and -1 are tried.
    const int_row rows[] = {
        { { "-sidengine", "4" }, "SidEngine", 1, 1 },
        { { "-sidengine", "-1" }, "SidEngine", 1, 1 },
        { { "-device8", "3" }, "FileSystemDevice8", 1, 1 },  // "RAW" is named but not accepted
        { { "-drive8extend", "3" }, "Drive8ExtendImagePolicy", 0, 0 },
        { { "-device4", "3" }, "Printer4", 0, 0 },
        { { "-pr5txtdev", "3" }, "Printer5TextDevice", 0, 0 },
        { { "-drive8idle", "3" }, "Drive8IdleMethod", 2, 2 },
        { { "-drive9idle", "-1" }, "Drive9IdleMethod", 2, 2 },
        { { "-parallel10", "3" }, "Drive10ParallelCable", 0, 0 },
    };
    for (const int_row &row : rows) {
        ASSERT_EQ(resources_set_int(row.setting, row.before), 0) << row.setting;
        // Any result other than 0 counts as a refusal; the exact code is left open.
        EXPECT_NE(parse(row.argv), 0) << row.argv[0] << " " << row.argv[1];
        // The returned error alone is not enough, since a setting could report a failure and still
        // have stored the value.
        EXPECT_EQ(get_int(row.setting), row.after) << row.argv[0] << " " << row.argv[1];
    }
    // Printer drivers and outputs are chosen by their exact names.
    ASSERT_EQ(resources_set_string("Printer4Driver", "nl10"), 0);
    // Known names go in first, so that the reads after the three refused options can show that
    // these are still in place.
    ASSERT_EQ(resources_set_string("PrinterUserportOutput", "graphics"), 0);
    EXPECT_NE(parse({ "-pr4drv", "epson" }), 0);
    // Differs from the accepted driver name "ascii" only in its case, and must be refused for
    // that.
    EXPECT_NE(parse({ "-pr4drv", "ASCII" }), 0);
    EXPECT_NE(parse({ "-pruseroutput", "screen" }), 0);
    // Read once after both refused driver names; if either of them had been stored, this would no
    // longer be "nl10".
    EXPECT_EQ(get_string("Printer4Driver"), "nl10");
    EXPECT_EQ(get_string("PrinterUserportOutput"), "graphics");
    // Oversampling above 3 is forced to 3; the volume stays within 0 to 100.
    EXPECT_EQ(resources_set_int("SoundOversample", 7), 0);
    // Clamping differs from the refusals above: the call returns 0 although 7 is not kept, so a
    // caller learns the value in force only by reading it back.
    EXPECT_EQ(get_int("SoundOversample"), 3);
    EXPECT_EQ(resources_set_int("SoundVolume", 150), 0);
    EXPECT_EQ(get_int("SoundVolume"), 100);
    // Starts from the 100 left by the step before, so the 0 read next shows that the lower limit
    // was applied and not that the call was ignored.
    EXPECT_EQ(resources_set_int("SoundVolume", -5), 0);
    EXPECT_EQ(get_int("SoundVolume"), 0);
    // Hiding plain files needs P00 files to be looked for.
    ASSERT_EQ(resources_set_int("FSDevice9ConvertP00", 0), 0);
    // With P00 lookup just switched off for unit 9 this must be refused and the setting stay 0.
    // The same call succeeds at the end, after the lookup is on again, so the order of these steps
    // is what is being tested.
    EXPECT_NE(resources_set_int("FSDevice9HideCBMFiles", 1), 0);
    EXPECT_EQ(get_int("FSDevice9HideCBMFiles"), 0);
    ASSERT_EQ(resources_set_int("FSDevice9ConvertP00", 1), 0);
    // Leaves the setting at 1 for the tests that follow. The test of the factory values is not
    // disturbed, because it asks for the default and not for the current value.
    EXPECT_EQ(resources_set_int("FSDevice9HideCBMFiles", 1), 0);
}

// Every setting the sound, media, drive and monitor modules own is registered with its
// factory value ("%u": each disk unit 8 to 11; no value: only its kind is fixed).
TEST_F(StandinSettings, EverySettingIsRegisteredWithItsFactoryValue)
{
    // A name with "%u" stands for four settings that share one factory value. Where the units
    // differ they are listed one by one: SaveP00 is 1 for units 8 to 10 but 0 for unit 11, and
    // only Drive8Type starts with a drive, 1541.
    const struct {
        const char *name;
        int factory;
    } ints[] = {
        { "Sound", 1 }, { "SoundSampleRate", 22050 }, { "SoundBufferSize", 350 }, { "SoundSuspendTime", 0 },
        { "SoundSpeedAdjustment", 0 }, { "SoundOversample", 0 }, { "SoundVolume", 100 },
        { "SidEngine", 1 }, { "SidCycleSampling", 0 }, { "SidCyclePassband", 90 }, { "SidCycleGain", 97 },
        { "SidFilters", 1 }, { "SidModel", 4 }, { "SidHardSIDMain", 0 }, { "SidHardSIDRight", 1 },
        { "FSDevice%uConvertP00", 1 }, { "FSDevice%uHideCBMFiles", 0 },
        { "FSDevice8SaveP00", 1 }, { "FSDevice9SaveP00", 1 }, { "FSDevice10SaveP00", 1 }, { "FSDevice11SaveP00", 0 },
        { "IECDevice4", 0 }, { "IECDevice5", 0 }, { "IECDevice%u", 0 },
        { "RsUserEnable", 0 }, { "RsUserBaud", 300 }, { "RsUserDev", 0 },
        { "AttachDevice%uReadonly", 0 }, { "FileSystemDevice%u", 1 },
        { "Printer4TextDevice", 0 }, { "Printer5TextDevice", 0 }, { "PrinterUserportTextDevice", 0 },
        { "Printer4", 0 }, { "Printer5", 0 }, { "PrinterUserport", 0 },
        { "Drive%uExtendImagePolicy", 0 }, { "Drive8Type", 1541 }, { "Drive9Type", 0 }, { "Drive10Type", 0 },
        { "Drive11Type", 0 }, { "DriveTrueEmulation", 1 },
        { "Drive%uIdleMethod", 2 }, { "Drive%uRAM2000", 0 }, { "Drive%uRAM4000", 0 }, { "Drive%uRAM6000", 0 },
        { "Drive%uRAM8000", 0 }, { "Drive%uRAMA000", 0 },
        { "RomsetDosName1541", 0 }, { "RomsetDosName1541ii", 0 }, { "RomsetDosName1570", 0 },
        { "RomsetDosName1571", 0 }, { "RomsetDosName1581", 0 },
        { "Drive%uParallelCable", 0 }, { "Drive%uProfDOS", 0 },
        { "RomsetDosName2031", 0 }, { "RomsetDosName2040", 0 }, { "RomsetDosName3040", 0 },
        { "RomsetDosName4040", 0 }, { "RomsetDosName1001", 0 },
    };
    // An empty text and a null pointer mean different things here: "" demands an empty factory
    // string, while null leaves the content open and checks only that the setting is a string with
    // a readable default.
    const struct {
        const char *name;
        const char *factory;  // nullptr: the host decides
    } strings[] = {
        { "SoundDeviceName", "" }, { "SoundDeviceArg", "" }, { "SoundRecordDeviceName", "" },
        { "SoundRecordDeviceArg", "" },
        { "FSDevice%uDir", "." },
        { "RsDevice1", nullptr }, { "RsDevice2", nullptr }, { "RsDevice3", nullptr }, { "RsDevice4", nullptr },
        { "FliplistName", nullptr },
        { "PrinterTextDevice1", "kelpprnt.out" }, { "PrinterTextDevice2", "LPT1:" },
        { "PrinterTextDevice3", "LPT2:" },
        { "Printer4Output", "text" }, { "Printer5Output", "text" }, { "PrinterUserportOutput", "text" },
        { "Printer4Driver", "ascii" }, { "Printer5Driver", "ascii" }, { "PrinterUserportDriver", "ascii" },
        { "DosName1541", "dos1541" }, { "DosName1541ii", "d1541II" }, { "DosName1570", "dos1570" },
        { "DosName1571", "dos1571" }, { "DosName1581", "dos1581" },
        { "DriveProfDOS1571Name", "" },
        { "DosName2031", "dos2031" }, { "DosName2040", "dos2040" }, { "DosName3040", "dos3040" },
        { "DosName4040", "dos4040" }, { "DosName1001", "dos1001" },
    };
    // Expands a name by the same rule as the help test and hands each result to the check: units 8
    // to 11 for a name with "%u", a single call for any other. The check parameter is generic so
    // that both loops below can pass their own lambda.
    auto each_unit = [](const char *name, auto check) {
        const bool per_unit = std::string(name).find("%u") != std::string::npos;
        for (unsigned int unit = 8; unit <= (per_unit ? 11u : 8u); unit++) {
            // The expanded name is a temporary that lives until the check returns, so the check
            // may use its c_str() but must not keep it.
            check(for_unit(name, unit));
        }
    };
    for (const auto &r : ints) {
        // A fatal check inside this lambda leaves only the lambda. One setting that is missing or
        // of the wrong kind ends its own check, and the remaining units and names are still
        // examined.
        each_unit(r.name, [&](const std::string &name) {
            // Comes before the value is read because the kind decides how the value is to be
            // interpreted: as a number here, as a pointer to text in the second loop.
            ASSERT_EQ(resources_query_type(name.c_str()), RESOURCE_TYPE_INT) << name;
            resource_value_t v = nullptr;
            ASSERT_EQ(resources_get_default_value(name.c_str(), &v), 0) << name;
            // An integer setting carries its number in the pointer value itself, so nothing is
            // dereferenced. The cast goes through intptr_t, which has the width of a pointer,
            // before it is narrowed to int.
            EXPECT_EQ(static_cast<int>(reinterpret_cast<intptr_t>(v)), r.factory) << name;
        });
    }
    for (const auto &r : strings) {
        each_unit(r.name, [&](const std::string &name) {
            ASSERT_EQ(resources_query_type(name.c_str()), RESOURCE_TYPE_STRING) << name;
            resource_value_t v = nullptr;
            ASSERT_EQ(resources_get_default_value(name.c_str(), &v), 0) << name;
            // The default has already been read without an error at this point; a null entry in
            // the table skips only the comparison of the text.
            if (r.factory != nullptr) {
                // Compares the characters. A null default does not match "" and is reported as a
                // failure, without being dereferenced.
                EXPECT_STREQ(static_cast<const char *>(v), r.factory) << name;
            }
        });
    }
    // What a drive type change re-applies.
    EXPECT_EQ(resources_reapply("Drive8IdleMethod"), 0);
}

// "-initbreak" reads any base, keeps addresses up to $FFFF and never fails.
TEST_F(StandinSettings, InitialBreakpoint)
{
    // The steps of this test build on each other, as the last two expect the value left by the
    // third. The "0x" prefix selects base 16 here.
    EXPECT_EQ(parse({ "-initbreak", "0xc000" }), 0);
    EXPECT_EQ(monitor_initial_breakpoint(), 0xc000);
    // Without a prefix the number is decimal: 4096 is address $1000.
    EXPECT_EQ(parse({ "-initbreak", "4096" }), 0);
    EXPECT_EQ(monitor_initial_breakpoint(), 4096);
    // A leading zero selects octal, so "010" is 1 * 8 + 0 = 8 and not 10.
    EXPECT_EQ(parse({ "-initbreak", "010" }), 0);
    EXPECT_EQ(monitor_initial_breakpoint(), 8);
    // 65536 is one more than $FFFF. The option still returns 0, but the breakpoint stays at the 8
    // set before and is not cut down to 16 bits, which would give 0.
    EXPECT_EQ(parse({ "-initbreak", "0x10000" }), 0);
    EXPECT_EQ(monitor_initial_breakpoint(), 8);
    // A text without a number also returns 0 and keeps the 8; it must not set a breakpoint at
    // address 0.
    EXPECT_EQ(parse({ "-initbreak", "junk" }), 0);
    EXPECT_EQ(monitor_initial_breakpoint(), 8);
}

} // namespace
