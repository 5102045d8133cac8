// The alarm scheduler of one CPU clock: named alarms set to absolute clock values; the
// CPU loop calls every due alarm before the next instruction.
#pragma once

#include "framework/types.h"

#define ALARM_CONTEXT_MAX_PENDING_ALARMS 256

struct alarm_s;
struct alarm_context_s;
typedef struct alarm_s alarm_t;
typedef struct alarm_context_s alarm_context_t;

// Called with how many cycles late the call is (CPU clock - alarm clock) and the data.
typedef void (*alarm_callback_t)(CLOCK offset, void *data);

struct pending_alarm_s {
    alarm_t *alarm;
    CLOCK clk;
};

struct alarm_context_s {
    char *name;
    alarm_t *alarms;  // every alarm of the context, newest first
    struct pending_alarm_s pending_alarms[ALARM_CONTEXT_MAX_PENDING_ALARMS];
    unsigned int num_pending_alarms;
    CLOCK next_pending_alarm_clk;  // CLOCK_MAX when none is pending
    int next_pending_alarm_idx;    // meaningful only while alarms are pending
};

struct alarm_s {
    char *name;
    alarm_context_t *context;
    alarm_callback_t callback;
    int pending_idx;  // -1 when not pending
    void *callback_data;
    alarm_t *next;
    alarm_t *prev;
};

// Contexts.
alarm_context_t *alarm_context_new(const char *name);
void alarm_context_destroy(alarm_context_t *context);
void alarm_context_time_warp(alarm_context_t *context, CLOCK warp_amount, int warp_direction);

// Alarms.
alarm_t *alarm_new(alarm_context_t *context, const char *name, alarm_callback_t callback,
                   void *data);
void alarm_destroy(alarm_t *alarm);
void alarm_unset(alarm_t *alarm);
void alarm_log_too_many_alarms(void);

// Rescans the pending entries for the earliest one (among equal clocks the highest entry).
inline void alarm_context_update_next_pending(alarm_context_t *context)
{
    CLOCK next_clk = CLOCK_MAX;
    int next_idx = -1;
    for (unsigned int i = 0; i < context->num_pending_alarms; i++) {
        if (context->pending_alarms[i].clk <= next_clk) {
            next_clk = context->pending_alarms[i].clk;
            next_idx = (int)i;
        }
    }
    context->next_pending_alarm_clk = next_clk;
    context->next_pending_alarm_idx = next_idx;
}

// Schedules the alarm at an absolute clock.
inline void alarm_set(alarm_t *alarm, CLOCK clk)
{
    alarm_context_t *context = alarm->context;
    const int idx = alarm->pending_idx;

    if (idx >= 0) {
        context->pending_alarms[idx].clk = clk;
        if (clk < context->next_pending_alarm_clk || idx == context->next_pending_alarm_idx) {
            alarm_context_update_next_pending(context);
        }
        return;
    }
    if (context->num_pending_alarms >= ALARM_CONTEXT_MAX_PENDING_ALARMS) {
        alarm_log_too_many_alarms();
        return;
    }
    const unsigned int new_idx = context->num_pending_alarms++;
    context->pending_alarms[new_idx].alarm = alarm;
    context->pending_alarms[new_idx].clk = clk;
    alarm->pending_idx = (int)new_idx;
    if (clk < context->next_pending_alarm_clk) {
        context->next_pending_alarm_clk = clk;
        context->next_pending_alarm_idx = (int)new_idx;
    }
}

inline CLOCK alarm_context_next_pending_clk(const alarm_context_t *context)
{
    return context->next_pending_alarm_clk;
}

// The CPU loop's dispatch: calls every alarm due at *cpu_clk (read again after each call,
// since a callback may advance the clock or set and unset alarms).
inline void alarm_context_dispatch(alarm_context_t *context, const CLOCK *cpu_clk)
{
    while (context->next_pending_alarm_clk <= *cpu_clk) {
        alarm_t *alarm = context->pending_alarms[context->next_pending_alarm_idx].alarm;
        alarm->callback(*cpu_clk - context->next_pending_alarm_clk, alarm->callback_data);
    }
}
