// File work over the line-level IEC device, end to end: the real program with a KERNAL that
// speaks the serial protocol on the lines itself (the free replacement KERNAL, on which no
// trap installs, or our test KERNAL with the traps off) and unit 8 on the lines
// ("-iecdevice8") as a D64 image or as a host folder. A program of ours
// (tests/roms/iec_files.a), loaded and started through the monitor on standard input, works
// through a table of file operations with the KERNAL's OPEN, CHKIN, CHKOUT, CHRIN, CHROUT,
// CLRCHN and CLOSE, timing each OPEN, CLRCHN and CLOSE in emulated milliseconds; the monitor
// saves its log, which is checked here against the table, and then the medium itself.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/tempdir.h"
#include "support/testdata.h"
#include "vdrive_fixture.h"

using namespace vdrive_test;

namespace {

// An OPEN, CLRCHN or CLOSE that takes longer has as good as hung (the fixture's own watchdog
// ends an operation after a second); the ones seen take at most some 25 ms.
constexpr unsigned int bound_ms = 100;

enum : uint8_t { op_open = 1, op_write = 2, op_read = 3, op_close = 4 };

// The script's flags for the free KERNAL's faults (see tests/roms/iec_files.a): its CIOUT
// sends the byte at $A4, its CLOSE sends no LISTEN.
constexpr uint8_t free_kernal_flags = 0x03;

struct Op {
    uint8_t code;
    uint8_t sa;  // the logical file number too
    std::vector<uint8_t> bytes;  // OPEN: the name; WRITE: the bytes
    unsigned int limit = 0;      // READ: at most this many bytes
};

Op open_op(uint8_t sa, const std::string &name) { return {op_open, sa, bytes_of(name)}; }
Op write_op(uint8_t sa, const std::vector<uint8_t> &data) { return {op_write, sa, data}; }
Op read_op(uint8_t sa, unsigned int limit) { return {op_read, sa, {}, limit}; }
Op close_op(uint8_t sa) { return {op_close, sa, {}}; }

// What a READ gives: exactly the bytes, or (contains) a text with each of the parts.
struct Expected {
    std::vector<uint8_t> d64, folder;
    bool contains = false;
};

struct Case {
    const char *what;
    bool on_d64, on_folder;
    std::vector<Op> ops;
    std::vector<Expected> reads;  // one per READ, in order
};

std::vector<uint8_t> long_data(void)
{
    std::vector<uint8_t> d;
    for (unsigned int i = 0; i < 300; i++) {
        d.push_back(static_cast<uint8_t>(i * 7 + 3));
    }
    return d;
}

const std::string hello = "HELLO WORLD";

// The cases run in this order on one machine: later ones see what earlier ones left.
std::vector<Case> cases(void)
{
    const std::vector<uint8_t> h = bytes_of(hello);
    const std::vector<uint8_t> prg = {0x01, 0x08, 0xab};
    const std::vector<uint8_t> position = {'P', 0x64, 3, 0, 1};  // channel 4, record 3, byte 1
    return {
        {"a sequential file written on secondary address 2 and read back", true, true,
         {open_op(2, "T1,S,W"), write_op(2, h), close_op(2), open_op(2, "T1,S,R"), read_op(2, 100), close_op(2)},
         {{h, h}}},
        {"300 bytes, more than a block, written and read back", true, true,
         {open_op(3, "LONG,S,W"), write_op(3, long_data()), close_op(3), open_op(3, "LONG,S,R"), read_op(3, 400),
          close_op(3)},
         {{long_data(), long_data()}}},
        {"a program file written on secondary address 1 and read back", true, true,
         {open_op(1, "A1"), write_op(1, prg), close_op(1), open_op(2, "A1,P,R"), read_op(2, 10), close_op(2)},
         {{prg, prg}}},
        {"a host file read", false, true,
         {open_op(2, "HELLO,S,R"), read_op(2, 100), close_op(2)},
         {{{}, h}}},
        {"the directory read as a file", true, true,
         {open_op(0, "$"), read_op(0, 2000), close_op(0)},
         {{bytes_of("\x01\x04|\"TEST DISK       \" AB 2A|\"T1\"               SEQ|\"LONG\"             SEQ|"
                    "\"A1\"               PRG|BLOCKS FREE."),
           bytes_of("\x01\x04|\"T1\"               SEQ|\"LONG\"             SEQ|\"A1\"               PRG|"
                    "\"HELLO\"            PRG|BLOCKS FREE."),
           true}}},
        {"the error channel after a failing command", true, true,
         {open_op(15, "S:NONE"), read_op(15, 100), close_op(15)},
         {{bytes_of("62,FILE NOT FOUND,01,00\r"), bytes_of("62,FILE NOT FOUND,00,00\r")}}},
        {"the error channel after a good command", true, true,
         {open_op(15, "S:A1"), read_op(15, 100), close_op(15)},
         {{bytes_of("01,FILES SCRATCHED,01,00\r"), bytes_of("01,FILES SCRATCHED,00,00\r")}}},
        {"a record of a relative file written and read", true, false,
         {open_op(4, std::string("R1,L,\x0a")), open_op(15, ""), write_op(15, position), write_op(4, bytes_of("REC3")),
          write_op(15, position), read_op(4, 20), close_op(4), close_op(15)},
         {{bytes_of("REC3"), {}}}},
    };
}

std::vector<uint8_t> script_of(const std::vector<Case> &all, bool d64, uint8_t flags)
{
    std::vector<uint8_t> s = {flags};
    for (const Case &c : all) {
        if (!(d64 ? c.on_d64 : c.on_folder)) {
            continue;
        }
        for (const Op &op : c.ops) {
            s.push_back(op.code);
            s.push_back(op.sa);
            if (op.code == op_open) {
                s.push_back(static_cast<uint8_t>(op.bytes.size()));
                s.insert(s.end(), op.bytes.begin(), op.bytes.end());
            } else if (op.code == op_write) {
                s.push_back(static_cast<uint8_t>(op.bytes.size() & 0xff));
                s.push_back(static_cast<uint8_t>(op.bytes.size() >> 8));
                s.insert(s.end(), op.bytes.begin(), op.bytes.end());
            } else if (op.code == op_read) {
                s.push_back(static_cast<uint8_t>(op.limit & 0xff));
                s.push_back(static_cast<uint8_t>(op.limit >> 8));
            }
        }
    }
    s.push_back(0);
    return s;
}

// One operation as the fixture logged it.
struct Logged {
    uint8_t code, sa, error, status;
    unsigned int ms;
    std::vector<uint8_t> bytes;  // READ: what came
};

// The log saved from $5FF0: the count, then from $6000 the records, each READ's bytes behind it.
std::vector<Logged> parse_log(const std::vector<uint8_t> &saved)
{
    std::vector<Logged> log;
    if (saved.size() < 0x10) {
        return log;
    }
    size_t at = 0x10;
    for (unsigned int i = 0; i < saved[0] && at + 8 <= saved.size(); i++) {
        const uint8_t *r = &saved[at];
        Logged l = {r[0], r[1], r[2], r[3], static_cast<unsigned int>(r[4] | (r[5] << 8)), {}};
        const size_t count = static_cast<size_t>(r[6] | (r[7] << 8));
        at += 8;
        if (l.code == op_read && at + count <= saved.size()) {
            l.bytes.assign(saved.begin() + static_cast<long>(at), saved.begin() + static_cast<long>(at + count));
            at += count;
        }
        log.push_back(l);
    }
    return log;
}

const char *op_name(uint8_t code)
{
    static const char *const names[] = {"?", "OPEN", "WRITE", "READ", "CLOSE"};
    return names[code <= op_close ? code : 0];
}

// Each '|'-separated part of the expected text in the bytes.
bool contains_parts(const std::vector<uint8_t> &bytes, const std::vector<uint8_t> &expected)
{
    const std::string text = text_of(bytes), parts = text_of(expected);
    size_t from = 0;
    while (from <= parts.size()) {
        size_t bar = parts.find('|', from);
        if (bar == std::string::npos) {
            bar = parts.size();
        }
        if (text.find(parts.substr(from, bar - from)) == std::string::npos) {
            return false;
        }
        from = bar + 1;
    }
    return true;
}

std::string shown(const std::vector<uint8_t> &bytes)
{
    std::string s;
    for (uint8_t b : bytes) {
        char c[8];
        std::snprintf(c, sizeof c, b >= 0x20 && b < 0x7f ? "%c" : "\\x%02x", b);
        s += c;
    }
    return s;
}

struct Machine {
    const char *name;
    bool free_kernal;
    bool d64;
};

fs::path own_rom(const std::string &name) { return fs::path(SORREL_BUILD_DIR) / "roms" / (name + ".bin"); }

class IecFilesProgram : public VdriveFixture, public ::testing::WithParamInterface<Machine> {
protected:
    temp_dir scratch;

