// DTV blitter: combines source streams A (shifted) and B of RAM with one of eight
// minterms into a RAM destination, with transparency, 1/16-byte steps, line lengths and
// modulos. The whole blit runs inside the starting store; its cycle count (one cycle per
// fetched 32-bit word and per write) only delays the completion status and the IRQ.

#include "machine/c64dtvblitter.h"

#include <cstring>

#include "framework/alarm.h"
#include "framework/cmdline.h"
#include "framework/interrupt.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/snapshot.h"
#include "framework/translate.h"
#include "machine/c64dtvdma.h"
#include "machine/maincpu.h"
#include "machine/mem.h"

// Register stores drive the blitter: c64dtvblitter_store keeps the byte, acknowledges a finished
// blit's IRQ, and then either arms a blit to wait for an event or runs do_blit at once. do_blit
// steps through read A, read B and write for each byte and returns a cycle count, which sets the
// alarm that ends the busy time. The alarm handler raises the IRQ if asked to and lets waiting DMA
// go. In the shared status, bit 0 means busy or waiting and bit 1 means an unacknowledged IRQ; a
// new blit needs both clear. c64dtvblitter_init must come first, since it creates the alarm and
// the interrupt source.
c64dtvblitter_state_t c64dtvblitter_state;

static int dtv_revision = 3;          // DtvRevision, 2 or 3
static int dtvblitter_log_enabled;    // DtvBlitterLog

// The blitter's state, under a short name.
static c64dtvblitter_state_t &blit = c64dtvblitter_state;

// Each byte goes through READ_A, READ_B and WRITE in that order; DONE ends both loops in do_blit.
enum { BLIT_DONE = 0, BLIT_READ_A, BLIT_READ_B, BLIT_WRITE };

static log_t c64dtvblitter_log = LOG_ERR;
static unsigned int blitter_int_num;
static alarm_t *blitter_alarm;

static void blitter_irq_raise(void) { interrupt_set_irq(maincpu_int_status, blitter_int_num, 1, maincpu_clk); }
static void blitter_irq_clear(void) { interrupt_set_irq(maincpu_int_status, blitter_int_num, 0, maincpu_clk); }
static void blitter_alarm_set(CLOCK cycles)
{
    // Without an alarm, before init has run, nothing is scheduled.
    if (blitter_alarm) {
        alarm_set(blitter_alarm, maincpu_clk + cycles);
    }
}
static void blitter_alarm_unset(void)
{
    if (blitter_alarm) {
        alarm_unset(blitter_alarm);
    }
}

// Low byte first: 0x34 in regs[low] and 0x12 in the next register give 0x1234.
static inline int reg16(int low) { return blit.regs[low] | (blit.regs[low + 1] << 8); }

static inline uint32_t reg_address(int low)
{
    // Three registers, low byte first, cut to 22 bits and turned into sixteenths of a byte: 0x00,
    // 0x10, 0x01 make 0x011000, which becomes 0x110000 with a zero fraction.
    return (uint32_t)((blit.regs[low + 2] << 16 | blit.regs[low + 1] << 8 | blit.regs[low]) & 0x3fffff) << 4;
}

void c64dtvblitter_init(void)
{
    // LOG_ERR marks a log not opened yet, so a repeated init keeps the one it has.
    if (c64dtvblitter_log == LOG_ERR) {
        c64dtvblitter_log = log_open("C64DTVBLITTER");
    }
    blitter_int_num = (unsigned int)interrupt_status_add_source(maincpu_int_status, "C64DTVBLITTER");
    blitter_alarm = alarm_new(maincpu_alarm_context, "C64DTVBLITTERIrq", c64dtvblitter_irq_alarm, nullptr);
}

void c64dtvblitter_reset(void)
{
    if (dtvblitter_log_enabled) {
        log_message(c64dtvblitter_log, "reset");
    }
    blit = c64dtvblitter_state_t{};
    // The three step registers start at 0x10, sixteen sixteenths, so each stream moves one whole
    // byte at a time.
    blit.regs[0x07] = 0x10;
    blit.regs[0x0f] = 0x10;
    blit.regs[0x17] = 0x10;
    // A zeroed cache address would pass for a hit on the word at address 0, so both caches are
    // marked empty explicitly.
    blit.cacheA.address = C64DTVBLITTER_CACHE_EMPTY;
    blit.cacheB.address = C64DTVBLITTER_CACHE_EMPTY;
}

