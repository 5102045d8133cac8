// Event recording and playback: inputs that change the machine are appended to a list
// stamped with the main CPU clock; playback restores the start state and replays the list
// from the end snapshot's "EVENT" module through the "Event" alarm. While recording the
// same alarm ticks once per emulated second for the elapsed-time display.

#include "framework/event.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/alarm.h"
#include "framework/clkguard.h"
#include "framework/cmdline.h"
#include "framework/interrupt.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/snapshot.h"
#include "framework/translate.h"
#include "framework/translate_ids.h"
#include "framework/util.h"
#include "system/sys.h"
#include "system/ui_contract.h"


namespace {

// The machine and the main CPU (event_set_machine_hooks, event_init).
const event_machine_hooks_t no_machine = {};
// Does not become null: event_set_machine_hooks puts no_machine back when given null. Single hooks
// may still be null, so the wrappers below test each one before the call. The structure is pointed
// to, not copied, and must outlive its use here.
const event_machine_hooks_t *machine = &no_machine;
uint32_t no_clock = 0;
// Points at a constant zero until event_init supplies the real clock, so clk_now can be called at
// any time without a null test.
uint32_t *cpu_clk = &no_clock;
clk_guard_t *cpu_clk_guard = nullptr;

inline uint32_t clk_now(void)
{
    return *cpu_clk;
}

// The players of the types their modules registered, and of the attach and detach events.
event_player_t players[EVENT_TYPE_MAX + 1];
event_image_player_t tape_player = nullptr;
event_image_player_t disk_player = nullptr;

// Without a hook the result is -1, the same as a failed write, so callers need one error path
// only.
int write_machine_snapshot(const char *name, int event_mode)
{
    return machine->write_snapshot != nullptr ? machine->write_snapshot(name, 1, 1, event_mode) : -1;
}

int read_machine_snapshot(const char *name, int event_mode)
{
    return machine->read_snapshot != nullptr ? machine->read_snapshot(name, event_mode) : -1;
}

// Unit 1 goes to the tape player and every other unit to the disk player. A null filename means
// detach. With no player registered the call does nothing.
void play_image(unsigned int unit, const char *filename)
{
    event_image_player_t player = unit == 1 ? tape_player : disk_player;
    if (player != nullptr) {
        player(unit, filename);
    }
}

// Returns 0 when the machine gives no timing. Callers must test for that: the recording tick then
// stops rearming itself, and the snapshot reader creates no time stamps.
uint32_t cycles_per_second(void)
{
    return machine->get_cycles_per_second != nullptr ? (uint32_t)machine->get_cycles_per_second() : 0;
}

void trigger_hard_reset(void)
{
    if (machine->trigger_reset != nullptr) {
        machine->trigger_reset(1);
    }
}

void trigger_trap(interrupt_trap_func_t func)
{
    if (machine->trigger_trap != nullptr) {
        machine->trigger_trap(func, nullptr);
    }
}

uint32_t guard_overflow_amount(void)
{
    return cpu_clk_guard != nullptr ? clk_guard_overflow_amount(cpu_clk_guard) : 0;
}

#define EVENT_VERSION_TEXT "1.22-472"
#define EVENT_MACHINE_NAME "C64DTV"
#define EVENT_MAX_TIMESTAMPS 1000000

// Recorded-image list entry.
struct event_image_entry {
    std::string orig_filename;
    bool has_mapped = false;
    std::string mapped_filename;
};

int record_active = 0;
int playback_active = 0;

event_list_state_t *event_list = nullptr;
// Serves two purposes. While recording, a listed path means that its contents need not be stored
// again; during playback the entry leads from the recorded path to the temporary file that holds
// the contents.
std::vector<event_image_entry> event_image_list;
bool event_image_list_exists = false;
std::string event_snapshot_path_str; // the last snapshot path built

// Clock value of the next elapsed-time tick while recording. It has to follow each jump of the CPU
// clock, so event_clk_overflow and the recording of a CPU reset both lower it.
uint32_t next_timestamp_clk = 0;
unsigned int current_timestamp = 0;
unsigned int playback_time = 0;
// Tick clock saved with the last milestone; 0 means that no milestone was set in this recording.
uint32_t milestone_timestamp_alarm = 0;
unsigned int milestone_timestamp = 0;
// Set when playback begins with a machine reset. The first event's alarm then waits for
// event_reset_ack.
int playback_reset_ack = 0;
event_list_t *stop_end_node = nullptr; // the end event of a stop whose trap has not run yet
char event_version[16];

log_t event_log = LOG_DEFAULT;
alarm_t *event_alarm = nullptr;

// Settings.
char *event_snapshot_dir = nullptr;
char *event_start_snapshot = nullptr;
char *event_end_snapshot = nullptr;
int event_start_mode = 0;

// The result points into one shared string and is valid until the next call. A caller that needs
// two paths at once, or one across other calls, must copy it, as event_playback_start_trap does.
// With the default settings the end snapshot gives "./end.ksf".
const char *event_snapshot_path(const char *snapshot_file)
{
    event_snapshot_path_str = std::string(event_snapshot_dir ? event_snapshot_dir : "")
                              + (snapshot_file ? snapshot_file : "");
    return event_snapshot_path_str.c_str();
}

// Recorded-image list.

// Registers a path while recording: 0 when it is listed already, else 1 (appended).
int event_image_register(const char *path)
{
    for (const event_image_entry &e : event_image_list) {
        if (e.orig_filename == path) {
            return 0;
        }
    }
    event_image_entry e;
    e.orig_filename = path;
    event_image_list.push_back(e);
    return 1;
}

// Used when the contents of a newly registered image could not be read, so that the next attach of
// the same path tries to store them again.
void event_image_unregister(const char *path)
{
    for (auto it = event_image_list.begin(); it != event_image_list.end(); ++it) {
        if (it->orig_filename == path) {
            event_image_list.erase(it);
            return;
        }
    }
}

// Stores a mapping during playback: 0 for a listed path, 1 when it was appended.
int event_image_store_mapping(const char *path, const char *mapped)
{
    // A path that is attached again with new contents gets the new temporary file in place of the
    // old name, so later attaches without contents find the latest one.
    for (event_image_entry &e : event_image_list) {
        if (e.orig_filename == path) {
            e.has_mapped = true;
            e.mapped_filename = mapped;
            return 0;
        }
    }
    event_image_entry e;
    e.orig_filename = path;
    e.has_mapped = true;
    e.mapped_filename = mapped;
    event_image_list.push_back(e);
    return 1;
}

// Fetches a mapping during playback: 0 with the name, else 1 (an unlisted path is
// appended without a mapped name).
int event_image_fetch_mapping(const char *path, std::string *mapped)
{
    for (const event_image_entry &e : event_image_list) {
        if (e.orig_filename == path) {
            if (e.has_mapped) {
                *mapped = e.mapped_filename;
                return 0;
            }
            // The path is known but no contents have been stored for it, which the caller treats
            // the same as an unlisted path.
            return 1;
        }
    }
    event_image_entry e;
    e.orig_filename = path;
    event_image_list.push_back(e);
    return 1;
}

// The flag is kept apart from the vector because an empty list is a valid one.
// event_snapshot_read_module uses it to keep the mappings of a list that is already there.
void create_image_list(void)
{
    event_image_list.clear();
    event_image_list_exists = true;
}

void destroy_image_list(void)
{
    event_image_list.clear();
    event_image_list_exists = false;
}

// Lists.

event_list_t *new_node(void)
{
    event_list_t *node = (event_list_t *)lib_calloc(1, sizeof(event_list_t));
    return node;
}

void destroy_list(void)
{
    if (event_list != nullptr) {
        event_list_clear(event_list);
        lib_free(event_list);
        event_list = nullptr;
    }
    destroy_image_list();
}

// Frees the previous list first, so pointers to its nodes are invalid afterwards. The new list
// holds one empty node that is both head and current.
void create_list(void)
{
    destroy_list();
    event_list = (event_list_state_t *)lib_malloc(sizeof(event_list_state_t));
    event_list_init(event_list);
    create_image_list();
}

// Makes node the empty end node of the list: frees its data and every node after it.
void cut_list(event_list_t *node)
{
    // The following nodes go first, while node->next still leads to them. The node itself stays
    // allocated because its predecessor, or the list head, still points to it.
    event_list_free_nodes(node->next);
    node->next = nullptr;
    if (node->data != nullptr) {
        lib_free(node->data);
    }
    node->data = nullptr;
    node->type = EVENT_LIST_END;
    node->size = 0;
    node->clock = 0;
}

// Continues a list read from an end snapshot at its end: every image path of the list is
// entered in the recorded-image list and the first end node becomes current.
void event_record_set_list_end(void)
{
    // Starts with an empty image list, because only images attached in the part of the recording
    // that is kept count as stored.
    create_image_list();
    event_list_t *node = event_list->head;
    while (node->type != EVENT_LIST_END && node->next != nullptr) {
        // Attach data is a unit byte, a read-only byte, the path with its terminating zero and,
        // optionally, the image contents. The path therefore starts at offset 2, and strnlen keeps
        // the search inside the event's data.
        if (node->type == EVENT_ATTACHIMAGE && node->size > 2) {
            std::string path((const char *)node->data + 2,
                             strnlen((const char *)node->data + 2, node->size - 2));
            event_image_register(path.c_str());
        }
        node = node->next;
    }
    // The old end event is emptied and made current, so the next recorded event overwrites it
    // instead of following it. Otherwise playback would stop at the old end.
    cut_list(node);
    event_list->current = node;
}

void next_alarm_set(void)
{
    if (event_list == nullptr || event_list->current == nullptr) {
        return;
    }
    // An event clock more than 0xfffff cycles behind the CPU clock is taken as a time beyond the
    // coming clock overflow, so the overflow amount is added. With the CPU at 0x200000 and an
    // event at 0x1000, the threshold is 0x100001 and the amount is added. The first test keeps the
    // unsigned subtraction from wrapping at low clock values.
    uint32_t new_value = event_list->current->clock;
    if (clk_now() > 0xfffff && new_value < clk_now() - 0xfffff) {
        new_value += guard_overflow_amount();
    }
    alarm_set(event_alarm, new_value);
}

// Stays on the last node instead of moving to null, so current remains usable after the end of the
// list.
void next_current_list(void)
{
    if (event_list != nullptr && event_list->current != nullptr
        && event_list->current->next != nullptr) {
        event_list->current = event_list->current->next;
    }
}

// Initial event.

void event_write_version(void)
{
    event_list_t *head = event_list->head;
    const char *start_name = event_start_snapshot ? event_start_snapshot : "";

    // A list without an initial event gets one in front, with the clock of the former head. Its
    // data is the mode and name alone; the common code below adds the version.
    if (head->type != EVENT_INITIAL) {
        event_list_t *node = new_node();
        size_t len = strlen(start_name) + 2;
        node->type = EVENT_INITIAL;
        node->clock = head->clock;
        node->size = (uint32_t)len;
        node->data = (uint8_t *)lib_malloc(len);
        node->data[0] = EVENT_START_MODE_FILE_SAVE;
        memcpy(node->data + 1, start_name, len - 1);
        node->next = head;
        event_list->head = node;
        head = node;
    }

    uint8_t mode = (head->size > 0 && head->data != nullptr) ? head->data[0] : 0;
    // Collected in a separate buffer because the name is copied out of head->data, which is freed
    // before the new block is stored.
    std::vector<uint8_t> data;
    data.push_back(mode);
    if (mode == EVENT_START_MODE_FILE_SAVE) {
        size_t avail = head->size > 1 ? head->size - 1 : 0;
        size_t name_len = avail > 0 ? strnlen((const char *)head->data + 1, avail) : 0;
        data.insert(data.end(), head->data + 1, head->data + 1 + name_len);
        data.push_back(0);
    }
    const char *version = EVENT_VERSION_TEXT;
    data.insert(data.end(), version, version + strlen(version));
    data.push_back(0);

    if (head->data != nullptr) {
        lib_free(head->data);
    }
    head->data = (uint8_t *)lib_malloc(data.size());
    memcpy(head->data, data.data(), data.size());
    head->size = (uint32_t)data.size();
}

// Needs record_active set and a fresh list: event_record drops everything while recording is off,
// and event_write_version works on the list's head. The two modes that continue an existing list
// do not call it.
void event_initial_write(void)
{
    switch (event_start_mode) {
    case EVENT_START_MODE_FILE_SAVE: {
        const char *name = event_start_snapshot ? event_start_snapshot : "";
        size_t len = strlen(name) + 2;
        std::vector<uint8_t> data(len);
        data[0] = EVENT_START_MODE_FILE_SAVE;
        memcpy(data.data() + 1, name, len - 1);
        event_record(EVENT_INITIAL, data.data(), (unsigned int)len);
        break;
    }
    case EVENT_START_MODE_RESET: {
        uint8_t data = EVENT_START_MODE_RESET;
        event_record(EVENT_INITIAL, &data, 1);
        break;
    }
    default:
        break;
    }
    event_write_version();
}

// Image attach events.

void event_playback_attach_image(const uint8_t *data, unsigned int size)
{
    // Three bytes are the minimum: unit, read-only flag and the terminating zero of the path.
    if (data == nullptr || size < 3) {
        log_error(event_log, "Damaged image attach event.");
        return;
    }
    unsigned int unit = data[0];
    unsigned int read_only = data[1];
    const char *orig = (const char *)data + 2;
    size_t path_len = strnlen(orig, size - 2);
    // No terminating zero was found within the data, so neither the path nor the start of the
    // contents can be determined.
    if (path_len == size - 2) {
        log_error(event_log, "Damaged image attach event.");
        return;
    }
    std::string path(orig, path_len);
    std::string filename;

    // Unit, flag and zero take 3 bytes besides the path; anything more is image contents. With the
    // 5-character path "a.d64", an event of 8 bytes has none, and one of 108 bytes carries 100
    // bytes starting at offset 8.
    if (size - path_len > 3) {
        char *tmp_name = nullptr;
        FILE *fd = sys_open_temp_file(&tmp_name, "wb");
        if (fd == nullptr) {
            if (tmp_name != nullptr) {
                lib_free(tmp_name);
            }
            ui_error("%s", translate_text(IDGS_CANNOT_CREATE_IMAGE_FILE));
            return;
        }
        size_t image_len = size - path_len - 3;
        bool ok = fwrite(data + 3 + path_len, 1, image_len, fd) == image_len;
        // Buffered data may reach the disk only at fclose, so its result counts as part of the
        // write.
        if (fclose(fd) != 0) {
            ok = false;
        }
        if (!ok) {
            ui_error(translate_text(IDGS_CANNOT_WRITE_IMAGE_FILE_S), tmp_name);
            remove(tmp_name);
            lib_free(tmp_name);
            return;
        }
        filename = tmp_name;
        lib_free(tmp_name);
        // Remembers the temporary file under the recorded path. Later attach events of the same
        // image carry the path alone and find the file through this entry.
        event_image_store_mapping(path.c_str(), filename.c_str());
    } else {
        if (event_image_fetch_mapping(path.c_str(), &filename) != 0) {
            ui_error(translate_text(IDGS_CANNOT_FIND_MAPPED_NAME_FOR_S), path.c_str());
            return;
        }
    }

    if (unit == 1) {
        play_image(1, filename.c_str());
    } else {
        // The read-only setting goes in before the image is attached. For unit 8 the resource name
        // is "AttachDevice8Readonly".
        resources_set_int_sprintf("AttachDevice%dReadonly", (int)read_only, (int)unit);
        play_image(unit, filename.c_str());
    }
}

void event_playback_detach(const event_list_t *ev)
{
    // An event without data is taken as a detach from unit 8.
    unsigned int unit = (ev->size > 0 && ev->data != nullptr) ? ev->data[0] : 8;
    if (unit == 1) {
        play_image(1, nullptr);
    } else {
        play_image(unit, nullptr);
    }
}

// True when the event carries at least n bytes of data.
bool has_data(const event_list_t *ev, unsigned int n)
{
    return ev->data != nullptr && ev->size >= n;
}

// The events that playback and the peer's list act on alike and that the event layer
// decodes itself (detach, attach); false for any other type.
bool event_apply_images(const event_list_t *ev)
{
    switch (ev->type) {
    case EVENT_DETACHDISK:
    case EVENT_DETACHTAPE:
        event_playback_detach(ev);
        return true;
    case EVENT_ATTACHIMAGE:
        event_playback_attach_image(ev->data, ev->size);
        return true;
    default:
        return false;
    }
}

void event_refused(uint32_t type)
{
    log_error(event_log, "Unknow event type %i.", (int)type);
}

// An event of a registered type through its owner's player (playback or netplay, by
// `netplay'); false when no player of that kind is registered. An event too short for its
// player is skipped.
bool event_apply_player(const event_list_t *ev, uint32_t offset, bool netplay)
{
    // The type may come straight from a snapshot file and have any 32-bit value, so it is checked
    // before it indexes players.
    if (ev->type > EVENT_TYPE_MAX) {
        return false;
    }
    const event_player_t &player = players[ev->type];
    event_player_func_t play = netplay ? player.netplay : player.playback;
    if (play == nullptr) {
        return false;
    }
    // A minimum size of 0 lets the player be called with null data. A skipped short event still
    // returns true, since its type is known and must not be reported as unknown.
    if (player.min_size == 0 || has_data(ev, player.min_size)) {
        play(offset, ev->data);
    }
    return true;
}

// Alarm.

void event_alarm_handler(uint32_t offset, void *data)
{
    (void)data;
    // Disarmed first; each branch below that needs another call sets the alarm again.
    alarm_unset(event_alarm);

    if (record_active) {
        ui_display_event_time(current_timestamp++, 0);
        // Without the machine's timing there is no second to count.
        const uint32_t cps = cycles_per_second();
        // Counts from the planned tick, not from the current clock, so a late call does not shift
        // the following ones. With 1000000 cycles per second the ticks stay at 0, 1000000, 2000000
        // and so on.
        if (cps != 0) {
            next_timestamp_clk += cps;
            alarm_set(event_alarm, next_timestamp_clk);
        }
        return;
    }
    if (!playback_active || event_list == nullptr || event_list->current == nullptr) {
        return;
    }

    event_list_t *ev = event_list->current;
    switch (ev->type) {
    case EVENT_TIMESTAMP:
        ui_display_event_time(current_timestamp++, playback_time);
        break;
    case EVENT_OVERFLOW:
        break;
    case EVENT_LIST_END:
        event_playback_stop();
        break;
    default:
        // Attach and detach are handled here; other types go to their registered player. A type
        // that neither accepts is logged, and playback continues with the next event.
        if (!event_apply_images(ev) && !event_apply_player(ev, offset, false)) {
            event_refused(ev->type);
        }
        break;
    }

    // At the list end playback has stopped, so no alarm may follow. A CPU reset keeps its event
    // current until event_reset_ack moves on, because the clocks of the following events count
    // from that reset.
    if (ev->type != EVENT_LIST_END && ev->type != EVENT_RESETCPU) {
        next_current_list();
        next_alarm_set();
    }
}

void event_clk_overflow(uint32_t sub, void *data)
{
    (void)data;
    // The overflow becomes an event of its own, so the snapshot reader knows where the recorded
    // clocks jump back and can keep its time stamps in step.
    if (record_active) {
        event_record(EVENT_OVERFLOW, nullptr, 0);
    }
    if (next_timestamp_clk) {
        next_timestamp_clk -= sub;
    }
}

// Traps.

void event_record_start_trap(uint16_t addr, void *data)
{
    (void)addr;
    (void)data;

    switch (event_start_mode) {
    case EVENT_START_MODE_FILE_SAVE: {
        const char *path = event_snapshot_path(event_start_snapshot);
        // The start state is saved before the list is created, so a failed write leaves the
        // previous list in place and recording off.
        if (write_machine_snapshot(path, 0) < 0) {
            ui_error(translate_text(IDGS_COULD_NOT_CREATE_START_SNAPSHOT_FILE_S), path);
            ui_display_recording(0);
            return;
        }
        create_list();
        record_active = 1;
        event_initial_write();
        next_timestamp_clk = clk_now();
        current_timestamp = 0;
        break;
    }
    case EVENT_START_MODE_FILE_LOAD: {
        const char *path = event_snapshot_path(event_end_snapshot);
        // Reading in event mode 1 is what fills event_list, through event_snapshot_read_module.
        // The null test covers a snapshot without an event module when no list existed before.
        if (read_machine_snapshot(path, 1) < 0 || event_list == nullptr) {
            ui_error(translate_text(IDGS_ERROR_READING_END_SNAPSHOT_FILE_S), path);
            ui_display_recording(0);
            return;
        }
        event_record_set_list_end();
        record_active = 1;
        next_timestamp_clk = clk_now();
        // The elapsed-time display continues from the length of the loaded recording.
        current_timestamp = playback_time;
        break;
    }
    case EVENT_START_MODE_RESET:
        trigger_hard_reset();
        create_list();
        record_active = 1;
        event_initial_write();
        // Ticks count from the reset here, so the first one is due at clock 0. event_reset_ack
        // sets the alarm again with the same value.
        next_timestamp_clk = 0;
        current_timestamp = 0;
        break;
    case EVENT_START_MODE_PLAYBACK:
        if (event_list == nullptr || event_list->current == nullptr) {
            ui_display_recording(0);
            return;
        }
        // event_record_start has already stopped playback, with current on the first event not yet
        // played. That event and all later ones are discarded, and new input is recorded from this
        // point. current_timestamp is left alone so that the time display runs on.
        cut_list(event_list->current);
        create_image_list();
        // Marks the continued list with the version text and, if it began without an initial
        // event, adds one.
        event_write_version();
        record_active = 1;
        next_timestamp_clk = clk_now();
        break;
    default:
        log_error(event_log, "Unknown event start mode %i", event_start_mode);
        return;
    }

    // A milestone belongs to one recording; one left from an earlier recording would restore the
    // wrong tick time.
    milestone_timestamp_alarm = 0;
    milestone_timestamp = 0;
    alarm_set(event_alarm, next_timestamp_clk);
}

// Takes back the end event of a stop whose end snapshot could not be written: the node
// becomes the list's empty end node again, so that what is recorded next follows the
// events before it.
void event_record_unstop(void)
{
    if (event_list == nullptr || stop_end_node == nullptr) {
        return;
    }
    // The saved node is looked up in the list by address before it is used, since the list may
    // have been replaced after the stop was requested. That its next node is current shows that
    // nothing was appended behind the end event.
    for (event_list_t *node = event_list->head; node != nullptr; node = node->next) {
        if (node == stop_end_node && node->type == EVENT_LIST_END && node->next == event_list->current) {
            cut_list(node);
            event_list->current = node;
            return;
        }
    }
}

void event_record_stop_trap(uint16_t addr, void *data)
{
    (void)addr;
    (void)data;
    // Nothing was recorded since the stop was asked for; the list ends with its end event.
    const char *path = event_snapshot_path(event_end_snapshot);
    if (write_machine_snapshot(path, 1) < 0) {
        // The recording goes on, so that the user can make room and stop again.
        log_error(event_log, "The end snapshot %s could not be written: recording goes on.", path);
        // Undoes event_record_stop step by step: the end event becomes the empty current node
        // again, then the active flag, the display and the tick alarm are restored. The list has
        // to be repaired before recording is switched on, or the next event would land behind the
        // end event.
        event_record_unstop();
        stop_end_node = nullptr;
        record_active = 1;
        ui_display_recording(1);
        alarm_set(event_alarm, next_timestamp_clk);
        std::string text = std::string(translate_text(IDGS_COULD_NOT_CREATE_END_SNAPSHOT_FILE_S)) +
                           "\nRecording goes on: make the folder writable or free some space, then stop again.";
        ui_error(text.c_str(), path);
        return;
    }
    stop_end_node = nullptr;
}

void event_record_set_milestone_trap(uint16_t addr, void *data)
{
    (void)addr;
    (void)data;
    const char *path = event_snapshot_path(event_end_snapshot);
    if (write_machine_snapshot(path, 1) < 0) {
        ui_error(translate_text(IDGS_COULD_NOT_CREATE_END_SNAPSHOT_FILE_S), path);
        return;
    }
    // The end snapshot doubles as the milestone. Tick clock and elapsed time are noted only after
    // a successful write, so a failed attempt leaves the values of the previous milestone.
    milestone_timestamp_alarm = next_timestamp_clk;
    milestone_timestamp = current_timestamp;
}

void event_record_reset_milestone_trap(uint16_t addr, void *data)
{
    (void)addr;
    (void)data;
    // Recording is off while the snapshot is read, so inputs reported during the restore are not
    // added to the list. If the read fails it stays off.
    record_active = 0;
    const char *path = event_snapshot_path(event_end_snapshot);
    if (read_machine_snapshot(path, 1) < 0 || event_list == nullptr) {
        ui_error(translate_text(IDGS_ERROR_READING_END_SNAPSHOT_FILE_S), path);
        alarm_unset(event_alarm);
        ui_display_recording(0);
        return;
    }
    event_record_set_list_end();
    record_active = 1;
    // Restores the tick clock and the displayed time that were valid at the milestone; the current
    // values belong to the part just thrown away.
    if (milestone_timestamp_alarm > 0) {
        alarm_set(event_alarm, milestone_timestamp_alarm);
        next_timestamp_clk = milestone_timestamp_alarm;
        current_timestamp = milestone_timestamp;
    }
}

void event_playback_fail(void)
{
    // At every place that calls this, playback_active has not been set yet, so resetting the
    // display is enough.
    ui_display_playback(0, nullptr);
}

void event_playback_start_trap(uint16_t addr, void *data)
{
    (void)addr;
    (void)data;
    uint8_t minor, major;

    event_version[0] = 0;

    std::string end_path = event_snapshot_path(event_end_snapshot);
    snapshot_t *s = snapshot_open(end_path.c_str(), &major, &minor, EVENT_MACHINE_NAME);
    if (s == nullptr) {
        ui_error(translate_text(IDGS_COULD_NOT_OPEN_END_SNAPSHOT_FILE_S), end_path.c_str());
        event_playback_fail();
        return;
    }

    // Creates a list of one empty node first. event_snapshot_read_module also returns 0 when the
    // snapshot has no event module and then leaves this list alone, so a head without a successor
    // reveals the missing module. A module that was read has at least an end event followed by an
    // empty node.
    create_list();
    if (event_snapshot_read_module(s, 1) < 0 || event_list->head->next == nullptr) {
        snapshot_close(s);
        ui_error("%s", translate_text(IDGS_COULD_NOT_FIND_EVENT_SECTION_IN_END_SNAPSHOT_FILE));
        event_playback_fail();
        return;
    }
    snapshot_close(s);

    event_list->current = event_list->head;
    event_list_t *head = event_list->head;

    if (head->type == EVENT_INITIAL && has_data(head, 1)) {
        uint8_t mode = head->data[0];
        if (mode == EVENT_START_MODE_FILE_SAVE) {
            size_t avail = head->size - 1;
            size_t name_len = strnlen((const char *)head->data + 1, avail);
            std::string name((const char *)head->data + 1, name_len);
            std::string first = event_snapshot_path(name.c_str());
            // The name stored in the recording is tried first, then the one from the settings,
            // which helps when the start snapshot has been renamed since. Both are read in event
            // mode 0 so that the list just loaded is kept.
            if (read_machine_snapshot(first.c_str(), 0) < 0) {
                std::string second = event_snapshot_path(event_start_snapshot);
                if (read_machine_snapshot(second.c_str(), 0) < 0) {
                    ui_error(translate_text(IDGS_ERROR_READING_START_SNAPSHOT_FILE_TRIED_S_AND_S),
                             first.c_str(), second.c_str());
                    event_playback_fail();
                    return;
                }
            }
            // The version follows the mode byte, the name and its zero. For "start.ksf" it begins
            // at offset 11, and an event of 20 bytes leaves 9 for it. Recordings without a version
            // end before that, and event_version stays empty.
            if (name_len + 2 < head->size) {
                const char *v = (const char *)head->data + 1 + name_len + 1;
                size_t vlen = strnlen(v, head->size - (name_len + 2));
                // Leaves room for the terminating zero in the 16-byte event_version.
                if (vlen > 15) {
                    vlen = 15;
                }
                memcpy(event_version, v, vlen);
                event_version[vlen] = 0;
            }
            next_current_list();
            next_alarm_set();
        } else if (mode == EVENT_START_MODE_RESET) {
            trigger_hard_reset();
            if (head->size > 1) {
                const char *v = (const char *)head->data + 1;
                size_t vlen = strnlen(v, head->size - 1);
                if (vlen > 15) {
                    vlen = 15;
                }
                memcpy(event_version, v, vlen);
                event_version[vlen] = 0;
            }
            next_current_list();
            // No alarm is set yet: the event clocks count from the reset, which has only been
            // requested. event_reset_ack sets the alarm when the reset is done.
            playback_reset_ack = 1;
        } else {
            ui_error("%s", translate_text(IDGS_ERROR_READING_START_SNAPSHOT_FILE));
            event_playback_fail();
            return;
        }
    } else {
        // Without an initial event the start snapshot comes from the settings, and the head is
        // already the first event to play, so current does not move forward.
        std::string start_path = event_snapshot_path(event_start_snapshot);
        if (read_machine_snapshot(start_path.c_str(), 0) < 0) {
            ui_error("%s", translate_text(IDGS_ERROR_READING_START_SNAPSHOT_FILE));
            event_playback_fail();
            return;
        }
        next_alarm_set();
    }

    // Set last, after every step that can fail, so a failed start leaves playback inactive.
    playback_active = 1;
    current_timestamp = 0;
    ui_display_playback(1, event_version[0] ? event_version : nullptr);
}

// Settings.

int set_event_snapshot_dir(const char *val, void *param)
{
    (void)param;
    std::string dir = val ? val : "";
    // event_snapshot_path joins directory and file name without a separator, so the slash has to
    // be part of the setting: "rec" is stored as "rec/".
    if (dir.empty() || dir.back() != '/') {
        dir += '/';
    }
    if (event_snapshot_dir != nullptr) {
        lib_free(event_snapshot_dir);
    }
    event_snapshot_dir = lib_strdup(dir.c_str());
    return 0;
}

int set_event_start_snapshot(const char *val, void *param)
{
    (void)param;
    util_string_set(&event_start_snapshot, val);
    return 0;
}

int set_event_end_snapshot(const char *val, void *param)
{
    (void)param;
    util_string_set(&event_end_snapshot, val);
    return 0;
}

int set_event_start_mode(int mode, void *param)
{
    (void)param;
    // An unknown mode is refused and the former one kept.
    if (mode < EVENT_START_MODE_FILE_SAVE || mode > EVENT_START_MODE_PLAYBACK) {
        return -1;
    }
    event_start_mode = mode;
    return 0;
}

const resource_string_t resources_string[] = {
    { "EventSnapshotDir", "./", RESOURCE_EVENT_NONE, nullptr, &event_snapshot_dir,
      set_event_snapshot_dir, nullptr },
    { "EventStartSnapshot", "start.ksf", RESOURCE_EVENT_NONE, nullptr, &event_start_snapshot,
      set_event_start_snapshot, nullptr },
    { "EventEndSnapshot", "end.ksf", RESOURCE_EVENT_NONE, nullptr, &event_end_snapshot,
      set_event_end_snapshot, nullptr },
    RESOURCE_STRING_LIST_END
};

const resource_int_t resources_int[] = {
    { "EventStartMode", EVENT_START_MODE_FILE_SAVE, RESOURCE_EVENT_NONE, 0, &event_start_mode,
      set_event_start_mode, nullptr },
    RESOURCE_INT_LIST_END
};

int cmdline_playback(const char *param, void *extra_param)
{
    (void)param;
    (void)extra_param;
    return event_playback_start();
}

const cmdline_option_t cmdline_options[] = {
    { "-playback", CALL_FUNCTION, 0, cmdline_playback, nullptr, nullptr, nullptr, 0,
      IDCLS_PLAYBACK_RECORDED_EVENTS },
    CMDLINE_LIST_END
};

} // namespace