    // Runs the script on the machine; the saved log, empty when the program did not get there.
    std::vector<uint8_t> run(const std::vector<std::string> &medium_options, const std::vector<uint8_t> &script,
                             std::string &output)
    {
        const Machine &machine = GetParam();
        const fs::path script_file = scratch / "script.bin";
        const fs::path log_file = scratch / "log.bin";
        write_file(script_file, script);
        {
            std::ofstream commands(scratch / "commands.txt");
            commands << "bload \"" << own_rom("iec_files").string() << "\" 0 c000\n"
                     << "bload \"" << script_file.string() << "\" 0 5000\n"
                     << "break c003\n"
                     << "x\n"
                     << "bsave \"" << log_file.string() << "\" 0 5ff0 9fff\n"
                     << "quit\n";
        }
        std::vector<std::string> args = {std::string(SORREL_BIN_DIR) + "/sorrel", "-console", "-warp",
                                         "-sounddev", "dummy", "-c64dtvromimage", ""};
        if (machine.free_kernal) {
            const fs::path roms = testdata_path("open-roms");
            args.insert(args.end(), {"-kernal", (roms / "kernal_generic.rom").string(),
                                     "-basic", (roms / "basic_generic.rom").string(),
                                     "-chargen", (roms / "chargen_openroms.rom").string(),
                                     "-keybuf", "SYS49152\\0d"});
        } else {
            args.insert(args.end(), {"-kernal", own_rom("serial_kernal").string(),
                                     "-basic", own_rom("firstlight_basic").string(),
                                     "-chargen", own_rom("firstlight_chargen").string(),
                                     "+virtualdev", "-keybuf", "SYS C000\\0d"});
        }
        args.insert(args.end(), medium_options.begin(), medium_options.end());
        args.insert(args.end(), {"-iecdevice8", "-initbreak", "0xc000"});

        const fs::path out_file = scratch / "output.txt";
        child_guard program(spawn_program(args,
                                          {"HOME=" + scratch.str(), "XDG_CONFIG_HOME=" + (scratch / "config").string(),
                                           "XDG_DATA_HOME=" + (scratch / "data").string()},
                                          out_file.string(), (scratch / "commands.txt").string()));
        const int status = program.wait(60000);
        output = text_of(file_bytes(out_file));
        EXPECT_EQ(status, 0) << output;
        return file_bytes(log_file);
    }
};

} // namespace

