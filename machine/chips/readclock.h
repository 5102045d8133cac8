// Read clocks for the I/O chip cores (CIA, VIA, RIOT): successive register reads within one
// CPU clock (a read-modify-write, a debugger peek) get distinct clocks clock + 1, + 2, ...,
// so that a chip's effects of a read happen once per read; the last read clock is moved
// with the CPU clock when the clock is brought back.
#pragma once

#include <cstdint>

// The clock of a read at CPU clock clk, given the last read clock and its offset.
static inline uint32_t readclock_take(uint32_t clk, uint32_t *read_clk, uint32_t *read_offset)
{
    if (clk > *read_clk) {
        *read_clk = clk;
        *read_offset = 0;
        return clk;
    }
    (*read_offset)++;
    return *read_clk + *read_offset;
}

// A recorded clock moved back by amount cycles, 0 for one that would go below the start.
static inline uint32_t readclock_rebase(uint32_t clk, uint32_t amount)
{
    return clk > amount ? clk - amount : 0;
}