// Control.

int event_record_start(void)
{
    // In this mode recording takes over a running playback. Stopping it here leaves the list and
    // its current event in place for event_record_start_trap, which cuts the list at that point.
    if (event_start_mode == EVENT_START_MODE_PLAYBACK) {
        if (!playback_active) {
            return -1;
        }
        event_playback_stop();
    }
    // Recording and playing never run at the same time.
    if (record_active || playback_active) {
        return -1;
    }
    // The work is done later in the trap. A return of 0 thus means that the start was requested;
    // if the trap then fails to read or write its snapshot, it switches the recording display off
    // again.
    trigger_trap(event_record_start_trap);
    ui_display_recording(1);
    return 0;
}

int event_record_stop(void)
{
    if (!record_active) {
        return -1;
    }
    // Must be taken before the end event is recorded: current is the empty node that event_record
    // fills next, and afterwards it has moved one node further.
    stop_end_node = event_list != nullptr ? event_list->current : nullptr;
    event_record(EVENT_LIST_END, nullptr, 0);
    // Nothing may follow the end event: an event recorded after it would be kept in the
    // end snapshot but never played.
    record_active = 0;
    trigger_trap(event_record_stop_trap);
    ui_display_recording(0);
    alarm_unset(event_alarm);
    return 0;
}

