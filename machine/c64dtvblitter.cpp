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
#include "framework/translate.h"
#include "machine/c64dtvdma.h"
#include "machine/maincpu.h"
#include "machine/mem.h"

uint8_t c64dtvblitter_regs[32];
int blitter_active;
int blitter_on_irq;
int blit_sourceA_addr;
int blit_sourceB_addr;
int blit_dest_addr;
int dtv_revision = 3;
int dtvblitter_log_enabled;

// One source stream's fetch cache: the last 32-bit word and its word address.
struct blit_cache_t {
    uint32_t word;
    int address;  // -1 when empty
};

static int blit_count;
static int blit_state;  // 0 done, 1 read A, 2 read B, 3 write
static int blit_sourceA_line_count;
static int blit_sourceB_line_count;
static int blit_dest_line_count;
static blit_cache_t blit_cacheA = {0, -1};
static blit_cache_t blit_cacheB = {0, -1};
static int blit_sourceA_fetched;
static uint8_t blit_sourceA_byte;
static uint8_t blit_sourceB_byte;
static uint8_t blit_sourceA_prev;
static int blit_irq_enable;

enum { BLIT_DONE = 0, BLIT_READ_A, BLIT_READ_B, BLIT_WRITE };

static log_t c64dtvblitter_log = LOG_ERR;
static unsigned int blitter_int_num;
static alarm_t *blitter_alarm;

static void blitter_irq_raise(void) { interrupt_set_irq(maincpu_int_status, blitter_int_num, 1, maincpu_clk); }
static void blitter_irq_clear(void) { interrupt_set_irq(maincpu_int_status, blitter_int_num, 0, maincpu_clk); }
static void blitter_alarm_set(CLOCK cycles)
{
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

static inline int reg16(int low) { return c64dtvblitter_regs[low] | (c64dtvblitter_regs[low + 1] << 8); }

static inline int reg_address(int low)
{
    return ((c64dtvblitter_regs[low + 2] << 16 | c64dtvblitter_regs[low + 1] << 8 | c64dtvblitter_regs[low]) &
            0x3fffff)
           << 4;
}

void c64dtvblitter_init(void)
{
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
    std::memset(c64dtvblitter_regs, 0, sizeof(c64dtvblitter_regs));
    c64dtvblitter_regs[0x07] = 0x10;
    c64dtvblitter_regs[0x0f] = 0x10;
    c64dtvblitter_regs[0x17] = 0x10;
    blit_sourceA_addr = 0;
    blit_sourceB_addr = 0;
    blit_dest_addr = 0;
    blitter_on_irq = 0;
    blit_count = 0;
    blit_state = BLIT_DONE;
    blitter_active = 0;
    blit_irq_enable = 0;
    blit_sourceA_fetched = 0;
    blit_sourceA_byte = 0;
    blit_sourceB_byte = 0;
    blit_sourceA_prev = 0;
    blit_sourceA_line_count = 0;
    blit_sourceB_line_count = 0;
    blit_dest_line_count = 0;
    blit_cacheA = {0, -1};
    blit_cacheB = {0, -1};
}

void c64dtvblitter_shutdown(void) {}

// Takes the byte at `address` (in sixteenths) through the cache; returns 1 when a new
// word had to be fetched.
static inline int cached_read(blit_cache_t *cache, int address, uint8_t *byte)
{
    const int a = (address >> 4) & C64DTV_PHYS_MASK;
    const int word_address = a & 0x1ffffc;
    int fetched = 0;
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
            return (uint8_t)(b + a);
        default:
            return (uint8_t)(a - b);
    }
}

// Moves one stream by its step (sixteenths), or by its modulo (whole bytes, dropping the
// sixteenths) at the end of a line. Returns 1 at the end of a line.
static inline int advance(int *address, int *line_count, int forward, int line_length, int step, int modulo)
{
    const int d = forward ? 1 : -1;
    if (*line_count < line_length) {
        (*line_count)++;
        *address += d * step;
        return 0;
    }
    *line_count = 0;
    *address = ((*address >> 4) + d * modulo) << 4;
    return 1;
}

static void blit_step_write(int *ticks)
{
    const uint8_t transparency = c64dtvblitter_regs[0x1b];
    int write;
    switch (transparency & 0x06) {
        case 0x02:
            write = blit_sourceA_byte == 0;
            break;
        case 0x04:
            write = blit_sourceA_byte != 0;
            break;
        default:
            write = 1;
            break;
    }
    if (!write && dtv_revision == 2 && blit_sourceA_fetched) {
        write = 1;
    }
    const int minterm = (c64dtvblitter_regs[0x1e] >> 3) & 7;
    if (write) {
        const int shift = c64dtvblitter_regs[0x1e] & 7;
        const uint8_t shifted = (uint8_t)((blit_sourceA_prev << (8 - shift)) | (blit_sourceA_byte >> shift));
        blit_sourceA_prev = blit_sourceA_byte;
        mem_ram[(blit_dest_addr >> 4) & C64DTV_PHYS_MASK] = minterm_result(minterm, shifted, blit_sourceB_byte);
        *ticks += 32;
    } else {
        *ticks += 1;
    }
    if (dtvblitter_log_enabled) {
        log_message(c64dtvblitter_log, "Blitter: %s %x.%x/%x.%x to %x.%x, %d to go, minterm %d", write ? "transferred" : "skipped",
                    blit_sourceA_addr >> 4, blit_sourceA_addr & 15, blit_sourceB_addr >> 4, blit_sourceB_addr & 15,
                    blit_dest_addr >> 4, blit_dest_addr & 15, blit_count - 1, minterm);
    }

    const uint8_t ctrl = c64dtvblitter_regs[0x1a];
    if (advance(&blit_sourceA_addr, &blit_sourceA_line_count, ctrl & 0x02, reg16(0x05), c64dtvblitter_regs[0x07],
                reg16(0x03))) {
        blit_sourceA_prev = 0;
    }
    advance(&blit_sourceB_addr, &blit_sourceB_line_count, ctrl & 0x04, reg16(0x0d), c64dtvblitter_regs[0x0f],
            reg16(0x0b));
    advance(&blit_dest_addr, &blit_dest_line_count, ctrl & 0x08, reg16(0x15), c64dtvblitter_regs[0x17], reg16(0x13));

    blit_count--;
    blit_state = blit_count ? BLIT_READ_A : BLIT_DONE;
}

