// The tape image layer and the tape unit: one interface to both formats, and attaching,
// replacing and detaching the tape of unit 1 with its messages, without leaking the image
// or its file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/lib.h"
#include "media/tape/tap.h"
#include "media/tape/tape.h"
#include "system/sys.h"
#include "support/logcapture.h"
#include "support/tapeimage.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

// Each test starts from three files made anew in a scratch directory: a TAP with one program, a
// T64 with one entry, and filler bytes under a .tap name. The first test opens images directly and
// frees each one itself; the second goes through unit 1, whose attached image is shared state read
// back with tape_image_attached. Messages reach log_lines through a debug hook and pile up there,
// so a test clears them before a step whose messages it checks. Leaked files show up as a
// difference between two counts of the process's open descriptors, taken from /proc.
size_t open_descriptors(void)
{
    size_t n = 0;
    // The iterator's own descriptor on this directory is listed too. It adds the same one to every
    // count, so only differences between counts mean anything.
    for (auto it = fs::directory_iterator("/proc/self/fd"); it != fs::directory_iterator(); ++it) {
        n++;
    }
    return n;
}

class TapeTest : public ::testing::Test {
protected:
    temp_dir scratch;
    std::string tap_name, t64_name, junk_name;
    std::vector<uint8_t> program = counting_bytes(500, 3);

    void SetUp() override
    {
        log_lines.clear();
        sys_set_debug_hook(log_capture);
        tap_writer w;
        w.cbm_program("TAPE PROG", 0x0801, program);
        tap_name = (scratch / "one.tap").string();
        w.write(tap_name);
        t64_entry e;
        e.name = "ARCHIVED";
        e.start = 0x1000;
        // The end address is exclusive: 0x1000 to 0x1003 covers the three data bytes.
        e.end = 0x1000 + 3;
        e.data = { 7, 8, 9 };
        t64_name = (scratch / "two.t64").string();
        write_image_file(t64_name, t64_image({ e }, "ARCHIVE"));
        junk_name = (scratch / "junk.tap").string();
        // The name ends in .tap, so a refusal has to come from the contents.
        write_image_file(junk_name, std::vector<uint8_t>(100, 0x41));
    }

    void TearDown() override
    {
        // Runs even when an ASSERT has left a test early, so no attached tape carries over into
        // the next test. The hook goes last, which keeps messages of the shutdown in the log.
        tape_shutdown();
        sys_set_debug_hook(nullptr);
    }

    // Returns a copy, which stays valid after the image is replaced or detached; "(none)" stands
    // for no image, so both states compare as strings.
    static std::string attached_name(void)
    {
        const tape_image_t *t = tape_image_attached();
        return t == nullptr ? std::string("(none)") : std::string(t->name);
    }
};

} // namespace

TEST_F(TapeTest, OneInterfaceToBothFormats)
{
    struct row {
        const std::string *name;
        unsigned int ask_read_only;
        // What the open image reports, which can differ from what was asked: the T64 is opened
        // with 0 and still reports 1.
        unsigned int type, read_only;
        // The TAP rows pass the length 16 because the text is 12 characters and four zero bytes,
        // and a plain literal would end at the first zero.
        std::string header;
        std::string first_name;
        uint16_t start;
        size_t size;
    };
    const row rows[] = {
        { &tap_name, 0, TAPE_TYPE_TAP, 0, std::string("C64-TAPE-RAW\0\0\0\0", 16), "TAPE PROG       ", 0x0801, 500 },
        { &tap_name, 1, TAPE_TYPE_TAP, 1, std::string("C64-TAPE-RAW\0\0\0\0", 16), "TAPE PROG       ", 0x0801, 500 },
        { &t64_name, 0, TAPE_TYPE_T64, 1, "ARCHIVE         ", "ARCHIVED        ", 0x1000, 3 },
    };
    for (const row &r : rows) {
        tape_image_t *image = tape_image_new(r.name->c_str(), r.ask_read_only);
        ASSERT_NE(image, nullptr) << *r.name;
        EXPECT_EQ(image->type, r.type);
        EXPECT_EQ(image->read_only, r.read_only) << *r.name;
        uint8_t header[16];
        tape_image_get_header(image, header);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(header), 16), r.header);
        ASSERT_EQ(tape_image_seek_to_file(image, 0), 0);
        tape_file_record_t *rec = tape_image_current_file_record(image);
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(rec->name)), r.first_name);
        EXPECT_EQ(rec->start_addr, r.start);
        EXPECT_EQ(rec->type, r.type == TAPE_TYPE_TAP ? 3 : 1);
        // Larger than either file, so the count returned is the file's size (500 or 3) and not the
        // size requested.
        std::vector<uint8_t> buf(1000);
        EXPECT_EQ(tape_image_read(image, buf.data(), buf.size()), static_cast<int>(r.size));
        EXPECT_EQ(tape_image_seek_next(image, 0), -1) << "one file on each";
        // With 1 the seek succeeds on the same one-file image where 0 has just failed.
        EXPECT_GE(tape_image_seek_next(image, 1), 0);
        EXPECT_EQ(tape_image_rewind(image), 0);
        // Files count from 0, so index 1 is already past the only file.
        EXPECT_EQ(tape_image_seek_to_file(image, 1), -1);
        EXPECT_EQ(tape_image_free(image), 0);
    }

    // A file of neither format; a missing file.
    for (const std::string &bad : { junk_name, (scratch / "missing.tap").string() }) {
        log_lines.clear();
        EXPECT_EQ(tape_image_new(bad.c_str(), 1), nullptr);
        EXPECT_TRUE(logged("Cannot open file `" + bad + "'")) << bad;
    }

    // A record of no known type reaches no format.
    tape_image_t none{};
    // A heap copy, because closing the image gives up the name and nulls it, even though the close
    // returns -1 for this type.
    none.name = lib_strdup(tap_name.c_str());
    none.type = 7;
    EXPECT_EQ(tape_image_seek_next(&none, 1), -1);
    EXPECT_EQ(tape_image_read(&none, nullptr, 0), -1);
    EXPECT_EQ(tape_image_current_file_record(&none), nullptr);
    EXPECT_EQ(tape_image_close(&none), -1);
    EXPECT_EQ(none.name, nullptr);
}