int event_playback_start(void)
{
    // As with recording, 0 means that the start was requested. Errors in the snapshots show up
    // later, in the trap.
    if (record_active || playback_active) {
        return -1;
    }
    trigger_trap(event_playback_start_trap);
    return 0;
}

int event_playback_stop(void)
{
    if (!playback_active) {
        return -1;
    }
    // The list and its current event are kept, which lets event_record_start continue from the
    // place where playback stopped.
    playback_active = 0;
    alarm_unset(event_alarm);
    ui_display_playback(0, nullptr);
    return 0;
}

int event_record_set_milestone(void)
{
    if (!record_active) {
        return -1;
    }
    trigger_trap(event_record_set_milestone_trap);
    return 0;
}

// Goes back to the last milestone and drops what was recorded after it. This needs a running
// recording; the state itself comes from the end snapshot.
int event_record_reset_milestone(void)
{
    if (playback_active || !record_active) {
        return -1;
    }
    trigger_trap(event_record_reset_milestone_trap);
    return 0;
}

int event_record_active(void)
{
    return record_active;
}

int event_playback_active(void)
{
    return playback_active;
}

// Recording.

void event_record(unsigned int type, const void *data, unsigned int size)
{
    // Callers may report input at any time; outside a recording it is dropped here.
    if (!record_active || event_list == nullptr) {
        return;
    }
    event_list_append(event_list, type, data, size);
}

