// Event recording and playback: every input that changes the machine is recorded as a list
// of events stamped with the main CPU clock and played back at the same clocks. The list
// travels in the "EVENT" module of the end snapshot; netplay uses the same lists.
#pragma once

#include <cstdint>

#include "framework/interrupt.h"

struct alarm_context_s;
struct clk_guard_s;
struct snapshot_s;

enum event_type {
    EVENT_LIST_END = 0,
    EVENT_KEYBOARD_MATRIX = 1,
    EVENT_KEYBOARD_RESTORE = 2,
    EVENT_JOYSTICK_VALUE = 3,
    EVENT_DATASETTE = 4,
    EVENT_INITIAL = 5,
    EVENT_DETACHDISK = 6,   // disk unit detached
    EVENT_DETACHTAPE = 7,   // tape detached
    EVENT_RESETCPU = 8,
    EVENT_TIMESTAMP = 9,
    EVENT_ATTACHIMAGE = 10,
    EVENT_OVERFLOW = 11,
    EVENT_KEYBOARD_DELAY = 12,
    EVENT_JOYSTICK_DELAY = 13,
    EVENT_SYNC_TEST = 14,
    EVENT_KEYBOARD_CLEAR = 15,
    EVENT_RESOURCE = 16
};

#define EVENT_TYPE_MAX 16

struct event_list_s {
    uint32_t type;   // event_type
    uint32_t clock;  // main CPU clock when recorded
    uint32_t size;   // bytes of data
    uint8_t *data;   // owned (lib_malloc), or nullptr
    struct event_list_s *next;
};
typedef struct event_list_s event_list_t;

struct event_list_state_s {
    event_list_t *head;
    event_list_t *current;
};
typedef struct event_list_state_s event_list_state_t;

// Start modes (setting EventStartMode).
#define EVENT_START_MODE_FILE_SAVE 0
#define EVENT_START_MODE_FILE_LOAD 1
#define EVENT_START_MODE_RESET 2
#define EVENT_START_MODE_PLAYBACK 3

// Recording and playback control: 0, or -1 when refused.
int event_record_start(void);
int event_record_stop(void);
int event_playback_start(void);
int event_playback_stop(void);
int event_record_set_milestone(void);
int event_record_reset_milestone(void);
int event_record_active(void);
int event_playback_active(void);

// Recording.
void event_record(unsigned int type, const void *data, unsigned int size);
void event_record_attach_image(unsigned int unit, const char *filename, unsigned int read_only);

// Lists.
void event_list_init(event_list_state_t *list);
void event_list_clear(event_list_state_t *list);
void event_list_append(event_list_state_t *list, unsigned int type, const void *data,
                       unsigned int size);
void event_list_free_nodes(event_list_t *node);
void event_playback_list(event_list_t *list);
void event_list_create(void);

// Snapshot module "EVENT".
int event_snapshot_write_module(struct snapshot_s *s, int event_mode);
int event_snapshot_read_module(struct snapshot_s *s, int event_mode);

// Life cycle. event_init takes the main CPU the events follow, as a chip core's owner hands
// over its CPU's: the clock that stamps them, the alarm context of the "Event" alarm and the
// clock guard.
int event_resources_init(void);
int event_cmdline_options_init(void);
void event_init(uint32_t *clk, struct alarm_context_s *alarm_context, struct clk_guard_s *clk_guard);
void event_shutdown(void);
void event_reset_ack(void);

// What recording, playback and netplay need of the machine: whole-machine snapshots (0, or
// -1 on failure), a reset request (mode 1: hard), its cycles per second, and a call at the
// main CPU's next instruction boundary. Filled once by the machine at set-up; an empty slot
// fails (snapshots), gives 0 or does nothing.
struct event_machine_hooks_t {
    int (*write_snapshot)(const char *name, int save_roms, int save_disks, int event_mode);
    int (*read_snapshot)(const char *name, int event_mode);
    void (*trigger_reset)(unsigned int mode);
    long (*get_cycles_per_second)(void);
    void (*trigger_trap)(interrupt_trap_func_t func, void *data);
};
void event_set_machine_hooks(const event_machine_hooks_t *hooks); // kept, not copied; NULL: none
const event_machine_hooks_t *event_machine_hooks(void);           // never NULL; netplay's too

// The players of the event types that belong to other modules (keyboard matrix, RESTORE,
// joystick, datasette, reset, the netplay delays, keyboard clear), registered by those
// modules: playback plays an event of a recording at its clock (offset: cycles the alarm
// ran late), netplay one of a frame's lists of both netplay hosts. An event shorter than
// min_size bytes is skipped; one without a player of the kind is refused as unknown.
typedef void (*event_player_func_t)(uint32_t offset, void *data);
struct event_player_t {
    unsigned int min_size;
    event_player_func_t playback;
    event_player_func_t netplay;
};
// 0, or -1 for a type the event layer plays itself. The record is copied; NULL removes it.
int event_register_player(unsigned int type, const event_player_t *player);

// Attach and detach events are decoded here and handed to the unit's player: the tape's for
// unit 1, the disk units' for 8-11. A NULL or empty name detaches.
enum { EVENT_IMAGE_TAPE = 0, EVENT_IMAGE_DISK = 1 };
typedef void (*event_image_player_t)(unsigned int unit, const char *filename);
void event_register_image_player(int kind, event_image_player_t player);
