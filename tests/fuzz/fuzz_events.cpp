// An event history: the input is the end snapshot with the recorded events (its EVENT
// module is all that playback reads of it), played back for ten frames from the start
// snapshot taken after the boot.
#include "harness.h"

#include <filesystem>

#include "framework/event.h"
#include "framework/resources.h"
#include "framework/snapshot.h"
#include "machine/kbdbuf.h"

namespace {

void record(int start_mode, const char *seed_name)
{
    const std::string folder = fuzz_path("recorded");
    std::filesystem::create_directories(folder);
    resources_set_string("EventSnapshotDir", folder.c_str());
    resources_set_int("EventStartMode", start_mode);
    if (event_record_start() != 0) {
        fuzz_fail("the recording did not start");
    }
    fuzz_run_frames(2);
    kbdbuf_feed("HELLO\r");
    fuzz_run_frames(10);
    event_record_set_milestone();
    fuzz_run_frames(3);
    kbdbuf_feed("RUN\r");
    fuzz_run_frames(5);
    event_record_stop();
    fuzz_run_frames(2);
    // The end snapshot holds the whole machine, but playback reads only its events: the
    // seed is a snapshot file of the events alone.
    const std::string path = fuzz_input_path("events.ksf");
    snapshot_t *s = snapshot_create(path.c_str(), 1, 0, "C64DTV");
    if (s == nullptr || event_snapshot_write_module(s, 1) != 0) {
        fuzz_fail("the events were not written");
    }
    snapshot_close(s);
    fuzz_seed(seed_name, fuzz_read_file(path));
}

void seeds(void)
{
    record(EVENT_START_MODE_FILE_SAVE, "from-snapshot.ksf");
    record(EVENT_START_MODE_RESET, "from-reset.ksf");
}

void one(const uint8_t *data, size_t size)
{
    std::filesystem::copy_file(fuzz_baseline_snapshot(), fuzz_input_path("start.ksf"),
                               std::filesystem::copy_options::overwrite_existing);
    fuzz_write_file(fuzz_input_path("end.ksf"), data, size);
    resources_set_string("EventSnapshotDir", fuzz_input_path("").c_str());
    if (event_playback_start() == 0) {
        fuzz_run_frames(10);
        event_playback_stop();
    }
}

} // namespace

const fuzz_target_t fuzz_target = { "events", 0, FUZZ_RESTORE_MACHINE | FUZZ_RESTORE_SETTINGS | FUZZ_RESTORE_SCRATCH,
                                    seeds, one, nullptr };
