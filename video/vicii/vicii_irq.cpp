// VIC-II DTV interrupts: the flags and mask of $D019/$D01A and the chip's IRQ line, the
// raster compare with its alarm "VicIIRasterIrq", and the light pen latch.
#include "framework/alarm.h"
#include "framework/interrupt.h"
#include "video/vicii/vicii.h"
#include "video/vicii/vicii_types.h"

namespace {

// DMA engine and blitter start events.
constexpr int VICII_START_ON_RASTER_IRQ = 0x10;

// One full frame in clock cycles, the step by which the compare repeats; 63 cycles on 312 lines
// give 19656.
inline CLOCK frame_cycles(void)
{
    return (CLOCK)vicii.cycles_per_line * (CLOCK)vicii.screen_height;
}

void irq_update_line(CLOCK clk)
{
    // A flag drives the line only if its bit in $D01A is set too, so status 0x04 with mask 0x01
    // leaves it low. The 0x0f keeps the line bit itself out of the test.
    if (vicii.irq_status & vicii.regs[0x1a] & 0x0f) {
        vicii.irq_status |= VICII_IRQ_LINE;
        interrupt_set_irq(vicii_machine.int_status, vicii.irq_source, 1, clk);
    } else {
        vicii.irq_status &= ~VICII_IRQ_LINE;
        interrupt_set_irq(vicii_machine.int_status, vicii.irq_source, 0, clk);
    }
}

}  // namespace

void vicii_irq_init(void)
{
    if (vicii_machine.int_status != nullptr) {
        vicii.irq_source = (unsigned int)interrupt_status_add_source(vicii_machine.int_status, "VICII");
    }
    vicii.raster_irq_alarm = alarm_new(vicii_machine.alarm_context, "VicIIRasterIrq",
                                       vicii_raster_irq_alarm_handler, nullptr);
}

void vicii_irq_set_line(void)
{
    irq_update_line(vicii_cpu_clk());
}

void vicii_irq_raster_set(CLOCK clk)
{
    vicii.irq_status |= VICII_IRQ_RASTER;
    irq_update_line(clk);
}

void vicii_irq_raster_clear(CLOCK clk)
{
    vicii.irq_status &= ~VICII_IRQ_RASTER;
    irq_update_line(clk);
}

void vicii_irq_lightpen_set(CLOCK clk)
{
    vicii.irq_status |= VICII_IRQ_LIGHTPEN;
    irq_update_line(clk);
}

void vicii_irq_lightpen_clear(CLOCK clk)
{
    vicii.irq_status &= ~VICII_IRQ_LIGHTPEN;
    irq_update_line(clk);
}

void vicii_irq_sbcoll_set(void)
{
    vicii.irq_status |= VICII_IRQ_SBCOLL;
    irq_update_line(vicii_cpu_clk());
}

void vicii_irq_sbcoll_clear(void)
{
    vicii.irq_status &= ~VICII_IRQ_SBCOLL;
    irq_update_line(vicii_cpu_clk());
}

void vicii_irq_sscoll_set(void)
{
    vicii.irq_status |= VICII_IRQ_SSCOLL;
    irq_update_line(vicii_cpu_clk());
}

void vicii_irq_sscoll_clear(void)
{
    vicii.irq_status &= ~VICII_IRQ_SSCOLL;
    irq_update_line(vicii_cpu_clk());
}

// ---- Raster compare ------------------------------------------------------------------------

void vicii_set_raster_irq(unsigned int line)
{
    // The same line is skipped only while its alarm is scheduled; CLOCK_MAX means there is none,
    // so the clock is worked out again.
    if ((int)line == vicii.raster_irq_line && vicii.raster_irq_clk != CLOCK_MAX) {
        return;
    }
    // The compare value has nine bits and can lie past the last line. Such a line has no match,
    // and CLOCK_MAX marks the compare as off.
    if ((int)line >= vicii.screen_height) {
        vicii.raster_irq_clk = CLOCK_MAX;
        alarm_unset(vicii.raster_irq_alarm);
    } else {
        const CLOCK cpl = (CLOCK)vicii.cycles_per_line;
        const CLOCK current_line = (CLOCK)vicii_raster_line();
        const CLOCK abs_line = vicii_cpu_clk() / cpl;
        vicii.raster_irq_clk = (abs_line + line - current_line) * cpl;
        if (line == 0) {
            vicii.raster_irq_clk += 1;
        }
        // A line that has already begun waits for the next frame. A match with the current line is
        // raised by vicii_raster_compare_store instead.
        if (line == 0 || line <= current_line) {
            vicii.raster_irq_clk += frame_cycles();
        }
        alarm_set(vicii.raster_irq_alarm, vicii.raster_irq_clk);
    }
    vicii.raster_irq_line = (int)line;
}

