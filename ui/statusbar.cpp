// The status bar: reported state, layout and the drawing of each part as host data.
#include "ui/statusbar.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "framework/resources.h"
#include "framework/translate.h"
#include "system/host.h"
#include "ui/ui.h"

namespace {

// Numbers for translate_text. The uses below pass an English text along, which text_of falls back
// on.
const int TEXT_DETACHED_DEVICE = 101;   // "Detached device %s"
const int TEXT_ATTACHED_DEVICE = 109;   // "Attached %s to device#%s"
const int TEXT_DETACHED_TAPE = 117;     // "Detached tape"
const int TEXT_ATTACHED_TAPE = 181;     // "Attached tape %s"
const int TEXT_HISTORY_UNKNOWN = 125;
const int TEXT_HISTORY_RELEASE = 133;
const int TEXT_TAPE = 1181;             // "Tape:"
const int TEXT_JOYSTICK = 1189;         // "Joystick:"
const int TEXT_RECORDING = 1197;        // "Recording\n%02d:%02d"
const int TEXT_PLAYBACK = 1205;         // "Playback\n%02d:%02d (%02d:%02d)"
const int TEXT_UNKNOWN = 1213;          // "Unknown"

const uint32_t BTNFACE = 0xf0f0f0;
const uint32_t MENUTEXT = 0x000000;
const uint32_t GREEN = 0x00ff00;
const uint32_t RED = 0xff0000;
const uint32_t BLACK = 0x000000;
const uint32_t YELLOW = 0xffff00;
const uint32_t GREY = 0x808080;

// Widths of the parts that statusbar_layout sets from the right edge inwards; the text part on the
// left gets what remains.
const int VOLUME_WIDTH = 20;
const int EVENT_WIDTH = 80;
const int DRIVE_WIDTH = 70;
const int TAPE_JOY_WIDTH = 90;

// What the emulation reported last, kept once for every bar. The reporters store a value here and
// repaint, and the drawing reads nothing else, so a bar created later shows the same state.
struct reported_t {
    std::string text;
    int drive_mask = 0;
    // Indexed by drive from 0, which is unit 8; 1 means a green LED and 0 a red one.
    int led_color[4] = {0, 0, 0, 0};
    double track[4] = {0, 0, 0, 0};
    // Brightness from 0 to 1000.
    int led[4] = {0, 0, 0, 0};
    int tape_present = 0, tape_motor = 0, tape_control = 0, tape_counter = 0;
    // Bits 0 to 4 are up, down, left, right and fire.
    uint8_t joy[2] = {0, 0};
    // 0 is idle, 1 recording, 2 playback; anything but 0 adds a part to the bar.
    int event_mode = 0;
    // Both in seconds.
    unsigned int event_time = 0, event_total = 0;
    int volume = 100;
};
reported_t reported;

// One window's bar: the host's record and the storage it points into.
struct bar_t {
    host_window_t *window;
    host_statusbar_t record{};
    std::vector<host_statusbar_part_t> parts;
    std::vector<std::vector<host_draw_t>> draws;
    // Each string has its own allocation because the draws keep its c_str(): a short string may
    // hold its characters within the object, so moving it when the vector grows would leave those
    // pointers dangling.
    std::vector<std::unique_ptr<std::string>> texts; // stable addresses for the draws
};
// Held by pointer because the host is given the address of a bar's record, which must not move
// when other bars are added or removed.
std::vector<std::unique_ptr<bar_t>> bars;

// Falls back when the translation is missing or empty, so the label is not left blank.
std::string text_of(int id, const char *fallback)
{
    const char *t = translate_text(id);
    return (t != nullptr && *t != '\0') ? std::string(t) : std::string(fallback);
}

// snprintf ignores surplus arguments, so a text with two numbers can leave c and d at 0. The
// result ends after 255 bytes.
std::string format(const std::string &fmt, int a, int b, int c = 0, int d = 0)
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, fmt.c_str(), a, b, c, d);
    return buffer;
}

// Cut to at most `limit` bytes, not inside a UTF-8 sequence.
std::string cut(const std::string &s, size_t limit)
{
    if (s.size() <= limit) {
        return s;
    }
    // s[n] is the first byte to be dropped. While it is a continuation byte (10xxxxxx) the cut
    // would split a character, so it moves back: "aé" is 61 C3 A9, and a limit of 2 moves to 1 and
    // leaves "a".
    size_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xc0) == 0x80) {
        n--;
    }
    return s.substr(0, n);
}

