// Command files: "record" writes every line typed from then on (up to and with "stop") to a
// file, unbuffered; "playback" and "load_labels" run a file of commands once the typed line
// is done, up to its end or a line "stop". Lines are read whole, however long.
#include <cstdio>
#include <string>

#include "framework/lib.h"
#include "framework/sysfile.h"
#include "monitor/mon_core.h"
#include "monitor/mon_file.h"
#include "monitor/mon_parse.h"

namespace {

FILE *recording;
std::string recording_name;
bool playback_requested;
std::string playback_name;

// One line without its line end; false at the end of the file.
bool read_line(FILE *f, std::string *line)
{
    line->clear();
    char chunk[256];
    bool any = false;
    while (std::fgets(chunk, sizeof chunk, f) != nullptr) {
        any = true;
        *line += chunk;
        if (!line->empty() && line->back() == '\n') {
            break;
        }
    }
    if (!line->empty() && line->back() == '\n') {
        line->pop_back();
    }
    if (!line->empty() && line->back() == '\r') {
        line->pop_back();
    }
    return any;
}

void close_recording(void)
{
    if (recording != nullptr) {
        std::fclose(recording);
        recording = nullptr;
    }
}

}  // namespace

void mon_record_reset(void)
{
    close_recording();
    recording_name.clear();
    playback_requested = false;
    playback_name.clear();
}

void mon_record_commands(const char *filename)
{
    if (recording != nullptr) {
        mon_out("Recording already in progress. Use 'stop' to end recording.\n");
        return;
    }
    FILE *f = filename != nullptr ? std::fopen(filename, "w") : nullptr;
    if (f == nullptr) {
        mon_out("Cannot create `%s'.\n", filename != nullptr ? filename : "");
        return;
    }
    std::setvbuf(f, nullptr, _IONBF, 0);
    recording = f;
    recording_name = filename;
}

void mon_end_recording(void)
{
    if (recording == nullptr) {
        mon_out("No file is currently being recorded.\n");
        return;
    }
    const bool ok = std::fclose(recording) == 0;
    recording = nullptr;
    if (!ok) {
        mon_out("Error while recording commands. Output file closed.\n");
        return;
    }
    mon_out("Closed file %s.\n", recording_name.c_str());
}

void mon_record_line(const char *line)
{
    if (recording == nullptr) {
        return;
    }
    if (std::fputs(line != nullptr ? line : "", recording) < 0 || std::fputc('\n', recording) == EOF) {
        mon_out("Error while recording commands. Output file closed.\n");
        close_recording();
    }
}

void mon_playback_request(const char *filename)
{
    playback_requested = true;
    playback_name = filename != nullptr ? filename : "";
}

void mon_playback_run_pending(void)
{
    if (!playback_requested) {
        return;
    }
    const std::string name = playback_name;
    playback_requested = false;
    mon_playback_commands(name.c_str());
    // Requests made by played lines are not followed: a file cannot play itself forever.
    playback_requested = false;
}

void mon_playback_commands(const char *filename)
{
    FILE *f = std::fopen(filename, "r");
    if (f == nullptr) {
        f = sysfile_open(filename, nullptr, "r");
    }
    if (f == nullptr) {
        mon_out("Playback for `%s' failed.\n", filename);
        return;
    }
    std::string line;
    while (read_line(f, &line)) {
        if (line == "stop") {
            break;
        }
        mon_parse_and_execute_line(line.c_str());
    }
    std::fclose(f);
}
