// The headless host: no display. Boxes print to standard error and take their answers from
// a queue that tests fill; the pump has nothing to run; the vertical-blank wait is a short
// timed sleep. Tests use the functions below to script and inspect it.
#pragma once

#include <string>
#include <vector>

#include "platform/host.h"

const host_backend_t *headless_backend(void);

// One box that was shown.
struct headless_box_record_t {
    host_box_kind_t kind;
    std::string title;
    std::string text;
    int answer;
};

void headless_box_preset_answer(int answer);   // queued; used by the next box
void headless_box_reset(void);                 // clears the queue and the record
const std::vector<headless_box_record_t> &headless_boxes(void);
void headless_box_set_quiet(int quiet);        // 1: nothing on standard error
int headless_box_default_answer(host_box_kind_t kind);
