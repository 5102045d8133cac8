// Change lists: stores to raster or chip fields that take effect at a given position of the
// current line (or at the start of the next one).
#pragma once

#include <cstdint>

enum { RASTER_CHANGES_MAX = 512 };

enum raster_changes_type_t {
    RASTER_CHANGES_TYPE_INT = 0,
    RASTER_CHANGES_TYPE_PTR = 1
};

struct raster_changes_action_t {
    int where;  // pixel position, or character column on the foreground list
    int type;   // raster_changes_type_t
    union {
        int *intp;
        uint8_t **ptrp;
    } target;
    union {
        int intv;
        uint8_t *ptrv;
    } value;
};

struct raster_change_list_t {
    int count;
    raster_changes_action_t actions[RASTER_CHANGES_MAX];
};

struct raster_changes_t {
    raster_change_list_t background;
    raster_change_list_t foreground;
    raster_change_list_t border;
    raster_change_list_t sprites;
    raster_change_list_t next_line;
    int have_on_this_line;
};

struct raster_t;

raster_changes_t *raster_changes_init(void);

// Recording a store at a position of the current line. A position of 0 or less (for the
// sprite list: left of the extra off-screen border) stores at once; one inside the line
// goes to the list; one past the line's end goes to the next-line list.
void raster_changes_background_add_int(raster_t *raster, int where, int *ptr, int value);
void raster_changes_background_add_ptr(raster_t *raster, int where, uint8_t **ptr,
                                       uint8_t *value);
void raster_changes_foreground_add_int(raster_t *raster, int where, int *ptr, int value);
void raster_changes_foreground_add_ptr(raster_t *raster, int where, uint8_t **ptr,
                                       uint8_t *value);
void raster_changes_border_add_int(raster_t *raster, int where, int *ptr, int value);
void raster_changes_sprites_add_int(raster_t *raster, int where, int *ptr, int value);
void raster_changes_next_line_add_int(raster_t *raster, int *ptr, int value);
void raster_changes_next_line_add_ptr(raster_t *raster, uint8_t **ptr, uint8_t *value);
void raster_changes_shutdown(raster_changes_t *changes);

static inline void raster_change_list_apply(raster_changes_action_t *action)
{
    if (action->type == RASTER_CHANGES_TYPE_INT) {
        *action->target.intp = action->value.intv;
    } else {
        *action->target.ptrp = action->value.ptrv;
    }
}

static inline void raster_change_list_remove_all(raster_change_list_t *list)
{
    list->count = 0;
}

static inline void raster_change_list_apply_all(raster_change_list_t *list)
{
    for (int i = 0; i < list->count; i++) {
        raster_change_list_apply(&list->actions[i]);
    }
    list->count = 0;
}

// Appends an entry; a full list applies the store at once instead.
static inline void raster_change_list_add_int(raster_change_list_t *list, int where, int *ptr,
                                              int value)
{
    if (list->count >= RASTER_CHANGES_MAX) {
        *ptr = value;
        return;
    }
    raster_changes_action_t *a = &list->actions[list->count++];
    a->where = where;
    a->type = RASTER_CHANGES_TYPE_INT;
    a->target.intp = ptr;
    a->value.intv = value;
}

static inline void raster_change_list_add_ptr(raster_change_list_t *list, int where,
                                              uint8_t **ptr, uint8_t *value)
{
    if (list->count >= RASTER_CHANGES_MAX) {
        *ptr = value;
        return;
    }
    raster_changes_action_t *a = &list->actions[list->count++];
    a->where = where;
    a->type = RASTER_CHANGES_TYPE_PTR;
    a->target.ptrp = ptr;
    a->value.ptrv = value;
}