TEST_F(TapeTest, AttachReplaceAndDetachTheTapeOfUnitOne)
{
    // The baseline, taken before any attach: one attached image must give one more, a detach or
    // shutdown exactly this again.
    const size_t fds = open_descriptors();

    // Refused without opening anything.
    EXPECT_EQ(tape_image_attach(2, tap_name.c_str()), -1);
    EXPECT_EQ(tape_image_attach(1, ""), -1);
    EXPECT_EQ(tape_image_attach(1, nullptr), -1);
    EXPECT_EQ(attached_name(), "(none)");
    const std::string missing = (scratch / "missing.tap").string();
    EXPECT_EQ(tape_image_attach(1, missing.c_str()), -1);
    EXPECT_TRUE(logged("Tape: Error - "));
    EXPECT_TRUE(logged("Cannot open file `" + missing + "'"));

    log_lines.clear();
    ASSERT_EQ(tape_image_attach(1, tap_name.c_str()), 0);
    EXPECT_EQ(attached_name(), tap_name);
    EXPECT_EQ(tape_image_attached()->read_only, 0u) << "read-write where the format allows";
    EXPECT_TRUE(logged("Tape: "));
    EXPECT_TRUE(logged("TAP image '" + tap_name + "' attached."));
    EXPECT_TRUE(logged("TAP image version: 1, system: 0."));

    // A new tape replaces the old one; one that does not open leaves it in place.
    log_lines.clear();
    ASSERT_EQ(tape_image_attach(1, t64_name.c_str()), 0);
    EXPECT_EQ(attached_name(), t64_name);
    EXPECT_TRUE(logged("Detaching TAP image `" + tap_name + "'."));
    EXPECT_TRUE(logged("T64 image '" + t64_name + "' attached."));
    EXPECT_EQ(tape_image_attach(1, junk_name.c_str()), -1);
    EXPECT_EQ(attached_name(), t64_name);
    // A TAP left open by the replacement, or the junk file left open by its refusal, would make
    // this at least two more.
    EXPECT_EQ(open_descriptors(), fds + 1) << "the one attached image is open";

    EXPECT_EQ(tape_image_detach(2), -1);
    EXPECT_EQ(attached_name(), t64_name);
    log_lines.clear();
    EXPECT_EQ(tape_image_detach(1), 0);
    EXPECT_EQ(attached_name(), "(none)");
    EXPECT_TRUE(logged("Detaching T64 image `" + t64_name + "'."));
    log_lines.clear();
    EXPECT_EQ(tape_image_detach(1), 0) << "nothing attached";
    EXPECT_TRUE(log_lines.empty());
    EXPECT_EQ(open_descriptors(), fds);

    // Recorded and received attaches: a name attaches, none or an empty one detaches, and
    // only unit 1 is the tape's.
    tape_image_event_playback(1, tap_name.c_str());
    EXPECT_EQ(attached_name(), tap_name);
    // The name is a valid image, so only the unit number can be why the tape stays as it was.
    tape_image_event_playback(8, t64_name.c_str());
    EXPECT_EQ(attached_name(), tap_name);
    tape_image_event_playback(1, "");
    EXPECT_EQ(attached_name(), "(none)");
    // Attached again so that the null name below has a tape to detach.
    tape_image_event_playback(1, t64_name.c_str());
    tape_image_event_playback(1, nullptr);
    EXPECT_EQ(attached_name(), "(none)");

    // Shutdown closes what is attached.
    ASSERT_EQ(tape_image_attach(1, tap_name.c_str()), 0);
    // TearDown calls this a second time, so it must also work with nothing attached.
    tape_shutdown();
    EXPECT_EQ(attached_name(), "(none)");
    EXPECT_EQ(open_descriptors(), fds);
}
