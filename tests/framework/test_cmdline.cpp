// Command-line options: prefix matching in registration order, the parser's messages, the
// "--" rule, the main program's own options and the deferred autostart and attachments.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/initcmdline.h"
#include "framework/cmdline.h"
#include "framework/event.h"
#include "framework/lib.h"
#include "framework/resources.h"
#include "framework/startup_flags.h"
#include "framework/translate.h"
#include "framework/util.h"
#include "media/attach.h"
#include "media/autostart.h"
#include "media/tape/tape.h"
#include "system/headless/headless.h"
#include "system/sys.h"
#include "ui/ui.h"
#include "support/argv.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

// The autostart request is taken down here: the autostart module keeps no record of what
// it was asked to start (weak: should the real request be linked in, it takes this one's
// place and the autostart tests fail on an empty list).
namespace {
// has_program keeps a null program name apart from an empty one, since both are stored as an empty
// string.
struct autostart_call {
    std::string image;
    std::string program;
    bool has_program;
    unsigned int mode;
};
std::vector<autostart_call> autostarts;
} // namespace

__attribute__((weak)) int autostart_autodetect(const char *file_name, const char *program_name,
                                               unsigned int program_number, unsigned int runmode)
{
    (void)program_number;
    // The null test comes first because a std::string must not be built from a null pointer. A
    // program name is copied as a C string, so a zero byte in it ends the recorded text.
    autostarts.push_back({ file_name, program_name != nullptr ? program_name : "", program_name != nullptr,
                           runmode });
    return 0;
}