void c64dtvblitter_shutdown(void) {}

// Takes the byte at `address` (in sixteenths) through the cache; returns 1 when a new
// word had to be fetched.
static inline int cached_read(c64dtvblitter_cache_t *cache, uint32_t address, uint8_t *byte)
{
    // Address 0x12370 is byte 0x1237 with fraction 0; its word starts at 0x1234, and the byte is
    // number 3 in it, bits 24-31 of the cached word.
    const uint32_t a = (address >> 4) & C64DTV_PHYS_MASK;
    const uint32_t word_address = a & 0x1ffffc;
    int fetched = 0;
    // One word is held per stream, so steps that stay inside it cost no fetch. A blit that writes
    // into the cached word does not update the copy held here.
    if (word_address != cache->address) {
        cache->word = (uint32_t)mem_ram[word_address] | (uint32_t)mem_ram[word_address + 1] << 8 |
                      (uint32_t)mem_ram[word_address + 2] << 16 | (uint32_t)mem_ram[word_address + 3] << 24;
        cache->address = word_address;
        fetched = 1;
    }
    *byte = (uint8_t)(cache->word >> (8 * (a & 3)));
    return fetched;
}

static inline uint8_t minterm_result(int minterm, uint8_t a, uint8_t b)
{
    switch (minterm) {
        case 0:
            return b & a;
        case 1:
            return (uint8_t)~(b & a);
        case 2:
            return (uint8_t)~(b | a);
        case 3:
            return b | a;
        case 4:
            return b ^ a;
        case 5:
            return (uint8_t)~(b ^ a);
        case 6:
            // The sum keeps its low eight bits: 0xf0 + 0x20 gives 0x10.
            return (uint8_t)(b + a);
        default:
            // Minterm 7, as the caller passes three bits only. The difference wraps: 0x10 - 0x20
            // gives 0xf0.
            return (uint8_t)(a - b);
    }
}

// Moves one stream by its step (sixteenths), or by its modulo (whole bytes, dropping the
// sixteenths) at the end of a line. Returns 1 at the end of a line.
// The address wraps as a 32-bit value; only bits 4-24 reach memory.
static inline int advance(uint32_t *address, uint16_t *line_count, int forward, int line_length, int step, int modulo)
{
    // A negative distance becomes its 32-bit complement in the casts below, so adding it moves the
    // address backwards.
    const int d = forward ? 1 : -1;
    // The modulo replaces the step after the last byte, so a line holds line_length + 1 bytes:
    // with length 2, two steps and then the modulo. Going forward from 0x1018 with modulo 40,
    // 0x101 + 0x28 is 0x129, giving 0x1290; the fraction 8 is gone.
    if (*line_count < line_length) {
        (*line_count)++;
        *address += (uint32_t)(d * step);
        return 0;
    }
    *line_count = 0;
    *address = ((*address >> 4) + (uint32_t)(d * modulo)) << 4;
    return 1;
}

// The whole bytes of an address in sixteenths as the log shows them (signed).
static inline int whole_bytes(uint32_t address) { return (int32_t)address >> 4; }