// The first attach of a path stores the whole image in the event, and later attaches of that path
// store just the name. For unit 8 and "a.d64" the header takes 2 + 5 + 1 = 8 bytes, and the
// contents follow directly.
void event_record_attach_image(unsigned int unit, const char *filename, unsigned int read_only)
{
    if (!record_active || filename == nullptr) {
        return;
    }

    size_t path_len = strlen(filename);
    std::vector<uint8_t> data;
    data.push_back((uint8_t)unit);
    data.push_back((uint8_t)read_only);
    data.insert(data.end(), filename, filename + path_len);
    data.push_back(0);

    if (event_image_register(filename) == 1) {
        FILE *fd = fopen(filename, "rb");
        if (fd == nullptr) {
            log_error(event_log, "Cannot open image file %s", filename);
            // The attach is still recorded with its path alone. With the path taken off the list,
            // the next attach tries to store the contents again.
            event_image_unregister(filename);
        } else {
            bool ok = fseek(fd, 0, SEEK_END) == 0;
            long len = ok ? ftell(fd) : -1;
            ok = ok && len >= 0 && fseek(fd, 0, SEEK_SET) == 0;
            if (ok && len > 0) {
                size_t old = data.size();
                data.resize(old + (size_t)len);
                if (fread(data.data() + old, 1, (size_t)len, fd) != (size_t)len) {
                    // A partial image is cut off, so that playback sees an event without contents
                    // and not a truncated image.
                    data.resize(old);
                    ok = false;
                }
            }
            fclose(fd);
            if (!ok) {
                log_error(event_log, "Cannot load image file %s", filename);
                event_image_unregister(filename);
            }
        }
    }
    event_record(EVENT_ATTACHIMAGE, data.data(), (unsigned int)data.size());
}

