// The settings registry: every module declares its tunable values ("resources") in static
// tables; the registry keeps their names, factory values, netplay relevance, value pointers
// and setters, and reads and writes them by name (case-insensitive). The configuration file
// reader and writer live in resources_file.h.
#pragma once

#include <cstdint>
#include <cstdio>

struct event_list_state_s;

// Role of a setting in netplay.
enum resource_event_relevance_s {
    RESOURCE_EVENT_NONE = 0,   // local: applied at once, also during netplay
    RESOURCE_EVENT_SHARED = 1, // same on both sides: sent to the peer as an event while connected
    RESOURCE_EVENT_STRICT = 2  // may not change while netplay is active; forced to its strict value
};
typedef enum resource_event_relevance_s resource_event_relevance_t;

enum resource_type_s {
    RESOURCE_TYPE_INT = 0,
    RESOURCE_TYPE_STRING = 1
};
typedef enum resource_type_s resource_type_t;

// An int or a const char * by the setting's type, carried in one pointer-sized value.
typedef void *resource_value_t;

typedef int (*resource_set_func_int_t)(int value, void *param);
typedef int (*resource_set_func_string_t)(const char *value, void *param);
typedef void (*resource_callback_func_t)(const char *name, void *param);

// Declaration record of an integer setting; a record with a NULL name ends the table.
struct resource_int_s {
    const char *name;
    int factory_value;
    resource_event_relevance_t event_relevance;
    int strict_value;
    int *value_ptr;
    resource_set_func_int_t set_func;
    void *param;
};
typedef struct resource_int_s resource_int_t;

// Declaration record of a string setting. The setter stores its own copy (util_string_set);
// factory_value is required, strict_value may be NULL.
struct resource_string_s {
    const char *name;
    const char *factory_value;
    resource_event_relevance_t event_relevance;
    const char *strict_value;
    char **value_ptr;
    resource_set_func_string_t set_func;
    void *param;
};
typedef struct resource_string_s resource_string_t;

// Ends a table: { NULL } works as well.
#define RESOURCE_INT_LIST_END { nullptr, 0, RESOURCE_EVENT_NONE, 0, nullptr, nullptr, nullptr }
#define RESOURCE_STRING_LIST_END { nullptr, nullptr, RESOURCE_EVENT_NONE, nullptr, nullptr, nullptr, nullptr }

// Lifecycle.
int resources_init(const char *machine);
void resources_shutdown(void);
const char *resources_machine_name(void);

// Registration: 0, or -1 at the first inconsistent record or at a name that is already
// registered (in any letter case); the records before it stay.
int resources_register_int(const resource_int_t *r);
int resources_register_string(const resource_string_t *r);

// Setting by name: 0 accepted (also when the setter answered with a positive value),
// -1 unknown, wrong type or refused by the setter, -2 strict setting while netplay is
// active. While netplay is connected a shared setting is sent as an event instead and the
// call returns 0.
int resources_set_int(const char *name, int value);
int resources_set_string(const char *name, const char *value);
int resources_set_value(const char *name, resource_value_t value);
int resources_set_int_sprintf(const char *fmt, int value, ...) __attribute__((format(printf, 1, 3)));
int resources_set_string_sprintf(const char *fmt, const char *value, ...) __attribute__((format(printf, 1, 3)));
int resources_set_value_string(const char *name, const char *value); // from text; same rules
int resources_toggle(const char *name, int *new_value_return);
int resources_reapply(const char *name);
// A setting change carried by an event of `size` bytes (the form of resources_event_data):
// 0 applied; -1 a payload that does not fit, an unknown or not shared setting, or refused.
int resources_apply_event_data(const char *data, unsigned int size);

// Reading by name: 0, or -1 (output untouched).
int resources_get_int(const char *name, int *value_return);
int resources_get_string(const char *name, const char **value_return); // module's own string
int resources_get_value(const char *name, resource_value_t *value_return);
int resources_get_int_sprintf(const char *fmt, int *value_return, ...) __attribute__((format(printf, 1, 3)));
int resources_get_string_sprintf(const char *fmt, const char **value_return, ...) __attribute__((format(printf, 1, 3)));
int resources_get_default_value(const char *name, resource_value_t *value_return);
int resources_query_type(const char *name); // RESOURCE_TYPE_INT, RESOURCE_TYPE_STRING or -1

// Whole-registry operations.
int resources_set_defaults(void);
int resources_apply_strict_values(void);
void resources_append_shared_events(struct event_list_state_s *list);
int resources_add_change_callback(const char *name, resource_callback_func_t cb, void *param);
void resources_run_callbacks(const char *name); // the setting's own list (NULL: the global list)

// Event payload of a setting change: name, NUL, then the value (string and NUL, or 4 bytes
// little-endian). New memory; the size goes through len_return.
uint8_t *resources_event_data(const char *name, resource_value_t value, unsigned int *len_return);

// Text forms.
int resources_count(void);
char *resources_format_item(int index, const char *delim);        // NULL for a bad index
char *resources_item_to_string(const char *name, const char *delim);
int resources_write_item(FILE *f, const char *name);
void resources_write_item_by_index(FILE *f, int index);

// Direct setter call from text, for the file readers (no netplay rule, no callbacks):
// 0 or more accepted, negative refused; -100 for an unknown name.
int resources_set_from_file_value(const char *name, const char *value);