static void blit_step_write(int *ticks)
{
    const uint8_t transparency = blit.regs[0x1b];
    int write;
    // The test looks at A before shifting: 0x02 writes only where A is zero, 0x04 only where it is
    // not, and with both bits or neither every byte is written.
    switch (transparency & 0x06) {
        case 0x02:
            write = blit.sourceA_byte == 0;
            break;
        case 0x04:
            write = blit.sourceA_byte != 0;
            break;
        default:
            write = 1;
            break;
    }
    // On revision 2, a byte whose A read fetched a new word is written even where transparency
    // would skip it.
    if (!write && dtv_revision == 2 && blit.sourceA_fetched) {
        write = 1;
    }
    // Register 0x1e holds the shift in bits 0-2 and the minterm in bits 3-5: 0x1b means shift 3,
    // minterm 3 (OR).
    const int minterm = (blit.regs[0x1e] >> 3) & 7;
    // A write fills a whole cycle of 32 ticks, while a skipped byte takes one tick, so up to 32
    // skipped bytes share a cycle when no fetch comes between.
    if (write) {
        const int shift = blit.regs[0x1e] & 7;
        // The low bits of the previous A byte move in from the top: shift 3 with previous 0x05 and
        // current 0x80 gives 0xa0 | 0x10 = 0xb0. With shift 0 the previous byte falls out in the
        // cast.
        const uint8_t shifted = (uint8_t)((blit.sourceA_prev << (8 - shift)) | (blit.sourceA_byte >> shift));
        // Only a written byte is carried into the next one; after a skip the older carry stays.
        blit.sourceA_prev = blit.sourceA_byte;
        mem_ram[(blit.dest_addr >> 4) & C64DTV_PHYS_MASK] = minterm_result(minterm, shifted, blit.sourceB_byte);
        *ticks += 32;
    } else {
        *ticks += 1;
    }
    if (dtvblitter_log_enabled) {
        log_message(c64dtvblitter_log, "Blitter: %s %x.%x/%x.%x to %x.%x, %d to go, minterm %d", write ? "transferred" : "skipped",
                    whole_bytes(blit.sourceA_addr), (int)(blit.sourceA_addr & 15), whole_bytes(blit.sourceB_addr),
                    (int)(blit.sourceB_addr & 15), whole_bytes(blit.dest_addr), (int)(blit.dest_addr & 15),
                    blit.count - 1, minterm);
    }

    // Bits 1, 2 and 3 select forward for A, B and the destination. All three streams advance after
    // a skipped byte too, which keeps them in step.
    const uint8_t ctrl = blit.regs[0x1a];
    if (advance(&blit.sourceA_addr, &blit.sourceA_line_count, ctrl & 0x02, reg16(0x05), blit.regs[0x07],
                reg16(0x03))) {
        // Bits from the end of one line must not be shifted into the start of the next.
        blit.sourceA_prev = 0;
    }
    advance(&blit.sourceB_addr, &blit.sourceB_line_count, ctrl & 0x04, reg16(0x0d), blit.regs[0x0f],
            reg16(0x0b));
    advance(&blit.dest_addr, &blit.dest_line_count, ctrl & 0x08, reg16(0x15), blit.regs[0x17], reg16(0x13));

    blit.count--;
    blit.step_state = blit.count ? BLIT_READ_A : BLIT_DONE;
}

// Runs the whole blit; returns its length in cycles.
static int do_blit(void)
{
    // A set continue bit keeps the address where the last blit left that stream, instead of
    // loading it from the registers.
    const uint8_t cont = blit.regs[0x1f];
    if (!(cont & 0x02)) {
        blit.sourceA_addr = reg_address(0x00);
    }
    if (!(cont & 0x04)) {
        blit.sourceB_addr = reg_address(0x08);
    }
    if (!(cont & 0x08)) {
        blit.dest_addr = reg_address(0x10);
    }
    if (dtvblitter_log_enabled && (cont & 0x0e)) {
        log_message(c64dtvblitter_log, "sourceA cont %s, sourceB cont %s, dest cont %s", (cont & 0x02) ? "on" : "off",
                    (cont & 0x04) ? "on" : "off", (cont & 0x08) ? "on" : "off");
    }
    // A count of 0 ends at the first READ_A without touching RAM, and still takes one cycle.
    blit.count = reg16(0x18);
    blit.sourceA_prev = 0;
    blit.sourceA_line_count = 0;
    blit.sourceB_line_count = 0;
    blit.dest_line_count = 0;
    // RAM may have changed since the last blit, so words cached then cannot be reused.
    blit.cacheA.address = C64DTVBLITTER_CACHE_EMPTY;
    blit.cacheB.address = C64DTVBLITTER_CACHE_EMPTY;
    blit.step_state = BLIT_READ_A;

    int cycles = 0;
    // Each pass is one cycle of 32 ticks. Four whole-byte steps within one aligned word in both
    // sources, all written, take one fetch for A, one for B and four writes: 6 cycles.
    for (;;) {
        int ticks = 0;
        while (ticks < 32) {
            switch (blit.step_state) {
                case BLIT_READ_A:
                    if (blit.count == 0) {
                        blit.step_state = BLIT_DONE;
                        break;
                    }
                    blit.sourceA_fetched = cached_read(&blit.cacheA, blit.sourceA_addr, &blit.sourceA_byte);
                    if (blit.sourceA_fetched) {
                        ticks += 32;
                    }
                    blit.step_state = BLIT_READ_B;
                    break;
                case BLIT_READ_B:
                    // With bit 0 set, B reads as zero and costs no fetch, though its address still
                    // advances.
                    if (blit.regs[0x1b] & 0x01) {
                        blit.sourceB_byte = 0;
                    } else if (cached_read(&blit.cacheB, blit.sourceB_addr, &blit.sourceB_byte)) {
                        ticks += 32;
                    }
                    blit.step_state = BLIT_WRITE;
                    break;
                case BLIT_WRITE:
                    blit_step_write(&ticks);
                    break;
                default:
                    break;
            }
            // The breaks above leave only the switch, so the end of the blit is tested here, and
            // again once the last, perhaps partial, cycle has been counted.
            if (blit.step_state == BLIT_DONE) {
                break;
            }
        }
        cycles++;
        if (blit.step_state == BLIT_DONE) {
            break;
        }
    }
    return cycles;
}