// Lists.

void event_list_init(event_list_state_t *list)
{
    // A list has an empty node at its end. While a list is being filled, current is that node, and
    // event_list_append turns it into the event and adds a new empty one.
    list->head = new_node();
    list->current = list->head;
}

void event_list_free_nodes(event_list_t *node)
{
    while (node != nullptr) {
        // The link is fetched before the node is freed.
        event_list_t *next = node->next;
        if (node->data != nullptr) {
            lib_free(node->data);
        }
        lib_free(node);
        node = next;
    }
}

void event_list_clear(event_list_state_t *list)
{
    // Frees the nodes but not the list structure itself, because the snapshot reader also uses
    // this on a list on its stack. The list has no nodes afterwards and needs event_list_init
    // before events can be appended.
    if (list == nullptr) {
        return;
    }
    event_list_free_nodes(list->head);
    list->head = nullptr;
    list->current = nullptr;
}

void event_list_append(event_list_state_t *list, unsigned int type, const void *data,
                       unsigned int size)
{
    if (list == nullptr || list->current == nullptr) {
        return;
    }
    // These types are dropped without a message. Time stamps in particular are not stored, since
    // event_snapshot_read_module computes them from the clocks.
    if (type > EVENT_TYPE_MAX || type == EVENT_TIMESTAMP || type == EVENT_JOYSTICK_DELAY) {
        return;
    }

    uint8_t *event_data = nullptr;
    switch (type) {
    case EVENT_LIST_END:
    case EVENT_OVERFLOW:
    case EVENT_KEYBOARD_CLEAR:
        // These types carry no data, whatever the caller passes.
        size = 0;
        break;
    case EVENT_RESETCPU:
        // Leaves the number of cycles still missing to the next tick, which suits a clock that
        // counts from the reset. With the tick due at 5000000 and the clock at 4300000 the result
        // is 700000, and event_reset_ack sets the alarm to it.
        next_timestamp_clk -= clk_now();
        /* fall through */
    default:
        if (size > 0 && data != nullptr) {
            event_data = (uint8_t *)lib_malloc(size);
            memcpy(event_data, data, size);
        } else {
            size = 0;
        }
        break;
    }

    // Fills the empty current node and stamps it with the present clock. The data was copied
    // above, so the caller keeps its own buffer.
    event_list_t *node = list->current;
    node->type = type;
    node->clock = clk_now();
    node->size = size;
    node->data = event_data;
    node->next = new_node();
    list->current = node->next;
}

