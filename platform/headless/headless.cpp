// The headless host backend: boxes on standard error with scripted answers, an empty pump,
// a 1 ms sleep as vertical-blank wait, and no windows, surfaces or audio.
#include "platform/headless/headless.h"

#include <cstdio>
#include <deque>
#include <time.h>

// Stands in for a display in runs without one: a box takes the oldest preset answer, or the
// default for its kind when none is queued, and is then recorded for headless_boxes to return. The
// backend record passes these functions on, with null for operations that have no function here.
// The queue and the record last until headless_box_reset, which leaves the quiet flag as it was.
static std::deque<int> preset_answers;
static std::vector<headless_box_record_t> shown_boxes;
static int quiet;

int headless_box_default_answer(host_box_kind_t kind)
{
    switch (kind) {
    case HOST_BOX_YESNO:
        return HOST_ANSWER_NO;
    case HOST_BOX_YESNOCANCEL:
        return HOST_ANSWER_CANCEL;
    default:
        return HOST_ANSWER_OK;
    }
}

static int headless_box(host_box_kind_t kind, const char *title, const char *text)
{
    int answer = headless_box_default_answer(kind);
    if (!preset_answers.empty()) {
        answer = preset_answers.front();
        preset_answers.pop_front();
    }
    if (!quiet) {
        std::fprintf(stderr, "%s: %s\n", title, text);
        std::fflush(stderr);
    }
    // Quiet boxes are recorded too, with the answer actually given, so a test can check them
    // without the printed text.
    shown_boxes.push_back({kind, title, text, answer});
    return answer;
}

static int headless_pump(void)
{
    return 0;
}

static int headless_vblank_wait(video_canvas_t *)
{
    struct timespec ts = {0, 1000000};
    // The result is ignored: a signal may end the sleep early.
    nanosleep(&ts, nullptr);
    return 0;
}

static const host_backend_t backend_record = {
    .name = "headless",
    .box = headless_box,
    .pump = headless_pump,
    .vblank_wait = headless_vblank_wait,
    .window_create = nullptr,
    .window_destroy = nullptr,
    .window_set_title = nullptr,
    .window_resize = nullptr,
    .window_show = nullptr,
    .surface_lock = nullptr,
    .surface_unlock = nullptr,
    .surface_present = nullptr,
    .audio_open = nullptr,
    .audio_write = nullptr,
    .audio_space = nullptr,
    .audio_pause = nullptr,
    .audio_close = nullptr,
};

const host_backend_t *headless_backend(void)
{
    return &backend_record;
}

void headless_box_preset_answer(int answer)
{
    preset_answers.push_back(answer);
}

void headless_box_reset(void)
{
    preset_answers.clear();
    shown_boxes.clear();
}

const std::vector<headless_box_record_t> &headless_boxes(void)
{
    // This is the live record, not a copy: later boxes and a reset change it.
    return shown_boxes;
}

void headless_box_set_quiet(int q)
{
    quiet = q;
}
