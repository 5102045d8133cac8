// Clock guard: subtracts a large amount from a CPU clock near its 32-bit limit and tells
// every registered module the amount.

#include "framework/clkguard.h"

#include "framework/lib.h"

// Keeps a CPU clock below a limit by subtracting one computed amount and passing that amount to
// the registered callbacks. The guard works on the caller's clock through a pointer, so that
// variable must outlive it. A callback has to lower its own stored clock values by the amount, or
// they no longer line up with the CPU clock.
clk_guard_t *clk_guard_new(CLOCK *clk_ptr, CLOCK clk_max_value)
{
    if (clk_max_value < CLK_GUARD_MIN_LIMIT) {
        return nullptr;
    }
    auto *guard = static_cast<clk_guard_t *>(lib_malloc(sizeof(clk_guard_t)));
    guard->clk_ptr = clk_ptr;
    guard->clk_base = 0;
    guard->clk_max_value = clk_max_value;
    guard->callback_list = nullptr;
    return guard;
}

void clk_guard_destroy(clk_guard_t *guard)
{
    if (guard == nullptr) {
        return;
    }
    while (guard->callback_list != nullptr) {
        clk_guard_callback_list_s *next = guard->callback_list->next;
        lib_free(guard->callback_list);
        guard->callback_list = next;
    }
    lib_free(guard);
}

void clk_guard_set_clk_base(clk_guard_t *guard, CLOCK base)
{
    guard->clk_base = base;
}

CLOCK clk_guard_get_clk_base(const clk_guard_t *guard)
{
    return guard->clk_base;
}

void clk_guard_add_callback(clk_guard_t *guard, clk_guard_callback_t function, void *data)
{
    auto *node = static_cast<clk_guard_callback_list_s *>(
        lib_malloc(sizeof(clk_guard_callback_list_s)));
    node->function = function;
    node->data = data;
    node->next = guard->callback_list;
    guard->callback_list = node;
}

CLOCK clk_guard_overflow_amount(const clk_guard_t *guard)
{
    // Leaves at least 0xfffff cycles on the clock, so recent timestamps can be lowered without
    // going below zero. With limit 0x2ffffd and base 65, 2097150 is rounded down to 2097095, which
    // keeps the clock's phase modulo 65.
    CLOCK amount = guard->clk_max_value - 0xfffff;
    if (guard->clk_base != 0) {
        amount -= amount % guard->clk_base;
    }
    return amount;
}

CLOCK clk_guard_prevent_overflow(clk_guard_t *guard)
{
    if (*guard->clk_ptr < guard->clk_max_value) {
        return 0;
    }
    const CLOCK amount = clk_guard_overflow_amount(guard);
    *guard->clk_ptr -= amount;
    // The clock is already lowered here, so callbacks see the new value; the most recently added
    // one runs first.
    for (clk_guard_callback_list_s *c = guard->callback_list; c != nullptr; c = c->next) {
        c->function(amount, c->data);
    }
    return amount;
}