void event_list_create(void)
{
    create_list();
}

void event_playback_list(event_list_t *list)
{
    // Applies the events at once and in order, without regard to their clocks, so players get an
    // offset of 0. The netplay players are used in place of the playback ones.
    for (event_list_t *ev = list; ev != nullptr && ev->type != EVENT_LIST_END; ev = ev->next) {
        switch (ev->type) {
        case EVENT_SYNC_TEST:
            break;
        case EVENT_RESOURCE:
            if (ev->data != nullptr && ev->size > 0) {
                resources_apply_event_data((const char *)ev->data, ev->size);
            }
            break;
        default:
            if (!event_apply_images(ev) && !event_apply_player(ev, 0, true)) {
                event_refused(ev->type);
            }
            break;
        }
    }
}

// Snapshot module "EVENT".

#define EVENT_SNAP_MAJOR 0
#define EVENT_SNAP_MINOR 0

int event_snapshot_write_module(struct snapshot_s *s, int event_mode)
{
    // Success without a module, as in snapshots saved outside recording and in the start snapshot.
    if (event_mode == 0) {
        return 0;
    }
    snapshot_module_t *m = snapshot_module_create(s, "EVENT", EVENT_SNAP_MAJOR, EVENT_SNAP_MINOR);
    if (m == nullptr) {
        return -1;
    }

    int result = 0;
    if (event_list == nullptr) {
        // No list yet: an empty recording.
        if (snapshot_module_write_dword(m, EVENT_LIST_END) < 0
            || snapshot_module_write_dword(m, clk_now()) < 0
            || snapshot_module_write_dword(m, 0) < 0) {
            result = -1;
        }
    } else {
        for (event_list_t *ev = event_list->head; ev != nullptr; ev = ev->next) {
            // Time stamps exist in memory for the display during playback; the reader works them
            // out anew from the event clocks.
            if (ev->type == EVENT_TIMESTAMP) {
                continue;
            }
            // Each record is three dwords (type, clock and data size) followed by the data bytes.
            // The empty node behind the end event is written too, but the reader stops at the
            // first end event.
            if (snapshot_module_write_dword(m, ev->type) < 0
                || snapshot_module_write_dword(m, ev->clock) < 0
                || snapshot_module_write_dword(m, ev->size) < 0
                || snapshot_module_write_byte_array(m, ev->data, ev->size) < 0) {
                result = -1;
                break;
            }
        }
    }
    // Closed after a failed write as well, and a failed close also makes the result -1.
    if (snapshot_module_close(m) < 0) {
        result = -1;
    }
    return result;
}