namespace {

// The attach requests that the disk and tape units refused, in order, from the start-up's
// reports ("Cannot attach disk image `NAME' to unit N." and "Cannot attach tape image `NAME'.").
std::vector<std::pair<unsigned int, std::string>> unit_attaches(void)
{
    std::vector<std::pair<unsigned int, std::string>> out;
    const std::string disk = "Cannot attach disk image `";
    const std::string tape = "Cannot attach tape image `";
    const std::string mid = "' to unit ";
    for (const std::string &l : log_lines) {
        size_t a = l.find(disk);
        if (a != std::string::npos) {
            // From here on a points at the first character of the image name, just behind the
            // quote.
            a += disk.size();
            const size_t b = l.find(mid, a);
            if (b != std::string::npos) {
                // The number parser stops at the full stop that ends the message, so "8." gives 8.
                out.emplace_back(static_cast<unsigned int>(std::stoul(l.substr(b + mid.size()))), l.substr(a, b - a));
            }
            continue;
        }
        a = l.find(tape);
        if (a != std::string::npos) {
            a += tape.size();
            // The tape message carries no unit number, so 1 is filled in, the number of the option
            // that names a tape. The name runs up to the closing quote.
            out.emplace_back(1u, l.substr(a, l.find('\'', a) - a));
        }
    }
    return out;
}

std::string last_box(void)
{
    // With no box shown this gives an empty string, so a comparison fails normally where back() on
    // an empty list would be undefined.
    return headless_boxes().empty() ? std::string() : headless_boxes().back().text;
}

std::vector<std::string> box_texts(void)
{
    std::vector<std::string> out;
    for (const headless_box_record_t &b : headless_boxes()) {
        out.push_back(b.text);
    }
    return out;
}

// An argument list the parser may rearrange.
struct args {
    // Owns the text of the arguments; argv holds the pointers to it that are handed to the parser.
    std::vector<std::string> store;
    std::vector<char *> argv;
    // Before the parse this counts the program name too; after a successful parse it is the number
    // of leftovers alone, so 0 means everything was used up.
    int argc;
    // Used for a list in braces; the test tables pass their vectors in parentheses to the
    // constructor below.
    args(std::initializer_list<const char *> list) : args(std::vector<const char *>(list)) {}
    explicit args(const std::vector<const char *> &list)
    {
        // Stands in argv[0], the place of the program name, which is not treated as an option.
        store.push_back("sorrel");
        for (const char *a : list) {
            store.push_back(a);
        }
        // Done once the list is complete, because adding more strings could move the earlier ones
        // in memory.
        argv = argv_of(store);
        argc = static_cast<int>(store.size());
    }
    // Valid only after a successful parse: the leftovers are then at argv[1] to argv[argc], hence
    // the inclusive upper bound.
    std::vector<std::string> leftovers() const
    {
        std::vector<std::string> out;
        for (int i = 1; i <= argc; i++) {
            out.push_back(argv[static_cast<size_t>(i)]);
        }
        return out;
    }
};

// Storage behind the integer resources below, so a test can read the effect of an option directly.
int warp, core, drive_type;
// Allocated by util_string_set() in the setter and released in TearDown().
char *sound_dev;
// One "option=value" entry for each handler call, in calling order.
std::vector<std::string> handled;

// Writes through param, so the same setter serves both WarpMode and DoCoreDump.
int set_int(int v, void *param)
{
    *static_cast<int *>(param) = v;
    return 0;
}
int set_drive_type(int v, void *param)
{
    (void)param;
    // Refusing values outside 0 to 4 gives the parser tests a resource that can reject an
    // argument, such as "-drive 9".
    if (v < 0 || v > 4) {
        return -1;
    }
    drive_type = v;
    return 0;
}
int set_str(const char *v, void *param)
{
    (void)param;
    util_string_set(&sound_dev, v);
    return 0;
}

// Each row ties a resource name to its default, its variable and its setter. The names must match
// those used in the option tables.
const resource_int_t int_table[] = {
    { "WarpMode", 0, RESOURCE_EVENT_NONE, 0, &warp, set_int, &warp },
    { "DoCoreDump", 0, RESOURCE_EVENT_NONE, 0, &core, set_int, &core },
    { "DriveType", 0, RESOURCE_EVENT_NONE, 0, &drive_type, set_drive_type, nullptr },
    RESOURCE_INT_LIST_END
};
// The default differs from the "wav" and "none" that the tests set, so an option without effect
// would be noticed.
const resource_string_t string_table[] = {
    { "SoundDevice", "dummy", RESOURCE_EVENT_NONE, nullptr, &sound_dev, set_str, nullptr },
    RESOURCE_STRING_LIST_END
};

// param is the full name under which the option was registered. The entry therefore shows which
// option an abbreviation reached: "+w" is recorded as "+warp=(null)". Options without an argument
// pass a null value.
int handler(const char *value, void *param)
{
    handled.push_back(std::string(static_cast<const char *>(param)) + "=" + (value != nullptr ? value : "(null)"));
    return 0;
}
// Refuses whatever it gets, which leads the parser into its two "not valid" messages, with and
// without an argument.
int failing_handler(const char *value, void *param)
{
    (void)value;
    (void)param;
    return -1;
}

class Cmdline : public ::testing::Test {
protected:
    sys_debug_hook_t old_hook = nullptr;
    void SetUp() override
    {
        ui_install_contract();
        headless_box_reset();
        headless_box_set_quiet(1);
        log_lines.clear();
        handled.clear();
        autostarts.clear();
        // These mode flags are globals that an earlier test may have changed, and ksid_mode
        // decides which options get registered.
        console_mode = 0;
        ksid_mode = 0;
        old_hook = sys_set_debug_hook(log_capture);
        // Resources come before the command line: the option tables refer to them by name, and
        // their defaults give each variable a known value.
        resources_init("C64DTV");
        ASSERT_EQ(resources_register_int(int_table), 0);
        ASSERT_EQ(resources_register_string(string_table), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        cmdline_init();
        init_cmdline_reset_state();
    }
    void TearDown() override
    {
        // Drops the image names and the autostart request a test may have left behind, before the
        // modules themselves are shut down.
        init_cmdline_reset_state();
        cmdline_shutdown();
        resources_shutdown();
        lib_free(sound_dev);
        // Cleared so that a following SetUp() does not find a pointer to freed memory when the
        // default is set again.
        sound_dev = nullptr;
        sys_set_debug_hook(old_hook);
        headless_box_set_quiet(0);
    }
    void register_handlers(std::initializer_list<const char *> names)
    {
        static std::vector<std::string> keep;
        std::vector<cmdline_option_t> table;
        for (const char *n : names) {
            keep.push_back(n);
        }
        for (const char *n : names) {
            // The name is passed twice, as the option and as the handler's param, so that the
            // handler can report it.
            table.push_back({ n, CALL_FUNCTION, 0, handler, const_cast<char *>(n), nullptr, nullptr, 0, 0 });
        }
        // The list is read up to this end mark, since no length is passed.
        table.push_back(CMDLINE_LIST_END);
        cmdline_register_options(table.data());
    }
};

// An exact name wins over a longer one, but the search goes in registration order and gives up at
// the second partial match. With -abc, -abd, -ab the argument "-ab" is ambiguous before its exact
// entry is reached; with only -abc before it, the exact entry is still found.
TEST_F(Cmdline, PrefixMatchingInRegistrationOrder)
{
    // The sign and the letter case are part of the name: "+w" cannot reach -warp, and "-warp" does
    // not match -Warp.
    struct {
        std::vector<const char *> registered;
        const char *arg;
        const char *taken; // nullptr: refused
        const char *message;
    } cases[] = {
        { { "-ab", "-abc" }, "-ab", "-ab", nullptr },
        { { "-abc", "-ab" }, "-ab", "-ab", nullptr },
        { { "-ab", "-abc" }, "-abc", "-abc", nullptr },
        { { "-abc", "-ab" }, "-abc", "-abc", nullptr },
        { { "-abc", "-abd", "-ab" }, "-ab", nullptr, "Option '-ab' is ambiguous.\n" },
        { { "-abc" }, "-a", "-abc", nullptr },
        { { "-abc", "-x" }, "-abx", nullptr, "Unknown option '-abx'.\n" },
        { { "-warp", "+warp" }, "+w", "+warp", nullptr },
        { { "-warp", "+warp" }, "-w", "-warp", nullptr },
        { { "-warp" }, "+warp", nullptr, "Unknown option '+warp'.\n" },
        { { "-Warp" }, "-warp", nullptr, "Unknown option '-warp'.\n" },
    };
    for (auto &c : cases) {
        SetUp();
        std::vector<cmdline_option_t> table;
        for (const char *n : c.registered) {
            table.push_back({ n, CALL_FUNCTION, 0, handler, const_cast<char *>(n), nullptr, nullptr, 0, 0 });
        }
        table.push_back(CMDLINE_LIST_END);
        cmdline_register_options(table.data());
        args a{ c.arg };
        int r = cmdline_parse(&a.argc, a.argv.data());
        if (c.taken != nullptr) {
            EXPECT_EQ(r, 0) << c.arg;
            // Checked with ASSERT because the next line reads the first element.
            ASSERT_EQ(handled.size(), 1u) << c.arg;
            EXPECT_EQ(handled[0], std::string(c.taken) + "=(null)");
        } else {
            EXPECT_EQ(r, -1) << c.arg;
            EXPECT_TRUE(handled.empty());
            EXPECT_EQ(last_box(), c.message);
        }
        TearDown();
    }
}

TEST_F(Cmdline, ParserMessagesAndResults)
{
    // The type 7 of "-odd" is neither of the two kinds used in the other rows, and so reaches the
    // parser's type check. "-failarg" differs from "-fail" in taking an argument, which selects
    // another message.
    const cmdline_option_t table[] = {
        { "-drive", SET_RESOURCE, 1, nullptr, nullptr, "DriveType", nullptr, 0, 0 },
        { "-fail", CALL_FUNCTION, 0, failing_handler, nullptr, nullptr, nullptr, 0, 0 },
        { "-failarg", CALL_FUNCTION, 1, failing_handler, nullptr, nullptr, nullptr, 0, 0 },
        { "-odd", 7, 0, handler, nullptr, nullptr, nullptr, 0, 0 },
        { "-warp", SET_RESOURCE, 0, nullptr, nullptr, "WarpMode", reinterpret_cast<resource_value_t>(1), 0, 0 },
        CMDLINE_LIST_END
    };
    cmdline_register_options(table);
    // Messages name the option in full even when it was abbreviated: "-dr" is reported as
    // '-drive'. "-fail" is not ambiguous beside "-failarg" because it matches exactly.
    struct {
        std::vector<const char *> argv;
        const char *message;
    } cases[] = {
        { { "-" }, "Invalid option '-'.\n" },
        { { "+" }, "Invalid option '+'.\n" },
        { { "-dr" }, "Option '-drive' requires a parameter.\n" },
        { { "-drive", "9" }, "Argument '9' not valid for option `-drive'.\n" },
        { { "-fail" }, "Option '-fail' not valid.\n" },
        { { "-failarg", "x" }, "Argument 'x' not valid for option `-failarg'.\n" },
        { { "-odd" }, "Invalid type for option '-odd'.\n" },
        { { "-warp", "-nosuch" }, "Unknown option '-nosuch'.\n" },
    };
    for (auto &c : cases) {
        // Emptied for each row, so a case that shows no box cannot pass on the message of the one
        // before.
        headless_box_reset();
        args a(c.argv);
        EXPECT_EQ(cmdline_parse(&a.argc, a.argv.data()), -1) << c.message;
        EXPECT_EQ(last_box(), c.message);
    }
    // A setting changed before a later failure stays changed.
    EXPECT_EQ(warp, 1);
}

TEST_F(Cmdline, SettingsFromOptions)
{
    const cmdline_option_t table[] = {
        { "-drive", SET_RESOURCE, 1, nullptr, nullptr, "DriveType", nullptr, 0, 0 },
        { "-sound", SET_RESOURCE, 1, nullptr, nullptr, "SoundDevice", nullptr, 0, 0 },
        { "-nosound", SET_RESOURCE, 0, nullptr, nullptr, "SoundDevice", const_cast<char *>("none"), 0, 0 },
        { "-warp", SET_RESOURCE, 0, nullptr, nullptr, "WarpMode", reinterpret_cast<resource_value_t>(1), 0, 0 },
        { "+warp", SET_RESOURCE, 0, nullptr, nullptr, "WarpMode", reinterpret_cast<resource_value_t>(0), 0, 0 },
        CMDLINE_LIST_END
    };
    cmdline_register_options(table);
    // The leading blank in " 3" does not keep it from being read as a number. Parsing stops at
    // "file1", the first argument without a sign, so "-x" is handed back as a leftover and not
    // reported as unknown.
    args a{ "-warp", "-drive", " 3", "-sound", "wav", "file1", "-x" };
    EXPECT_EQ(cmdline_parse(&a.argc, a.argv.data()), 0);
    EXPECT_EQ(warp, 1);
    EXPECT_EQ(drive_type, 3);
    EXPECT_STREQ(sound_dev, "wav");
    EXPECT_EQ(a.argc, 2);
    EXPECT_EQ(a.leftovers(), (std::vector<std::string>{ "file1", "-x" }));

    // Both options carry a fixed value in their table row and take nothing from the list, so no
    // argument remains.
    args b{ "+warp", "-nosound" };
    EXPECT_EQ(cmdline_parse(&b.argc, b.argv.data()), 0);
    EXPECT_EQ(warp, 0);
    EXPECT_STREQ(sound_dev, "none");
    EXPECT_EQ(b.argc, 0);
}

TEST_F(Cmdline, DoubleDashEndsTheOptions)
{
    register_handlers({ "-a" });
    // The first "-a" is handled, "--" is dropped, and the second "-a" comes back as plain text.
    args a{ "-a", "--", "-a", "x" };
    EXPECT_EQ(cmdline_parse(&a.argc, a.argv.data()), 0);
    EXPECT_EQ(handled.size(), 1u);
    EXPECT_EQ(a.leftovers(), (std::vector<std::string>{ "-a", "x" }));
    // Two leading dashes are enough: the rest of the word is ignored and the word itself is not
    // among the leftovers.
    args b{ "--anything", "y" };
    EXPECT_EQ(cmdline_parse(&b.argc, b.argv.data()), 0);
    EXPECT_EQ(b.leftovers(), (std::vector<std::string>{ "y" }));
}

// The first leftover becomes the autostart name unless an option has already given one; whatever
// then remains is an error. So "one two" complains about "two", and "-autoload a b" about "b". The
// name stays set even when the parse fails for extra arguments.
TEST_F(Cmdline, LeftoversBecomeTheAutostartName)
{
    ASSERT_EQ(main_cmdline_options_init(), 0);
    struct {
        std::vector<const char *> argv;
        int result;
        const char *autostart;
        int mode;
        const char *message;
    } cases[] = {
        { { "file" }, 0, "file", AUTOSTART_MODE_RUN, nullptr },
        { { "-autoload", "a" }, 0, "a", AUTOSTART_MODE_LOAD, nullptr },
        { { "-autoload", "a", "b" }, -1, "a", AUTOSTART_MODE_LOAD, "Extra arguments on command-line:  b\n" },
        { { "-autos", "a", "b", "c" }, -1, "a", AUTOSTART_MODE_RUN, "Extra arguments on command-line:  b c\n" },
        { { "--", "-8", "x" }, -1, "-8", AUTOSTART_MODE_RUN, "Extra arguments on command-line:  x\n" },
        { { "one", "two" }, -1, "one", AUTOSTART_MODE_RUN, "Extra arguments on command-line:  two\n" },
        { { "-8" }, -1, nullptr, AUTOSTART_MODE_RUN, "Option '-8' requires a parameter.\n" },
    };
    for (auto &c : cases) {
        headless_box_reset();
        // The autostart name and mode outlive a parse, so without this a row would inherit those
        // of the row before.
        init_cmdline_reset_state();
        args a(c.argv);
        EXPECT_EQ(init_cmdline_parse(a.argc, a.argv.data()), c.result) << c.argv[0];
        if (c.autostart != nullptr) {
            ASSERT_NE(init_autostart_name(), nullptr);
            EXPECT_STREQ(init_autostart_name(), c.autostart);
            // The mode is compared only where a name is expected; in the last row its value has no
            // effect.
            EXPECT_EQ(init_autostart_mode(), c.mode);
        } else {
            EXPECT_EQ(init_autostart_name(), nullptr);
        }
        if (c.message != nullptr) {
            std::vector<std::string> boxes = box_texts();
            ASSERT_FALSE(boxes.empty());
            // The specific message comes first; a parser failure adds a general one behind it.
            EXPECT_EQ(boxes[0], c.message);
        } else {
            EXPECT_TRUE(headless_boxes().empty()) << last_box();
        }
    }
    // A parser failure is followed by the bail-out message.
    std::vector<std::string> boxes = box_texts();
    // The boxes were reset at the start of each row, so these two belong to the last one, the "-8"
    // without a parameter.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], "Error parsing command-line options, bailing out. For help use '-help'\n");
}

TEST_F(Cmdline, MainOptions)
{
    ASSERT_EQ(main_cmdline_options_init(), 0);
    // Set by hand to a value other than the default, so that the reset done by "-default" can be
    // seen.
    warp = 1;
    // Options act in the order given. "-default" undoes "-core" but only touches resources:
    // console mode and the image names remain. The second "-8" replaces the name given by the
    // first.
    args a{ "-core", "-console", "-8", "d8.d64", "-11", "d11.d64", "-8", "new8.d64", "-1", "t.tap", "-default" };
    EXPECT_EQ(init_cmdline_parse(a.argc, a.argv.data()), 0);
    EXPECT_EQ(core, 0); // "-default" came last
    EXPECT_EQ(warp, 0);
    EXPECT_EQ(console_mode, 1);
    EXPECT_STREQ(init_attach_name(8), "new8.d64");
    EXPECT_EQ(init_attach_name(9), nullptr);
    EXPECT_STREQ(init_attach_name(11), "d11.d64");
    EXPECT_STREQ(init_attach_name(1), "t.tap");
    // These lie just outside the accepted numbers, which are 1 for the tape and 8 to 11 for the
    // disk units. A refused call must not disturb a stored name, as the check after the loop
    // shows.
    for (intptr_t unit : { 0, 2, 7, 12 }) {
        // The unit number travels inside the pointer argument itself; it is not the address of a
        // number.
        EXPECT_EQ(cmdline_attach("x", reinterpret_cast<void *>(unit)), -1);
        EXPECT_EQ(last_box(), "cmdline_attach(): unexpected unit number " + std::to_string(unit) + "?!\n");
    }
    EXPECT_STREQ(init_attach_name(8), "new8.d64");

    args b{ "+core" };
    EXPECT_EQ(init_cmdline_parse(b.argc, b.argv.data()), 0);
    EXPECT_EQ(core, 0);
    // Without a "-default" behind it the setting now stays, unlike in the first list.
    args c{ "-core" };
    EXPECT_EQ(init_cmdline_parse(c.argc, c.argv.data()), 0);
    EXPECT_EQ(core, 1);
}

TEST_F(Cmdline, SidPlayerModeHasOnlyTheCommonOptionsAndKsid)
{
    // Has to be set before the options are registered, as the choice of options is made there.
    ksid_mode = 1;
    ASSERT_EQ(main_cmdline_options_init(), 0);
    args a{ "-ksid" };
    EXPECT_EQ(init_cmdline_parse(a.argc, a.argv.data()), 0);
    EXPECT_TRUE(box_texts().empty());
    EXPECT_EQ(init_autostart_name(), nullptr);
    // "-autostart" is not registered in this mode, so the parse fails.
    args b{ "-autostart", "x" };
    EXPECT_EQ(init_cmdline_parse(b.argc, b.argv.data()), -1);
    // A named file is refused as a PSID file; the deferred attachments are skipped.
    init_cmdline_reset_state();
    // The leftover still goes into the autostart name, from which init_load_psid() takes the file
    // to load.
    args c{ "tune.sid" };
    EXPECT_EQ(init_cmdline_parse(c.argc, c.argv.data()), 0);
    EXPECT_EQ(init_load_psid(), -1);
    EXPECT_TRUE(logged("`tune.sid' is not a valid PSID file."));
    init_deferred_attach();
    EXPECT_TRUE(autostarts.empty());
    EXPECT_EQ(init_autostart_name(), nullptr);
    // With the mode off there is no PSID file to load, and the call reports success.
    ksid_mode = 0;
    EXPECT_EQ(init_load_psid(), 0);
}

TEST_F(Cmdline, DeferredAutostartWithAProgramName)
{
    temp_dir scratch;
    std::string dir = scratch.str();
    std::string image = dir + "/image.d64";
    // The file has to exist, because a program name is split off only when the text before the
    // colon is a file. Its content does not matter, as the autostart request is merely recorded.
    std::ofstream(image) << "x";
    ASSERT_EQ(main_cmdline_options_init(), 0);

    // Letters are turned to upper case, and '$' starts a hex code that takes all the digits after
    // it and keeps the low byte: "$1ff" becomes 0xff. In "$4$41" the second '$' ends the first
    // code, giving 0x04 and 0x41. In "$Ax" the zero byte comes first, so the recorded text is
    // empty.
    struct {
        std::string name;
        std::string program;
    } programs[] = {
        { image + ":$41$42x", "\x41\x42\x58" },
        { image + ":a$1ff", std::string("A\xff", 2) },
        { image + ":x$", "X" },
        { image + ":$Ax", "" },                                // typed 'A' is no digit: zero byte
        { image + ":$4$41", std::string("\x04\x41", 2) },      // escapes next to each other
        { image + ":ab:c", "" },                               // text before the last ':' is no file
    };
    for (auto &p : programs) {
        autostarts.clear();
        init_cmdline_reset_state();
        args a{ p.name.c_str() };
        ASSERT_EQ(init_cmdline_parse(a.argc, a.argv.data()), 0);
        init_deferred_attach();
        ASSERT_EQ(autostarts.size(), 1u) << p.name;
        // The last colon splits this name into "image.d64:ab" and "c". No such file exists, so the
        // whole name is passed on as the image, with a null program.
        if (p.name == image + ":ab:c") {
            EXPECT_EQ(autostarts[0].image, p.name);
            EXPECT_FALSE(autostarts[0].has_program);
        } else {
            EXPECT_EQ(autostarts[0].image, image);
            EXPECT_TRUE(autostarts[0].has_program);
            EXPECT_EQ(autostarts[0].program, p.program) << p.name;
        }
        // Starting uses up the request, so a second call would not start it again.
        EXPECT_EQ(init_autostart_name(), nullptr);
    }
    autostarts.clear();
    init_cmdline_reset_state();
    // The joined string is a temporary, but args copies it into its own store before the temporary
    // ends.
    args b{ "-autoload", (dir + "/missing.d64:prog").c_str() };
    ASSERT_EQ(init_cmdline_parse(b.argc, b.argv.data()), 0);
    init_deferred_attach();
    ASSERT_EQ(autostarts.size(), 1u);
    // The image is missing, so the colon is taken as part of the file name; the load mode asked
    // for is kept all the same.
    EXPECT_EQ(autostarts[0].image, dir + "/missing.d64:prog");
    EXPECT_FALSE(autostarts[0].has_program);
    EXPECT_EQ(autostarts[0].mode, static_cast<unsigned int>(AUTOSTART_MODE_LOAD));
}

TEST_F(Cmdline, DeferredAttachmentsInUnitOrder)
{
    ASSERT_EQ(main_cmdline_options_init(), 0);
    // Given as tape, 10, 8 on purpose: the attachments must follow the unit order with the disks
    // first and the tape last, not the order of the options.
    args a{ "-1", "t.tap", "-10", "ten.d64", "-8", "eight.d64" };
    ASSERT_EQ(init_cmdline_parse(a.argc, a.argv.data()), 0);
    // Leaves only the lines written by the deferred step for unit_attaches() to read.
    log_lines.clear();
    init_deferred_attach();
    // None of the images exists, so every unit refuses its own.
    std::vector<std::pair<unsigned int, std::string>> expect = {
        { 8, "eight.d64" }, { 10, "ten.d64" }, { 1, "t.tap" }
    };
    EXPECT_EQ(unit_attaches(), expect);
    EXPECT_TRUE(logged("Cannot attach disk image `eight.d64' to unit 8."));
    EXPECT_TRUE(logged("Cannot attach disk image `ten.d64' to unit 10."));
    EXPECT_TRUE(logged("Cannot attach tape image `t.tap'."));
    EXPECT_TRUE(autostarts.empty());
}

TEST_F(Cmdline, HelpTexts)
{
    // A parameter name is printed only if the option takes an argument and has a name for it.
    // "-noarg" fails the first condition and "-bare" the second, so neither shows "<path>".
    const cmdline_option_t table[] = {
        { "-directory", SET_RESOURCE, 1, nullptr, nullptr, "SoundDevice", nullptr, IDCLS_P_PATH,
          IDCLS_DEFINE_SEARCH_PATH_TO_LOCATE_SYSTEM_FILES },
        { "-noarg", SET_RESOURCE, 0, nullptr, nullptr, "WarpMode", nullptr, IDCLS_P_PATH, IDCLS_ENABLE_WARP_MODE },
        { "-bare", SET_RESOURCE, 1, nullptr, nullptr, "WarpMode", nullptr, 0, IDCLS_DISABLE_WARP_MODE },
        CMDLINE_LIST_END
    };
    cmdline_register_options(table);
    const std::string options = "-directory <path>\n\tDefine search path to locate system files\n"
                                "-noarg\n\tEnable warp mode\n"
                                "-bare\n\tDisable warp mode\n";
    // The caller owns the returned text and has to release it with lib_free(), which is why it is
    // copied into a std::string for the comparison first.
    char *s = cmdline_options_string();
    EXPECT_EQ(std::string(s), "\n" + options);
    lib_free(s);

    // The printed help: the heading, then the same lines per option.
    testing::internal::CaptureStdout();
    cmdline_show_help(nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string heading = "\nAvailable command-line options:\n";
    // Must hold before the search below means anything: the heading has to open the output, while
    // the option lines may follow anywhere after it.
    ASSERT_EQ(out.compare(0, heading.size(), heading), 0) << out;
    EXPECT_NE(out.find(options), std::string::npos) << out;
}

TEST_F(Cmdline, HelpPrintsTheListAndExitsNormally)
{
    ASSERT_EQ(main_cmdline_options_init(), 0);
    temp_dir scratch;
    // The exit check can match only what goes to stderr, so the help on stdout is sent to a file
    // that the test reads afterwards.
    std::string out = (scratch / "help.txt").string();
    // The block runs in a child process, which leaves this process's stdout alone. "-he" is short
    // for "-help", which must end the program with code 0. If the parse returned instead, exit
    // code 3 would make the check fail.
    EXPECT_EXIT(
        {
            std::freopen(out.c_str(), "w", stdout);
            args a{ "-he" };
            init_cmdline_parse(a.argc, a.argv.data());
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "");
    std::ifstream in(out);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    // Options of the main program are expected in the list with their parameter names and
    // translated descriptions.
    EXPECT_NE(text.find("Available command-line options:"), std::string::npos);
    EXPECT_NE(text.find("-autostart <name>\n\tAttach and autostart tape/disk image <name>\n"), std::string::npos);
    EXPECT_NE(text.find("-help\n\tShow a list of the available options and exit normally\n"), std::string::npos);
}

} // namespace