void c64dtvblitter_store(uint16_t reg, uint8_t value)
{
    reg &= 0x1f;
    blit.regs[reg] = value;

    // Start and schedule bits are examined on every store, whichever register was written.
    const int start = blit.regs[0x1a] & 0x01;
    const int scheduled = blit.regs[0x1a] & 0x70;
    blit.scheduled = (uint8_t)scheduled;

    // Writing bit 0 of register 0x1f acknowledges the IRQ once the blit is over; the bit then
    // clears itself. Status is now 0, so the same store can go on to start a blit.
    if ((blit.regs[0x1f] & 0x01) && blit.status == 2) {
        if (dtvblitter_log_enabled) {
            log_message(c64dtvblitter_log, "Clear IRQ (%i)", 2);
        }
        blit.status &= (uint8_t)~2;
        blitter_irq_clear();
        blit.irq_enable = 0;
        blit.regs[0x1f] &= (uint8_t)~0x01;
    }

    // Scheduling wins over the start bit. Status 1 holds off other starts until
    // c64dtvblitter_trigger_scheduled sees a matching event.
    if (scheduled && blit.status == 0) {
        blit.status = 1;
        if (dtvblitter_log_enabled) {
            log_message(c64dtvblitter_log, "Scheduled Blitter (%02x)", scheduled);
        }
        return;
    }

    if (start && blit.status == 0) {
        // RAM already holds the result when this returns; only the busy status lasts for the
        // counted cycles.
        const int cycles = do_blit();
        blit.status = 1;
        // Must be taken before the control register is cleared below, which in turn keeps later
        // stores from starting the blit again.
        blit.irq_enable = blit.regs[0x1a] & 0x80;
        blitter_alarm_set((uint32_t)cycles);
        blit.regs[0x1a] = 0;
    }
}

void c64dtvblitter_trigger_scheduled(int event_bit)
{
    if (blit.scheduled & event_bit) {
        // The waiting state has to be dropped first, or the store below would refuse to start. It
        // keeps the direction and IRQ bits: 0x9e becomes 0x8e, then 0x8f with the start bit.
        blit.status = 0;
        blit.scheduled = 0;
        c64dtvblitter_store(0x1a, (uint8_t)((blit.regs[0x1a] & 0x8f) | 1));
    }
}

void c64dtvblitter_irq_alarm(uint32_t offset, void *data)
{
    (void)offset;
    (void)data;
    if (dtvblitter_log_enabled) {
        log_message(c64dtvblitter_log, "IRQ/Done");
    }
    // With the IRQ enabled, status stays 2 until it is acknowledged through register 0x1f;
    // otherwise clearing bit 0 below leaves 0, ready for the next blit.
    if (blit.irq_enable) {
        blitter_irq_raise();
        blit.status = 2;
    }
    // An alarm stays pending until it is unset, so without this the handler would be called again.
    blitter_alarm_unset();
    blit.status &= (uint8_t)~1;
    // Comes last, so that anything it starts finds the busy bit already clear.
    c64dtvdma_trigger_scheduled(0x20);
}

