// The sound device dialog, the sound recording dialog and the SID sheet on the running
// program, as the menu opens them: values shown for settings in and out of the lists, values
// stored on OK, nothing on Cancel, the driver buttons acting at once, the recording's file
// name and device, and the SID pages' enabling by engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/uisettings.h"
#include "ui_machine_fixture.h"

using namespace ui_machine_test;

namespace {

class UiSoundDialogs : public UiMachine {};

// Dialog 194: a value out of a list shows the list's fallback and OK stores what is shown.
TEST_F(UiSoundDialogs, SoundDialogShowsAndStores)
{
    struct row_t {
        int rate, buffer, oversample, sync;
        const char *rate_text, *buffer_text, *oversample_text, *sync_text;
        int stored_rate, stored_buffer, stored_sync;
    };
    const row_t rows[] = {
        {22050, 200, 2, 1, "22050 Hz", "200 msec", "4x", "Adjusting", 22050, 200, 1},
        {32000, 120, 0, 7, "44100 Hz", "350 msec", "None", "Flexible", 44100, 350, 0},
        {96000, 100, 3, 2, "96000 Hz", "100 msec", "8x", "Exact", 96000, 100, 2},
        {8000, 350, 1, -1, "8000 Hz", "350 msec", "2x", "Flexible", 8000, 350, 0},
    };
    for (const row_t &r : rows) {
        SCOPED_TRACE(r.rate);
        resources_set_int("SoundSampleRate", r.rate);
        resources_set_int("SoundBufferSize", r.buffer);
        resources_set_int("SoundOversample", r.oversample);
        resources_set_int("SoundSpeedAdjustment", r.sync);
        for (int ok : {0, 1}) {
            headless_dialog_script([&](dialog_t *d) {
                EXPECT_EQ(dialog_id(d), UISOUND_DIALOG);
                EXPECT_EQ(shown(d, UISOUND_SAMPLE_RATE), r.rate_text);
                EXPECT_EQ(shown(d, UISOUND_BUFFER_SIZE), r.buffer_text);
                EXPECT_EQ(shown(d, UISOUND_OVERSAMPLE), r.oversample_text);
                EXPECT_EQ(shown(d, UISOUND_SYNC), r.sync_text);
                dialog_press(d, ok ? DIALOG_ID_OK : DIALOG_ID_CANCEL);
            });
            command(210);
            EXPECT_EQ(setting("SoundSampleRate"), ok ? r.stored_rate : r.rate);
            EXPECT_EQ(setting("SoundBufferSize"), ok ? r.stored_buffer : r.buffer);
            EXPECT_EQ(setting("SoundOversample"), r.oversample);
            EXPECT_EQ(setting("SoundSpeedAdjustment"), ok ? r.stored_sync : r.sync);
        }
    }
    // Changing the lists stores the chosen values; Cancel after a change stores none.
    for (int ok : {0, 1}) {
        headless_dialog_script([&](dialog_t *d) {
            EXPECT_TRUE(choose(d, UISOUND_SAMPLE_RATE, "48000 Hz"));
            EXPECT_TRUE(choose(d, UISOUND_BUFFER_SIZE, "150 msec"));
            EXPECT_TRUE(choose(d, UISOUND_OVERSAMPLE, "None"));
            EXPECT_TRUE(choose(d, UISOUND_SYNC, "Exact"));
            dialog_press(d, ok ? DIALOG_ID_OK : DIALOG_ID_CANCEL);
        });
        command(210);
        EXPECT_EQ(setting("SoundSampleRate"), ok ? 48000 : 8000);
        EXPECT_EQ(setting("SoundBufferSize"), ok ? 150 : 350);
        EXPECT_EQ(setting("SoundOversample"), ok ? 0 : 1);
        EXPECT_EQ(setting("SoundSpeedAdjustment"), ok ? 2 : 0);
    }
    resources_set_int("SoundSampleRate", 44100);
    resources_set_int("SoundBufferSize", 350);
    resources_set_int("SoundSpeedAdjustment", 2);
}

// The driver buttons set the device at once, with a status text, and Cancel keeps it.
TEST_F(UiSoundDialogs, DriverButtonsActAtOnce)
{
    const std::string before = string_setting("SoundDeviceName");
    const struct {
        const char *device;
        int checked, other;
        int press;
        const char *stored, *status;
    } rows[] = {
        {"WMM", UISOUND_WMM, UISOUND_DIRECTX, UISOUND_DIRECTX, "dx", "Sound driver: SDL audio queue"},
        {"dx", UISOUND_DIRECTX, UISOUND_WMM, UISOUND_WMM, "wmm", "Sound driver: SDL callback with ring buffer"},
        {"dummy", UISOUND_DIRECTX, UISOUND_WMM, UISOUND_WMM, "wmm", "Sound driver: SDL callback with ring buffer"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.device);
        resources_set_string("SoundDeviceName", r.device);
        headless_dialog_script([&](dialog_t *d) {
            EXPECT_EQ(dialog_get_check(d, r.checked), 1);
            EXPECT_EQ(dialog_get_check(d, r.other), 0);
            dialog_press(d, r.press);
            EXPECT_EQ(string_setting("SoundDeviceName"), r.stored) << "set before the dialog ends";
            EXPECT_STREQ(ui_status_text(), r.status);
            dialog_press(d, DIALOG_ID_CANCEL);
        });
        command(210);
        EXPECT_EQ(string_setting("SoundDeviceName"), r.stored);
    }
    resources_set_string("SoundDeviceName", before.c_str());
}

// Dialog 668: the extension is added unless present; WAV is chosen whenever it opens; the
// recording starts; command 334 stops it.
TEST_F(UiSoundDialogs, RecordingDialog)
{
    const std::string song = (scratch / "song").string();
    const struct {
        std::string typed;
        const char *format;
        std::string file;
        const char *device;
    } rows[] = {
        {song, "VOC", song + ".voc", "voc"},
        {song + ".voc", "VOC", song + ".voc", "voc"},
        {song + ".wav", "AIFF", song + ".wav.aiff", "aiff"},
        {song, nullptr, song + ".wav", "wav"},
        {song + ".iff", "IFF", song + ".iff", "iff"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.typed);
        resources_set_string("SoundRecordDeviceArg", "previous");
        headless_dialog_script([&](dialog_t *d) {
            EXPECT_EQ(dialog_id(d), UISOUND_RECORD_DIALOG);
            EXPECT_EQ(shown(d, UISOUND_RECORD_FORMAT), "WAV");
            EXPECT_STREQ(dialog_get_text(d, UISOUND_RECORD_FILE), "previous");
            dialog_type(d, UISOUND_RECORD_FILE, r.typed.c_str());
            if (r.format != nullptr) {
                EXPECT_TRUE(choose(d, UISOUND_RECORD_FORMAT, r.format));
            }
            dialog_press(d, DIALOG_ID_OK);
        });
        command(333);
        EXPECT_EQ(string_setting("SoundRecordDeviceArg"), r.file);
        EXPECT_EQ(string_setting("SoundRecordDeviceName"), r.device);
        EXPECT_EQ(setting("Sound"), 1);
        EXPECT_STREQ(ui_status_text(), "Sound Recording started...");
        command(334);
        EXPECT_EQ(string_setting("SoundRecordDeviceName"), "");
        EXPECT_STREQ(ui_status_text(), "Sound Recording stopped...");
    }
    // Cancel starts nothing.
    resources_set_string("SoundRecordDeviceArg", "previous");
    headless_dialog_script([&](dialog_t *d) {
        dialog_type(d, UISOUND_RECORD_FILE, "other");
        dialog_press(d, DIALOG_ID_CANCEL);
    });
    command(333);
    EXPECT_EQ(string_setting("SoundRecordDeviceName"), "");
    EXPECT_EQ(string_setting("SoundRecordDeviceArg"), "previous");
}

// The SID sheet: the engine and model are set at once (Cancel keeps them); the filters, the
// Cycle SID options and the HardSID devices when a page is left or the sheet confirmed; the
// Cycle SID controls follow the engine each time the page is shown; no HardSID device: both
// lists empty.
TEST_F(UiSoundDialogs, SidSheet)
{
    resources_set_int("SidEngine", 1);
    resources_set_int("SidModel", 4);
    resources_set_int("SidFilters", 1);
    resources_set_int("SidCycleSampling", 0);
    resources_set_int("SidCyclePassband", 90);
    headless_dialog_script([&](dialog_t *s) {
        EXPECT_EQ(dialog_id(s), UISID_SHEET);
        EXPECT_STREQ(dialog_title(s), "SID settings");
        dialog_t *g = dialog_page(s, 0);
        EXPECT_STREQ(dialog_title(g), "General");
        EXPECT_EQ(shown(g, UISID_ENGINE), "Cycle SID");
        EXPECT_EQ(shown(g, UISID_MODEL), "DTV");
        EXPECT_EQ(dialog_get_check(g, UISID_FILTERS), 1);
        EXPECT_EQ(dialog_is_enabled(g, UISID_STEREO), 0);
        EXPECT_EQ(dialog_is_enabled(g, UISID_STEREO_ADDRESS), 0);
        EXPECT_EQ(dialog_list_count(g, UISID_STEREO_ADDRESS), 0);
        EXPECT_TRUE(choose(g, UISID_ENGINE, "Fast SID"));
        EXPECT_EQ(setting("SidEngine"), 0) << "at once";
        EXPECT_TRUE(choose(g, UISID_MODEL, "8580 (new)"));
        EXPECT_EQ(setting("SidModel"), 1);
        dialog_press(g, UISID_FILTERS);
        dialog_switch_page(s, 1);
        EXPECT_EQ(setting("SidFilters"), 0) << "stored when the page is left";
        dialog_t *c = dialog_page(s, 1);
        EXPECT_EQ(shown(c, UISID_SAMPLING), "fast");
        EXPECT_STREQ(dialog_get_text(c, UISID_PASSBAND), "90");
        EXPECT_EQ(dialog_is_enabled(c, UISID_SAMPLING), 0) << "Fast SID";
        EXPECT_EQ(dialog_is_enabled(c, UISID_PASSBAND), 0);
        dialog_switch_page(s, 0);
        EXPECT_TRUE(choose(g, UISID_ENGINE, "Cycle SID"));
        dialog_switch_page(s, 1);
        EXPECT_EQ(dialog_is_enabled(c, UISID_SAMPLING), 1) << "enabled on the next visit";
        EXPECT_EQ(dialog_is_enabled(c, UISID_PASSBAND), 1);
        EXPECT_TRUE(choose(c, UISID_SAMPLING, "resampling"));
        dialog_type(c, UISID_PASSBAND, "0456");
        dialog_switch_page(s, 2);
        dialog_t *h = dialog_page(s, 2);
        EXPECT_EQ(dialog_list_count(h, UISID_HARDSID_MAIN), 0);
        EXPECT_EQ(dialog_list_count(h, UISID_HARDSID_RIGHT), 0);
        EXPECT_EQ(dialog_is_enabled(h, UISID_HARDSID_MAIN), 0);
        EXPECT_EQ(dialog_is_enabled(h, UISID_HARDSID_RIGHT), 0);
        dialog_press(s, DIALOG_ID_CANCEL);
    });
    command(257);
    EXPECT_EQ(setting("SidEngine"), 1) << "set at once, not undone";
    EXPECT_EQ(setting("SidModel"), 1);
    EXPECT_EQ(setting("SidCycleSampling"), 2) << "stored when the page was left";
    EXPECT_EQ(setting("SidCyclePassband"), 45) << "three digits read";

    // Confirming on the Cycle SID page stores it; text without a digit stores nothing.
    const struct {
        const char *typed;
        int stored;
    } passbands[] = {{"30", 30}, {" 7x", 7}, {"abc", 7}, {"", 7}};
    for (const auto &p : passbands) {
        SCOPED_TRACE(p.typed);
        headless_dialog_script([&](dialog_t *s) {
            dialog_switch_page(s, 1);
            dialog_type(dialog_page(s, 1), UISID_PASSBAND, p.typed);
            dialog_press(s, DIALOG_ID_OK);
        });
        command(257);
        EXPECT_EQ(setting("SidCyclePassband"), p.stored);
    }
    resources_set_int("SidModel", 4);
    resources_set_int("SidFilters", 1);
    resources_set_int("SidCycleSampling", 0);
    resources_set_int("SidCyclePassband", 90);
}

} // namespace
