// MOS 6532 RAM-I/O-Timer, its I/O and timer part, independent of any machine: two ports with
// data direction registers, the interval timer with its four prescalers, the PA7 edge
// detector and the interrupt flags. The chip's RAM belongs to the owner, and so does the
// interrupt line (hook).
#pragma once

#include <cstdint>

#include "framework/alarm.h"
#include "framework/clkguard.h"
#include "framework/log.h"

struct snapshot_s;

// Interrupt flags.
enum { RIOT_IM_TIMER = 0x80, RIOT_IM_PA7 = 0x40 };

struct riot_context_t;

// What the slots an owner leaves out do: nothing (the interrupt line is the owner's, so a
// chip without one leaves its two slots out).
void riotcore_hook_ignore(riot_context_t *ctx, uint8_t value);
void riotcore_hook_ignore_reset(riot_context_t *ctx);
void riotcore_hook_ignore_line(riot_context_t *ctx, int level, uint32_t clock);
void riotcore_hook_ignore_restore(riot_context_t *ctx, int level);

// The owner's hooks, in slot order, filled once from a static const designated initialiser
// that names the slots the owner uses. The two port reads must be set.
struct riot_hooks_t {
    // After a snapshot load, and every store: ORx OR NOT DDRx.
    void (*port_a_undump)(riot_context_t *ctx, uint8_t value) = riotcore_hook_ignore;
    void (*port_b_undump)(riot_context_t *ctx, uint8_t value) = riotcore_hook_ignore;
    void (*port_a_store)(riot_context_t *ctx, uint8_t value) = riotcore_hook_ignore;
    void (*port_b_store)(riot_context_t *ctx, uint8_t value) = riotcore_hook_ignore;
    // The value read.
    uint8_t (*port_a_read)(riot_context_t *ctx) = nullptr;
    uint8_t (*port_b_read)(riot_context_t *ctx) = nullptr;
    void (*reset_hook)(riot_context_t *ctx) = riotcore_hook_ignore_reset;
    // The line changes (level 1 asserted) at the clock; after a snapshot load.
    void (*set_int_line)(riot_context_t *ctx, int level, uint32_t clock) = riotcore_hook_ignore_line;
    void (*restore_int_line)(riot_context_t *ctx, int level) = riotcore_hook_ignore_restore;
};

struct riot_context_t {
    uint8_t ora, ddra, orb, ddrb;
    uint8_t old_pa;              // last output values handed to the store hooks
    uint8_t old_pb;
    log_t log;
    alarm_t *alarm;              // the timer alarm "%sT1"
    uint32_t read_clk;
    uint32_t read_offset;
    uint8_t last_read;
    uint8_t edgectrl;            // bit 0: PA7 reacts to rising edges; bit 1: PA7 interrupt on
    uint8_t irqflags;            // RIOT_IM_TIMER, RIOT_IM_PA7
    uint8_t irq_line;            // 1 while the core holds the interrupt line
    uint32_t timer_base;         // count at clock t: count - (t - base) / prescaler
    int timer_count;             // 0-255
    int timer_prescaler;         // 1, 8, 64 or 1024
    int timer_irq_enabled;
    char *myname;                // owner, owned
    uint32_t *clk_ptr;           // owner
    int *rmw_flag;               // owner; the core clears it on the first write cycle
    int enabled;
    void *prv;                   // owner: freed by riotcore_shutdown
    void *context;               // owner: not touched by the core

    riot_hooks_t hooks;          // owner: copied from its static const record
};

// Life cycle.
void riotcore_setup_context(riot_context_t *ctx);
void riotcore_init(riot_context_t *ctx, alarm_context_t *alarm_context, clk_guard_t *clk_guard);
void riotcore_reset(riot_context_t *ctx);
void riotcore_disable(riot_context_t *ctx);
void riotcore_shutdown(riot_context_t *ctx);

// CPU accesses; address bits 0-4 are decoded.
void riotcore_store(riot_context_t *ctx, uint16_t addr, uint8_t byte);
uint8_t riotcore_read(riot_context_t *ctx, uint16_t addr);

// An edge on PA7 (line is not used); edge 0 falling, 1 rising.
void riotcore_signal(riot_context_t *ctx, int line, int edge);

// Snapshot module named like the chip, version 0.0.
int riotcore_snapshot_write_module(riot_context_t *ctx, struct snapshot_s *s);
int riotcore_snapshot_read_module(riot_context_t *ctx, struct snapshot_s *s);

// Alarm and clock-guard callbacks (data is the context).
void riotcore_timer_alarm(uint32_t offset, void *data);
void riotcore_clk_overflow(uint32_t amount, void *data);