TEST_P(IecFilesProgram, FileWorkThroughTheKernal)
{
    const Machine &machine = GetParam();
    if (machine.free_kernal) {
        SKIP_WITHOUT_TESTDATA();
    }
    const fs::path image = scratch / "disk.d64";
    const fs::path folder = scratch.make("folder");
    std::vector<std::string> medium;
    if (machine.d64) {
        format_image(image, DISK_IMAGE_TYPE_D64);
        medium = {"-8", image.string()};
    } else {
        write_file(folder / "hello", bytes_of(hello));
        medium = {"-fs8", folder.string()};
    }

    const std::vector<Case> all = cases();
    std::string output;
    const std::vector<Logged> log =
        parse_log(run(medium, script_of(all, machine.d64, machine.free_kernal ? free_kernal_flags : 0), output));

    size_t at = 0;
    for (const Case &c : all) {
        if (!(machine.d64 ? c.on_d64 : c.on_folder)) {
            continue;
        }
        SCOPED_TRACE(c.what);
        size_t read = 0;
        for (const Op &op : c.ops) {
            ASSERT_LT(at, log.size()) << "the program stopped before " << op_name(op.code) << " " << int(op.sa)
                                      << "\n" << output;
            const Logged &l = log[at++];
            ASSERT_EQ(l.code, op.code);
            ASSERT_NE(l.error, 0xff) << op_name(op.code) << " " << int(op.sa) << " did not end within a second";
            EXPECT_EQ(l.error, 0) << op_name(op.code) << " " << int(op.sa);
            EXPECT_LE(l.ms, bound_ms) << op_name(op.code) << " " << int(op.sa) << " took " << l.ms << " ms";
            if (op.code == op_read) {
                const Expected &e = c.reads[read++];
                const std::vector<uint8_t> &want = machine.d64 ? e.d64 : e.folder;
                if (e.contains) {
                    EXPECT_TRUE(contains_parts(l.bytes, want)) << shown(l.bytes);
                } else {
                    EXPECT_EQ(l.bytes, want) << shown(l.bytes);
                }
                EXPECT_EQ(l.status, SERIAL_ST_EOF) << "the last byte comes with end of file";
            }
        }
    }
    EXPECT_EQ(at, log.size());

    // The medium holds what was written, the scratched file gone: the image read with our
    // own drive, the folder's P00 files (the header of 26 bytes, then the data).
    if (machine.d64) {
        ASSERT_EQ(file_system_attach_disk(8, image.c_str()), 0);
        const auto sequential = [](const std::string &name) {
            bus_open(8, 2, name + ",S,R");
            const std::vector<uint8_t> data = bus_read(8, 2);
            bus_close(8, 2);
            return data;
        };
        EXPECT_EQ(sequential("T1"), bytes_of(hello));
        EXPECT_EQ(sequential("LONG"), long_data());
        const std::vector<std::string> names = listed_names(load(8, "$"));
        EXPECT_EQ(names, std::vector<std::string>({"T1", "LONG", "R1"}));
        file_system_detach_disk(8);
    } else {
        const auto data_of = [&](const char *name) {
            const std::vector<uint8_t> b = file_bytes(folder / name);
            return b.size() < 26 ? b : std::vector<uint8_t>(b.begin() + 26, b.end());
        };
        EXPECT_EQ(data_of("T1.S00"), bytes_of(hello));
        EXPECT_EQ(data_of("LONG.S00"), long_data());
        EXPECT_FALSE(fs::exists(folder / "A1.P00"));
        EXPECT_EQ(file_bytes(folder / "hello"), bytes_of(hello));
    }
}

INSTANTIATE_TEST_SUITE_P(Kernals, IecFilesProgram,
                         ::testing::Values(Machine{"FreeKernalD64", true, true}, Machine{"FreeKernalFolder", true, false},
                                           Machine{"OurKernalD64", false, true}, Machine{"OurKernalFolder", false, false}),
                         [](const ::testing::TestParamInfo<Machine> &p) { return std::string(p.param.name); });