// Runs the whole blit; returns its length in cycles.
static int do_blit(void)
{
    const uint8_t cont = c64dtvblitter_regs[0x1f];
    if (!(cont & 0x02)) {
        blit_sourceA_addr = reg_address(0x00);
    }
    if (!(cont & 0x04)) {
        blit_sourceB_addr = reg_address(0x08);
    }
    if (!(cont & 0x08)) {
        blit_dest_addr = reg_address(0x10);
    }
    if (dtvblitter_log_enabled && (cont & 0x0e)) {
        log_message(c64dtvblitter_log, "sourceA cont %s, sourceB cont %s, dest cont %s", (cont & 0x02) ? "on" : "off",
                    (cont & 0x04) ? "on" : "off", (cont & 0x08) ? "on" : "off");
    }
    blit_count = reg16(0x18);
    blit_sourceA_prev = 0;
    blit_sourceA_line_count = 0;
    blit_sourceB_line_count = 0;
    blit_dest_line_count = 0;
    blit_cacheA.address = -1;
    blit_cacheB.address = -1;
    blit_state = BLIT_READ_A;

    int cycles = 0;
    for (;;) {
        int ticks = 0;
        while (ticks < 32) {
            switch (blit_state) {
                case BLIT_READ_A:
                    if (blit_count == 0) {
                        blit_state = BLIT_DONE;
                        break;
                    }
                    blit_sourceA_fetched = cached_read(&blit_cacheA, blit_sourceA_addr, &blit_sourceA_byte);
                    if (blit_sourceA_fetched) {
                        ticks += 32;
                    }
                    blit_state = BLIT_READ_B;
                    break;
                case BLIT_READ_B:
                    if (c64dtvblitter_regs[0x1b] & 0x01) {
                        blit_sourceB_byte = 0;
                    } else if (cached_read(&blit_cacheB, blit_sourceB_addr, &blit_sourceB_byte)) {
                        ticks += 32;
                    }
                    blit_state = BLIT_WRITE;
                    break;
                case BLIT_WRITE:
                    blit_step_write(&ticks);
                    break;
                default:
                    break;
            }
            if (blit_state == BLIT_DONE) {
                break;
            }
        }
        cycles++;
        if (blit_state == BLIT_DONE) {
            break;
        }
    }
    return cycles;
}

void c64dtvblitter_store(uint16_t reg, uint8_t value)
{
    reg &= 0x1f;
    c64dtvblitter_regs[reg] = value;

    const int start = c64dtvblitter_regs[0x1a] & 0x01;
    const int scheduled = c64dtvblitter_regs[0x1a] & 0x70;
    blitter_on_irq = scheduled;

    if ((c64dtvblitter_regs[0x1f] & 0x01) && blitter_active == 2) {
        if (dtvblitter_log_enabled) {
            log_message(c64dtvblitter_log, "Clear IRQ (%i)", 2);
        }
        blitter_active &= ~2;
        blitter_irq_clear();
        blit_irq_enable = 0;
        c64dtvblitter_regs[0x1f] &= (uint8_t)~0x01;
    }

    if (scheduled && blitter_active == 0) {
        blitter_active = 1;
        if (dtvblitter_log_enabled) {
            log_message(c64dtvblitter_log, "Scheduled Blitter (%02x)", scheduled);
        }
        return;
    }

    if (start && blitter_active == 0) {
        const int cycles = do_blit();
        blitter_active = 1;
        blit_irq_enable = c64dtvblitter_regs[0x1a] & 0x80;
        blitter_alarm_set((uint32_t)cycles);
        c64dtvblitter_regs[0x1a] = 0;
    }
}

void c64dtvblitter_trigger_scheduled(int event_bit)
{
    if (blitter_on_irq & event_bit) {
        blitter_active = 0;
        blitter_on_irq = 0;
        c64dtvblitter_store(0x1a, (uint8_t)((c64dtvblitter_regs[0x1a] & 0x8f) | 1));
    }
}

void c64dtvblitter_irq_alarm(uint32_t offset, void *data)
{
    (void)offset;
    (void)data;
    if (dtvblitter_log_enabled) {
        log_message(c64dtvblitter_log, "IRQ/Done");
    }
    if (blit_irq_enable) {
        blitter_irq_raise();
        blitter_active = 2;
    }
    blitter_alarm_unset();
    blitter_active &= ~1;
    c64dtvdma_trigger_scheduled(0x20);
}

// ---- Settings and options -------------------------------------------------------

static int set_dtv_revision(int value, void *param)
{
    (void)param;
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