int event_snapshot_read_module(struct snapshot_s *s, int event_mode)
{
    if (event_mode == 0) {
        return 0;
    }
    uint8_t major, minor;
    snapshot_module_t *m = snapshot_module_open(s, "EVENT", &major, &minor);
    if (m == nullptr) {
        // A snapshot without events is no error, and the present list stays as it is.
        return 0;
    }
    if (major != EVENT_SNAP_MAJOR) {
        log_error(event_log, "Snapshot module EVENT has version %d.%d, expected %d.%d.", major,
                  minor, EVENT_SNAP_MAJOR, EVENT_SNAP_MINOR);
        snapshot_module_close(m);
        return -1;
    }

    // The new list is built aside and takes the place of the main list only when the
    // whole module was read.
    event_list_state_t list;
    event_list_init(&list);
    uint32_t cps = cycles_per_second();
    // The clock value up to which time stamps are laid before an overflow event; amount is what
    // the clock then loses. Without a guard the full 32-bit range applies.
    uint32_t limit = cpu_clk_guard != nullptr ? cpu_clk_guard->clk_max_value : 0xffffffffu;
    uint32_t amount = guard_overflow_amount();
    uint32_t timestamp_clk = 0;
    unsigned int num_timestamps = 0;
    bool first = true;
    bool ok = false;

    auto add_node = [&list](uint32_t type, uint32_t clk, uint32_t size, uint8_t *data) {
        event_list_t *node = list.current;
        node->type = type;
        node->clock = clk;
        node->size = size;
        node->data = data;
        node->next = new_node();
        list.current = node->next;
    };
    auto add_timestamps_until = [&](uint32_t clk, bool below) {
        // Without a cycle count timestamp_clk could not advance, and the loop would run on to the
        // stamp limit.
        if (cps == 0) {
            return true;
        }
        // Adds a stamp for each full second that begins before clk. With 1000000 cycles per
        // second, timestamp_clk at 0 and an event at 2500000, stamps go in at 0, 1000000 and
        // 2000000, and timestamp_clk is left at 3000000 for the next event.
        while (below ? timestamp_clk < clk : clk > timestamp_clk) {
            // Bounds the memory used when a damaged file holds clocks far apart; the whole read
            // then fails.
            if (num_timestamps >= EVENT_MAX_TIMESTAMPS) {
                return false;
            }
            add_node(EVENT_TIMESTAMP, timestamp_clk, 0, nullptr);
            num_timestamps++;
            uint32_t next = timestamp_clk + cps;
            if (next < timestamp_clk) {
                break; // would wrap
            }
            timestamp_clk = next;
        }
        return true;
    };

    for (;;) {
        uint32_t type, clk, size;
        if (snapshot_module_read_dword(m, &type) < 0 || snapshot_module_read_dword(m, &clk) < 0
            || snapshot_module_read_dword(m, &size) < 0) {
            break;
        }
        long pos = ftell(m->file);
        // The data must end inside the module. Checking this before the allocation keeps a damaged
        // size field from requesting a huge block.
        if (pos < 0 || (unsigned long)pos + size > (unsigned long)m->offset + m->size) {
            break;
        }
        uint8_t *data = nullptr;
        if (size > 0) {
            data = (uint8_t *)lib_malloc(size);
            if (snapshot_module_read_byte_array(m, data, size) < 0) {
                lib_free(data);
                break;
            }
        }
        if (type == EVENT_TIMESTAMP) {
            if (data != nullptr) {
                lib_free(data);
            }
            continue;
        }
        bool stamps_ok = true;
        if (first) {
            // Time stamps count from the first record (from the reset for a recording
            // that starts with one).
            first = false;
            timestamp_clk = clk;
            if (type == EVENT_INITIAL && data != nullptr && data[0] == EVENT_START_MODE_RESET) {
                timestamp_clk = 0;
            }
        } else {
            // Stamps are filled in up to the limit, then the stamp clock drops by the same amount
            // as the CPU clock. With a limit of 10000000, an amount of 4000000 and 1000000 cycles
            // per second, a stamp clock of 9500000 places one stamp, moves to 10500000 and ends at
            // 6500000.
            if (type == EVENT_OVERFLOW) {
                stamps_ok = add_timestamps_until(limit, true);
                timestamp_clk -= amount;
            }
            stamps_ok = stamps_ok && add_timestamps_until(clk, false);
        }
        if (!stamps_ok) {
            // No node owns the data yet, so it is freed here; event_list_clear takes care of the
            // rest.
            if (data != nullptr) {
                lib_free(data);
            }
            break;
        }
        add_node(type, clk, size, data);
        // The following clocks count from the reset, as in event_list_append. A stamp clock of
        // 3000000 at a reset at 2500000 becomes 500000.
        if (type == EVENT_RESETCPU) {
            timestamp_clk -= clk;
        }
        if (type == EVENT_LIST_END) {
            // The sole way to success: a module that breaks off before its end event is refused as
            // a whole.
            ok = true;
            break;
        }
    }
    snapshot_module_close(m);

    if (!ok) {
        event_list_clear(&list);
        return -1;
    }

    if (event_list == nullptr) {
        event_list = (event_list_state_t *)lib_malloc(sizeof(event_list_state_t));
    } else {
        event_list_clear(event_list);
    }
    // The nodes change owner, so the local list must not be cleared after this. Pointers into the
    // former list are invalid, and current is back at the first event.
    event_list->head = list.head;
    event_list->current = list.head;
    if (!event_image_list_exists) {
        create_image_list();
    }
    // The first stamp stands for time 0, so three stamps mean a recording of 2 seconds.
    playback_time = num_timestamps > 0 ? num_timestamps - 1 : 0;
    return 0;
}