// ---- Snapshot ----------------------------------------------------------------------

int c64dtvblitter_snapshot_write_registers(snapshot_module_t *m)
{
    return snapshot_module_write_byte_array(m, blit.regs, sizeof(blit.regs));
}

int c64dtvblitter_snapshot_write_addresses(snapshot_module_t *m)
{
    // The order A, B, destination must match c64dtvblitter_snapshot_read_addresses; the values
    // include the fraction.
    if (snapshot_module_write_dword(m, blit.sourceA_addr) < 0 ||
        snapshot_module_write_dword(m, blit.sourceB_addr) < 0 || snapshot_module_write_dword(m, blit.dest_addr) < 0) {
        return -1;
    }
    return 0;
}

// The read functions fill a separate copy, so a read that fails leaves the live blitter untouched
// until c64dtvblitter_snapshot_apply is called.
int c64dtvblitter_snapshot_read_registers(snapshot_module_t *m, c64dtvblitter_snapshot_t *copy)
{
    return snapshot_module_read_byte_array(m, copy->regs, sizeof(copy->regs));
}

int c64dtvblitter_snapshot_read_addresses(snapshot_module_t *m, c64dtvblitter_snapshot_t *copy)
{
    if (snapshot_module_read_dword(m, &copy->sourceA_addr) < 0 ||
        snapshot_module_read_dword(m, &copy->sourceB_addr) < 0 || snapshot_module_read_dword(m, &copy->dest_addr) < 0) {
        return -1;
    }
    return 0;
}

void c64dtvblitter_snapshot_apply(const c64dtvblitter_snapshot_t *copy)
{
    // Copied directly rather than through c64dtvblitter_store, where a restored start bit could
    // set off a blit.
    std::memcpy(blit.regs, copy->regs, sizeof(blit.regs));
    blit.sourceA_addr = copy->sourceA_addr;
    blit.sourceB_addr = copy->sourceB_addr;
    blit.dest_addr = copy->dest_addr;
}

// ---- Settings and options -------------------------------------------------------

static int set_dtv_revision(int value, void *param)
{
    (void)param;
    // Anything but 2 selects revision 3; in this file the revision matters only to the
    // transparency rule in blit_step_write.
    dtv_revision = value == 2 ? 2 : 3;
    return 1;
}

static int set_dtvblitter_log_enabled(int value, void *param)
{
    (void)param;
    dtvblitter_log_enabled = value;
    return 1;
}

static const resource_int_t blitter_resources_int[] = {
    {"DtvRevision", 3, RESOURCE_EVENT_SHARED, 0, &dtv_revision, set_dtv_revision, nullptr},
    {"DtvBlitterLog", 0, RESOURCE_EVENT_NONE, 0, &dtvblitter_log_enabled, set_dtvblitter_log_enabled, nullptr},
    RESOURCE_INT_LIST_END,
};

int c64dtvblitter_resources_init(void) { return resources_register_int(blitter_resources_int); }

void c64dtvblitter_resources_shutdown(void) {}

// The revision comes from the next argument and passes through set_dtv_revision, so "-dtvrev 5"
// selects 3; the log switches carry fixed values.
static const cmdline_option_t blitter_cmdline_options[] = {
    {"-dtvrev", SET_RESOURCE, 1, nullptr, nullptr, "DtvRevision", nullptr, IDCLS_P_REVISION,
     IDCLS_SPECIFY_DTV_REVISION_2_DTV2_3_DTV3},
    {"-dtvblitterlog", SET_RESOURCE, 0, nullptr, nullptr, "DtvBlitterLog", (resource_value_t)1, 0,
     IDCLS_ENABLE_DTV_BLITTER_LOGS},
    {"+dtvblitterlog", SET_RESOURCE, 0, nullptr, nullptr, "DtvBlitterLog", (resource_value_t)0, 0,
     IDCLS_DISABLE_DTV_BLITTER_LOGS},
    CMDLINE_LIST_END,
};

int c64dtvblitter_cmdline_options_init(void) { return cmdline_register_options(blitter_cmdline_options); }
