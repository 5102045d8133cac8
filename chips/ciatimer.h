// One interval timer of the CIA 6526 (timer A or B): latch, counter and a state word that
// models the chip's count, load and one-shot pipelines cycle by cycle. The unit is advanced
// on demand to a clock; steady counting, whole periods and a latch of 1 are jumped over,
// every other cycle is one lookup in a shared 16384-entry transition table.
#pragma once

#include <cstdint>

#include "framework/alarm.h"

struct snapshot_module_s;

// Pipeline state bits; the state word is also the index into the transition table.
enum {
    TS_RUN = 0x0001,            // start bit of the control register
    TS_CNT_PIPE = 0x0002,       // clock counting enabled one cycle ago
    TS_EXT_STEP = 0x0004,       // one count pulse from outside (B counting A underflows)
    TS_ONE_SHOT = 0x0008,       // one-shot bit of the control register
    TS_FORCE_LOAD = 0x0010,     // force-load strobe just written
    TS_PHI2 = 0x0020,           // the timer counts clock cycles
    TS_DEC_NOW = 0x0040,        // the counter decrements in the coming step
    TS_LOAD_PIPE = 0x0080,      // force load, one cycle later
    TS_ONE_SHOT_PIPE1 = 0x0100, // one-shot bit, one cycle later
    TS_LOAD_NOW = 0x0200,       // the counter is loaded from the latch in this step
    TS_UNDERFLOW = 0x0400,      // the timer underflowed in this step (pulse output)
    TS_DEC_PIPE = 0x0800,       // TS_DEC_NOW of the previous step
    TS_ONE_SHOT_PIPE2 = 0x1000, // one-shot bit, two cycles later
};

#define CIAT_TABLE_SIZE 0x4000
#define CIAT_NEVER 0xffffffffu

struct ciat_t {
    uint16_t state;
    uint16_t latch;
    uint16_t counter;
    uint32_t next_underflow; // CIAT_NEVER when it cannot underflow without further input
    uint32_t clock;          // state and counter are current up to this clock
    alarm_t *alarm;          // the chip's alarm of this timer
};

extern uint16_t ciat_transitions[CIAT_TABLE_SIZE];

void ciat_init_table(void);
void ciat_init(ciat_t *t, uint32_t clock, alarm_t *alarm);
void ciat_reset(ciat_t *t, uint32_t clock);

// Advances to clock c and returns the number of underflows on the way.
unsigned int ciat_advance(ciat_t *t, uint32_t c);

// Foresees the next underflow, stores it and sets the alarm there (or unsets it).
void ciat_next_underflow(ciat_t *t);
// The same foresight without touching the unit: the clock of the next underflow or CIAT_NEVER.
uint32_t ciat_foresee(const ciat_t *t);

void ciat_prevent_clock_overflow(ciat_t *t, uint32_t amount);

// Snapshot: the state word is written for version codes (major * 256 + minor) above 0xFF
// and read back from 1.1 (0x0101) on; a 1.0 state is made from the control register.
int ciat_save(const ciat_t *t, struct snapshot_module_s *m, int version_code);
// Reads (1.1 and later) or makes (1.0, from the control register byte) the state word
// without changing any unit; 0, or -1 when the module ends early.
int ciat_read_state(struct snapshot_module_s *m, int version_code, uint8_t control,
                    uint16_t *state);
// Gives the unit clock, counter, latch and state, then foresees the next underflow.
void ciat_restore(ciat_t *t, uint32_t clock, uint16_t counter, uint16_t latch, uint16_t state);
// ciat_read_state + ciat_restore; on -1 the unit is unchanged.
int ciat_load(ciat_t *t, uint32_t clock, uint16_t counter, uint16_t latch, uint8_t control,
              struct snapshot_module_s *m, int version_code);