// Life cycle.

int event_resources_init(void)
{
    if (resources_register_string(resources_string) < 0) {
        return -1;
    }
    return resources_register_int(resources_int);
}

int event_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

void event_init(uint32_t *clk, alarm_context_t *alarm_context, clk_guard_t *clk_guard)
{
    // Playback and recording both use the clock and the alarm set up here, so this has to run
    // before either is started. A null clock falls back to the constant zero, and without a guard
    // no overflow is reported.
    cpu_clk = clk != nullptr ? clk : &no_clock;
    cpu_clk_guard = clk_guard;
    event_log = log_open("Event");
    event_alarm = alarm_new(alarm_context, "Event", event_alarm_handler, nullptr);
    if (clk_guard != nullptr) {
        clk_guard_add_callback(clk_guard, event_clk_overflow, nullptr);
    }
}

void event_set_machine_hooks(const event_machine_hooks_t *hooks)
{
    machine = hooks != nullptr ? hooks : &no_machine;
}

const event_machine_hooks_t *event_machine_hooks(void)
{
    return machine;
}

int event_register_player(unsigned int type, const event_player_t *player)
{
    switch (type) {
    case EVENT_KEYBOARD_MATRIX:
    case EVENT_KEYBOARD_RESTORE:
    case EVENT_JOYSTICK_VALUE:
    case EVENT_DATASETTE:
    case EVENT_RESETCPU:
    case EVENT_KEYBOARD_DELAY:
    case EVENT_JOYSTICK_DELAY:
    case EVENT_KEYBOARD_CLEAR:
        // The player is copied, so the caller's structure need not persist. Null removes a
        // registered player, after which events of that type are logged as unknown.
        players[type] = player != nullptr ? *player : event_player_t{};
        return 0;
    default:
        return -1;  // a type the event layer plays itself, or none
    }
}

void event_register_image_player(int kind, event_image_player_t player)
{
    if (kind == EVENT_IMAGE_TAPE) {
        tape_player = player;
    } else if (kind == EVENT_IMAGE_DISK) {
        disk_player = player;
    }
}

void event_shutdown(void)
{
    if (event_snapshot_dir != nullptr) {
        lib_free(event_snapshot_dir);
        // Cleared so that a later path lookup or a second shutdown does not touch freed memory.
        event_snapshot_dir = nullptr;
    }
    if (event_start_snapshot != nullptr) {
        lib_free(event_start_snapshot);
        event_start_snapshot = nullptr;
    }
    if (event_end_snapshot != nullptr) {
        lib_free(event_end_snapshot);
        event_end_snapshot = nullptr;
    }
    event_snapshot_path_str.clear();
    destroy_list();
}

void event_reset_ack(void)
{
    if (event_list == nullptr) {
        return;
    }
    // Playback that starts with a reset has been waiting for this moment; the clock now suits the
    // first event's time.
    if (playback_reset_ack) {
        playback_reset_ack = 0;
        next_alarm_set();
    }
    // The reset event being played has taken effect. The alarm handler left it current, so the
    // step to the next event happens here.
    if (playback_active && event_list->current != nullptr
        && event_list->current->type == EVENT_RESETCPU) {
        next_current_list();
        next_alarm_set();
    }
    // The tick time was already adjusted when the reset was recorded, so it can be used unchanged.
    if (record_active) {
        alarm_set(event_alarm, next_timestamp_clk);
    }
}
