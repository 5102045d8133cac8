// Event recording and playback: every input that changes the machine is recorded as a list
// of events stamped with the main CPU clock and played back at the same clocks. The list
// travels in the "EVENT" module of the end snapshot; netplay uses the same lists.
#pragma once

#include <cstdint>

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

// Life cycle.
int event_resources_init(void);
int event_cmdline_options_init(void);
void event_init(void);
void event_shutdown(void);
void event_reset_ack(void);

// Test seams: when set, these replace the machine's snapshot calls and the disk units'
// attach player (a test has no running machine). They are NULL in the program.
extern int (*event_test_write_snapshot)(const char *name, int save_roms, int save_disks, int event_mode);
extern int (*event_test_read_snapshot)(const char *name, int event_mode);
extern void (*event_test_file_system_playback)(unsigned int unit, const char *filename);