// Keeps what follows the last slash, or the whole path when there is none.
std::string base_name(const char *path)
{
    std::string p = path;
    size_t slash = p.find_last_of('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// A text with one "%s" (or two) filled in; nothing else of it is a format.
std::string fill(const std::string &fmt, const std::string &a, const std::string &b = "")
{
    std::string out;
    // The first "%s" takes a, later ones take b. The filled-in text is not scanned again, so a
    // file name that contains "%s" appears as it is.
    int n = 0;
    for (size_t i = 0; i < fmt.size(); i++) {
        if (fmt[i] == '%' && i + 1 < fmt.size() && fmt[i + 1] == 's') {
            out += n++ == 0 ? a : b;
            i++;
        } else {
            out += fmt[i];
        }
    }
    return out;
}

// A failing size query counts as width 0, so the layout still gets a defined number.
int width_of(host_window_t *window)
{
    int w = 0, h = 0;
    return host_window_client_size(window, &w, &h) == 0 ? w : 0;
}

// Appends drawing steps to one part's list, in the order in which they are called. Coordinates
// count from the left edge of the part, not of the bar.
struct painter_t {
    bar_t *bar;
    std::vector<host_draw_t> *list;
    void fill(int x0, int y0, int x1, int y1, uint32_t rgb)
    {
        list->push_back({HOST_DRAW_FILL, x0, y0, x1, y1, 0, 0, rgb, nullptr, 0});
    }
    void text(int x0, int y0, int x1, int y1, const std::string &s, int wrap = 0)
    {
        // The draw refers to a copy owned by the bar, so callers may pass temporaries.
        bar->texts.push_back(std::make_unique<std::string>(s));
        list->push_back({HOST_DRAW_TEXT, x0, y0, x1, y1, 0, 0, MENUTEXT, bar->texts.back()->c_str(), wrap});
    }
    void triangle(int x0, int y0, int x1, int y1, int x2, int y2)
    {
        list->push_back({HOST_DRAW_TRIANGLE, x0, y0, x1, y1, x2, y2, BLACK, nullptr, 0});
    }
    void lines(int x0, int y0, int x1, int y1, int x2, int y2)
    {
        list->push_back({HOST_DRAW_LINES, x0, y0, x1, y1, x2, y2, BLACK, nullptr, 0});
    }
    void ellipse(int x0, int y0, int x1, int y1, uint32_t rgb)
    {
        list->push_back({HOST_DRAW_ELLIPSE, x0, y0, x1, y1, 0, 0, rgb, nullptr, 0});
    }
};

// Draws the tape in the upper half, only while one is present, and the joysticks below it in any
// case.
void draw_tape_and_joysticks(painter_t &p)
{
    if (reported.tape_present) {
        p.text(2, 2, 34, 18, text_of(TEXT_TAPE, "Tape:"));
        // The motor's square is the background of the control sign, so it has to come before the
        // sign.
        p.fill(36, 1, 50, 15, reported.tape_motor ? YELLOW : GREY);
        switch (reported.tape_control) {
        case 0: // stop
            p.fill(39, 4, 47, 12, BLACK);
            break;
        case 1: // play
            p.triangle(39, 4, 43, 8, 39, 12);
            break;
        case 2: // forward
            p.lines(39, 4, 43, 8, 39, 12);
            p.lines(43, 4, 47, 8, 43, 12);
            break;
        case 3: // rewind
            p.lines(43, 4, 39, 8, 43, 12);
            p.lines(47, 4, 43, 8, 47, 12);
            break;
        case 4: // record
            p.triangle(39, 4, 43, 8, 39, 12);
            p.ellipse(55, 5, 62, 12, RED);
            break;
        default:
            break;
        }
        // At least three digits: 7 shows as "007". The last argument is there only because
        // format() asks for two numbers.
        p.text(65, 2, 100, 18, format("%03i", reported.tape_counter, 0));
    }
    p.text(2, 22, 48, 38, text_of(TEXT_JOYSTICK, "Joystick:"));
    static const int lamp[5][2] = {{5, 0}, {5, 10}, {0, 5}, {10, 5}, {5, 5}}; // up down left right fire
    for (int port = 0; port < 2; port++) {
        // A cross of lamps is 13 wide, so the two ports take 52 to 65 and 70 to 83, within the
        // part's width of 90.
        const int x = port == 0 ? 52 : 70;
        for (int bit = 0; bit < 5; bit++) {
            const bool on = (reported.joy[port] >> bit) & 1;
            const uint32_t colour = on ? (bit == 4 ? RED : GREEN) : GREY;
            p.fill(x + lamp[bit][0], 22 + lamp[bit][1], x + lamp[bit][0] + 3, 22 + lamp[bit][1] + 3, colour);
        }
    }
}

// The LED's colour: the drive's ramp (0 red, 1 green) at brightness x 255 / 1000.
uint32_t led_colour(int drive)
{
    const int brightness = std::clamp(reported.led[drive], 0, 1000);
    // 1000 gives 255 and 500 gives 127; the shift then puts the number into the green or the red
    // byte.
    const uint32_t intensity = static_cast<uint32_t>(brightness * 255 / 1000);
    return reported.led_color[drive] == 1 ? intensity << 8 : intensity << 16;
}

// Writes the unit number and the track with one decimal, such as " 8: 17.5", and the LED beside
// it. The row is the offset from the top, 0 or 20, as two drives share a part.
void draw_drive(painter_t &p, int drive, int row)
{
    char label[32];
    std::snprintf(label, sizeof label, "%2d: %.1f", drive + 8, reported.track[drive]);
    p.text(2, 2 + row, 45, 18 + row, label);
    p.fill(47, 2 + row, 63, 14 + row, led_colour(drive));
}

// Works out the layout and fills the bar's record from the reported state. The texts and draws of
// the previous record are released here, so the host has to be given the record, or told of the
// change, right afterwards, as the callers do.
void rebuild(bar_t *bar)
{
    const int width = width_of(bar->window);
    const statusbar_layout_t layout = statusbar_layout(width);
    bar->texts.clear();
    // Sized for every part at once: the painter keeps a pointer to its list, which would not
    // survive a growing outer vector.
    bar->draws.assign(layout.rights.size(), {});
    for (size_t i = 0; i < layout.rights.size(); i++) {
        painter_t p{bar, &bar->draws[i]};
        if (i == 0) {
            p.text(2, 2, (layout.rights[0]) - 2, STATUSBAR_HEIGHT - 2,
                   cut(reported.text, STATUSBAR_DRAWN_TEXT_SIZE - 1), 1);
        } else if (i == 1) {
            draw_tape_and_joysticks(p);
        } else if (static_cast<int>(i) < 2 + layout.drive_parts) {
            // Every drive part is drawn, not only the last one laid out.
            const size_t first = (i - 2) * 2;
            // Part 2 shows slots 0 and 1, part 3 slots 2 and 3. A slot of -1 is the empty lower
            // half after an odd number of drives.
            for (size_t k = 0; k < 2; k++) {
                if (layout.slots[first + k] >= 0) {
                    draw_drive(p, layout.slots[first + k], static_cast<int>(k) * 20);
                }
            }
        } else if (static_cast<int>(i) == layout.event_part) {
            // The layout gives right edges measured from the bar's left, while draws count from
            // the part's, hence the subtraction.
            const int left = i > 0 ? layout.rights[i - 1] : 0;
            p.text(2, 2, layout.rights[i] - left - 2, STATUSBAR_HEIGHT - 2, statusbar_event_text(), 1);
        }
    }
    bar->parts.clear();
    // Done after the drawing, because the draw lists may move in memory while they still grow.
    for (size_t i = 0; i < layout.rights.size(); i++) {
        bar->parts.push_back({layout.rights[i], bar->draws[i].data(), static_cast<int>(bar->draws[i].size())});
    }
    bar->record.height = STATUSBAR_HEIGHT;
    bar->record.parts = bar->parts.data();
    bar->record.part_count = static_cast<int>(bar->parts.size());
    bar->record.volume_part = layout.volume_part;
    // The slider counts from the other end: volume 100 is position 0, volume 30 is position 70.
    // statusbar_notify_volume turns it back.
    bar->record.volume_position = 100 - std::clamp(reported.volume, 0, 100);
    bar->record.background = BTNFACE;
    bar->record.text_colour = MENUTEXT;
}

// Rebuilds each bar before its host window is told, so the host finds the new record in place.
void repaint(void)
{
    for (auto &bar : bars) {
        rebuild(bar.get());
        host_window_statusbar_changed(bar->window);
    }
}

} // namespace

// ---- Layout ---------------------------------------------------------------------------------

statusbar_layout_t statusbar_layout(int width)
{
    statusbar_layout_t l;
    for (int d = 0; d < 4; d++) {
        l.drive_part[d] = -1;
    }
    int shown = 0;
    // Enabled drives fill the parts in pairs, without gaps for disabled ones. With drives 0, 1 and
    // 3 enabled the slots become 0, 1, 3, -1 and drive_part becomes 2, 2, -1, 3.
    for (int d = 0; d < 4; d++) {
        if (reported.drive_mask & (1 << d)) {
            if (shown % 2 == 0) {
                l.slots.push_back(d);
                l.slots.push_back(-1);
            } else {
                l.slots.back() = d;
            }
            l.drive_part[d] = 2 + shown / 2;
            shown++;
        }
    }
    l.drive_parts = (shown + 1) / 2;
    // Text, tape and joysticks, the drive parts, the event part when there is one, and the volume.
    const int parts = 2 + l.drive_parts + (reported.event_mode != 0 ? 1 : 0) + 1;
    l.rights.assign(static_cast<size_t>(parts), 0);
    // The right edges are set from the last part back to the first. With a width of 600, two drive
    // parts and no event they are 600 for the volume, 580 and 510 for the drives, 440 for tape and
    // joysticks and 350 for the text.
    int right = width;
    int i = parts - 1;
    l.volume_part = i;
    l.rights[static_cast<size_t>(i--)] = right;
    right -= VOLUME_WIDTH;
    l.event_part = -1;
    if (reported.event_mode != 0) {
        l.event_part = i;
        l.rights[static_cast<size_t>(i--)] = right;
        right -= EVENT_WIDTH;
    }
    for (int k = 0; k < l.drive_parts; k++) {
        l.rights[static_cast<size_t>(i--)] = right;
        right -= DRIVE_WIDTH;
    }
    l.rights[1] = right;
    right -= TAPE_JOY_WIDTH;
    l.rights[0] = right;
    return l;
}

std::string statusbar_event_text(void)
{
    const unsigned int t = reported.event_time, total = reported.event_total;
    // Minutes are not wrapped into hours: 125 seconds give 02:05 and 3600 give 60:00.
    const int m = static_cast<int>(t / 60), s = static_cast<int>(t % 60);
    switch (reported.event_mode) {
    case 0:
        return "";
    case 1:
        return format(text_of(TEXT_RECORDING, "Recording\n%02d:%02d"), m, s);
    case 2:
        return format(text_of(TEXT_PLAYBACK, "Playback\n%02d:%02d (%02d:%02d)"), m, s,
                      static_cast<int>(total / 60), static_cast<int>(total % 60));
    default:
        return text_of(TEXT_UNKNOWN, "Unknown");
    }
}

// ---- The bars -------------------------------------------------------------------------------

void statusbar_create(host_window_t *window)
{
    // A second call for the same window changes nothing, so each window has at most one bar.
    if (window == nullptr || statusbar_of(window) != nullptr) {
        return;
    }
    bars.push_back(std::make_unique<bar_t>());
    bars.back()->window = window;
    // The record is filled before the host gets its address.
    rebuild(bars.back().get());
    host_window_set_statusbar(window, &bars.back()->record);
}

void statusbar_destroy_window(host_window_t *window)
{
    for (auto it = bars.begin(); it != bars.end(); ++it) {
        if ((*it)->window == window) {
            // The host lets go of the record before the bar that owns it is freed.
            host_window_set_statusbar(window, nullptr);
            bars.erase(it);
            return;
        }
    }
}

void statusbar_destroy(void)
{
    // Each call removes the last entry, as its window is surely in the list, so the loop comes to
    // an end.
    while (!bars.empty()) {
        statusbar_destroy_window(bars.back()->window);
    }
}

int statusbar_height(void)
{
    return bars.empty() ? 0 : STATUSBAR_HEIGHT;
}

int statusbar_count(void)
{
    return static_cast<int>(bars.size());
}

void statusbar_set_text(const char *text)
{
    // Null counts as an empty text. This limit is for the stored text; the drawing applies its own
    // on top of it.
    reported.text = cut(text != nullptr ? text : "", STATUSBAR_TEXT_SIZE - 1);
    repaint();
}

// The pointer holds only until the text is next set or the state is reset.
const char *statusbar_text(void)
{
    return reported.text.c_str();
}

// Lays out this window's bar alone, since the state is unchanged and the other bars keep their
// width.
void statusbar_resize(host_window_t *window)
{
    for (auto &bar : bars) {
        if (bar->window == window) {
            rebuild(bar.get());
            host_window_statusbar_changed(window);
        }
    }
}

void statusbar_set_volume(int volume)
{
    reported.volume = std::clamp(volume, 0, 100);
    repaint();
}

void statusbar_notify_volume(int position)
{
    // The slider's position is turned into a volume and written to the resource, then read back,
    // so the bar shows the value the resource really holds. When the reading fails, the bar keeps
    // what it had.
    resources_set_int("SoundVolume", 100 - std::clamp(position, 0, 100));
    int volume = 0;
    if (resources_get_int("SoundVolume", &volume) == 0) {
        statusbar_set_volume(volume);
    }
}

// The record belongs to the bar and goes with it; null means the window has no bar, which
// statusbar_create uses as its test.
const host_statusbar_t *statusbar_of(host_window_t *window)
{
    for (auto &bar : bars) {
        if (bar->window == window) {
            return &bar->record;
        }
    }
    return nullptr;
}

// ---- Reporters ------------------------------------------------------------------------------

void statusbar_enable_drive_status(int enabled_mask, const int *led_colors)
{
    // Only the low four bits count, one for each drive. Without a colour list the LEDs are red.
    reported.drive_mask = enabled_mask & 0x0f;
    for (int d = 0; d < 4; d++) {
        reported.led_color[d] = led_colors != nullptr && led_colors[d] == 1 ? 1 : 0;
    }
    repaint();
}

void statusbar_display_drive_track(unsigned int drive, unsigned int, unsigned int half_track)
{
    if (drive < 4) {
        // Half tracks become tracks: 35 shows as 17.5. Drive numbers from 4 on are ignored.
        reported.track[drive] = half_track * 0.5;
        repaint();
    }
}

void statusbar_display_drive_led(int drive, unsigned int brightness)
{
    if (drive >= 0 && drive < 4) {
        // Limited while still unsigned, so that a huge value becomes 1000 and not a negative int.
        reported.led[drive] = static_cast<int>(std::min(brightness, 1000u));
        repaint();
    }
}

// Announces the change through ui_display_statustext and stores nothing in the reported state
// itself. A null or empty name means that the image was detached.
void statusbar_display_drive_current_image(unsigned int drive, const char *image)
{
    const std::string unit = std::to_string(drive + 8);
    if (image == nullptr || *image == '\0') {
        ui_display_statustext(fill(text_of(TEXT_DETACHED_DEVICE, "Detached device %s"), unit).c_str(), 1);
    } else {
        ui_display_statustext(fill(text_of(TEXT_ATTACHED_DEVICE, "Attached %s to device#%s"), base_name(image), unit).c_str(), 1);
    }
}

void statusbar_set_tape_status(int tape_status)
{
    reported.tape_present = tape_status ? 1 : 0;
    repaint();
}

void statusbar_display_tape_motor_status(int motor)
{
    reported.tape_motor = motor ? 1 : 0;
    repaint();
}

void statusbar_display_tape_control_status(int control)
{
    reported.tape_control = control;
    repaint();
}

void statusbar_display_tape_counter(int counter)
{
    // An unchanged counter costs no rebuild of the bars.
    if (counter != reported.tape_counter) {
        reported.tape_counter = counter;
        repaint();
    }
}

void statusbar_display_tape_current_image(const char *image)
{
    if (image == nullptr || *image == '\0') {
        ui_display_statustext(text_of(TEXT_DETACHED_TAPE, "Detached tape").c_str(), 1);
    } else {
        ui_display_statustext(fill(text_of(TEXT_ATTACHED_TAPE, "Attached tape %s"), base_name(image)).c_str(), 1);
    }
}

void statusbar_display_joyport(uint8_t *joyport)
{
    // The ports are read from elements 1 and 2, so the array needs at least three bytes; element 0
    // is not used. Unchanged ports cause no repaint.
    if (joyport == nullptr || (joyport[1] == reported.joy[0] && joyport[2] == reported.joy[1])) {
        return;
    }
    reported.joy[0] = joyport[1];
    reported.joy[1] = joyport[2];
    repaint();
}

void statusbar_display_recording(int recording_status)
{
    reported.event_mode = recording_status ? 1 : 0;
    // A recording starts, and ends, with the clock at 0.
    reported.event_time = reported.event_total = 0;
    repaint();
}

void statusbar_display_playback(int playback_status, const char *version)
{
    // Unlike for a recording, the times stay as they are; statusbar_display_event_time sets them.
    reported.event_mode = playback_status ? 2 : 0;
    repaint();
    if (playback_status) {
        if (version != nullptr && *version != '\0') {
            ui_display_statustext(fill(text_of(TEXT_HISTORY_RELEASE, "History recorded with KELP-%s"), version).c_str(), 1);
        } else {
            ui_display_statustext(text_of(TEXT_HISTORY_UNKNOWN, "History recorded with unknown release").c_str(), 1);
        }
    }
}

void statusbar_display_event_time(unsigned int current, unsigned int total)
{
    reported.event_time = current;
    reported.event_total = total;
    repaint();
}

void statusbar_display_volume(int volume)
{
    statusbar_set_volume(volume);
}

void statusbar_reset(void)
{
    // Back to the initial values, with volume 100 and no drives, tape or text. The bars themselves
    // stay and are redrawn.
    reported = reported_t{};
    repaint();
}