void vicii_raster_compare_store(uint8_t value, int from_d011)
{
    const int old_line = vicii.raster_irq_line;
    int new_line;
    // $D011 bit 7 is bit 8 of the compare line and $D012 the rest, each store keeping the other
    // part. An old line of 0x137 with 0x1b stored in $D011 becomes 0x37.
    if (from_d011) {
        new_line = (old_line & 0xff) | ((value & 0x80) << 1);
    } else {
        new_line = (old_line & 0x100) | value;
    }
    if (new_line == old_line) {
        return;
    }
    vicii_set_raster_irq((unsigned int)new_line);

    if (!(vicii.regs[0x1a] & 1)) {
        return;
    }
    const int line = vicii_raster_line();
    // The alarm now points at the next frame, so a match with the line in progress has to be
    // flagged here.
    if (new_line == line && old_line != line) {
        vicii_irq_raster_set(vicii_cpu_clk());
        return;
    }
    if (!(*vicii_machine.rmw_flag)) {
        return;
    }
    // A read-modify-write instruction first wrote back what it read: the line as the read saw
    // it (the previous line in cycle 0 where that changes the read value).
    int r = line;
    const int cycle = vicii_raster_cycle();
    const int prev = line == 0 ? vicii.screen_height - 1 : line - 1;
    if (from_d011) {
        if (cycle == 0 && (line & 0xff) == 0) {
            r = prev;
        }
        if (r != old_line && (r & 0xff) == (old_line & 0xff)) {
            vicii_irq_raster_set(vicii_cpu_clk());
        }
    } else {
        if (cycle == 0) {
            r = prev;
        }
        // Here the low byte is written back, so any line in the same half of the nine-bit range as
        // the old compare matches for a cycle.
        if (r != old_line && (r & 0x100) == (old_line & 0x100)) {
            vicii_irq_raster_set(vicii_cpu_clk());
        }
    }
}

void vicii_raster_irq_next_frame(void)
{
    vicii.raster_irq_clk += frame_cycles();
    alarm_set(vicii.raster_irq_alarm, vicii.raster_irq_clk);
}

void vicii_raster_irq_alarm_handler(CLOCK offset, void *data)
{
    (void)offset;
    (void)data;
    vicii_machine.blitter_trigger_scheduled(VICII_START_ON_RASTER_IRQ);
    vicii_machine.dma_trigger_scheduled(VICII_START_ON_RASTER_IRQ);
    // The interrupt carries the clock of the match, not that of the handler's run. It has to come
    // before the step to the next frame, which changes raster_irq_clk.
    vicii_irq_raster_set(vicii.raster_irq_clk);
    vicii_raster_irq_next_frame();
}

void vicii_irq_store_d019(uint8_t value)
{
    const bool compare_on_screen = vicii.raster_irq_line < vicii.screen_height;
    // The first write of a read-modify-write instruction returns the value read, which
    // acknowledges the flags seen there one cycle earlier.
    if ((*vicii_machine.rmw_flag)) {
        vicii.irq_status &= ~((vicii.last_read & 0x0f) | VICII_IRQ_LINE);
        if (vicii.raster_irq_clk < vicii_cpu_clk() - 1 && compare_on_screen) {
            vicii_raster_irq_next_frame();
        }
    }
    // If the match is due but its alarm has not run, the alarm moves on a frame; otherwise it
    // would set the flag again after this acknowledge.
    if ((value & 1) && vicii.raster_irq_clk < vicii_cpu_clk() && compare_on_screen) {
        vicii_raster_irq_next_frame();
    }
    // Writing 1 clears a flag: status 0x05 with 0x01 stored keeps 0x04. The line bit is then
    // derived afresh from what is left.
    vicii.irq_status &= ~((value & 0x0f) | VICII_IRQ_LINE);
    vicii_irq_set_line();
}

void vicii_irq_store_d01a(uint8_t value)
{
    // A flag that is already pending raises the line as soon as its mask bit is set.
    vicii.regs[0x1a] = value & 0x0f;
    vicii_irq_set_line();
}

// ---- Light pen -------------------------------------------------------------------------------

void vicii_trigger_light_pen(CLOCK clk)
{
    if (vicii.light_pen_triggered) {
        return;
    }
    vicii.light_pen_triggered = 1;
    // Each cycle is 8 pixels wide. A negative result belongs to the end of the sprite coordinate
    // range, and the latch counts in steps of two pixels.
    int x = vicii.screen_leftborderwidth + 8 * (int)(clk % (CLOCK)vicii.cycles_per_line)
            - VICII_RASTER_X_ORIGIN;
    if (x < 0) {
        x += vicii.sprite_wrap_x;
    }
    vicii.light_pen_x = x / 2 + 2;
    vicii.light_pen_y = (int)((clk / (CLOCK)vicii.cycles_per_line) % (CLOCK)vicii.screen_height);
    vicii_irq_lightpen_set(clk);
}
