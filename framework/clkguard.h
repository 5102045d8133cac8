// Guard of a 32-bit CPU clock against overflow: from a limit on, a large amount is
// subtracted from the clock and every registered module is told the amount.
#pragma once

#include "framework/types.h"

typedef void (*clk_guard_callback_t)(CLOCK amount, void *data);

struct clk_guard_callback_list_s {
    clk_guard_callback_t function;
    void *data;
    struct clk_guard_callback_list_s *next;
};

struct clk_guard_s {
    CLOCK *clk_ptr;
    CLOCK clk_base;       // the amount is a multiple of it; 0: no rounding
    CLOCK clk_max_value;  // the limit from which the guard acts
    struct clk_guard_callback_list_s *callback_list;  // newest first
};
typedef struct clk_guard_s clk_guard_t;

#define CLK_GUARD_MIN_LIMIT ((CLOCK)0x2ffffd)

clk_guard_t *clk_guard_new(CLOCK *clk_ptr, CLOCK clk_max_value);  // NULL for a too small limit
void clk_guard_destroy(clk_guard_t *guard);
void clk_guard_set_clk_base(clk_guard_t *guard, CLOCK base);
CLOCK clk_guard_get_clk_base(const clk_guard_t *guard);
void clk_guard_add_callback(clk_guard_t *guard, clk_guard_callback_t function, void *data);
CLOCK clk_guard_overflow_amount(const clk_guard_t *guard);
CLOCK clk_guard_prevent_overflow(clk_guard_t *guard);  // the amount subtracted, or 0
