// How the I/O chip cores (CIA, VIA, RIOT) see the CPU's bus. Successive register reads
// within one CPU clock (a read-modify-write, a debugger peek) get distinct read clocks
// clock + 1, + 2, ..., so that a chip's effects of a read happen once per read; the last
// read clock is moved with the CPU clock when the clock is brought back. A store during the
// write cycles of a read-modify-write instruction first stores the value the chip last
// returned, one cycle earlier, as the CPU's double write does.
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

// The read clock of a chip context (its clk_ptr, read_clk and read_offset).
template <typename Chip>
static inline uint32_t chipbus_read_clock(Chip *ctx)
{
    return readclock_take(*ctx->clk_ptr, &ctx->read_clk, &ctx->read_offset);
}

// A CPU store to a chip context through its store routine: during a read-modify-write
// instruction (rmw_flag set) the value last read (last_read) goes first, at clock - 1.
// clear_flag: the chip takes the CPU's flag down itself after that first write.
template <typename Chip>
static inline void chipbus_store(Chip *ctx, uint16_t addr, uint8_t byte, bool clear_flag,
                                 void (*store)(Chip *, uint16_t, uint8_t))
{
    if (*ctx->rmw_flag) {
        if (clear_flag) {
            *ctx->rmw_flag = 0;
        }
        (*ctx->clk_ptr)--;
        store(ctx, addr, ctx->last_read);
        (*ctx->clk_ptr)++;
    }
    store(ctx, addr, byte);
}
