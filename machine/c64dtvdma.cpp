// DTV DMA engine: copies or swaps bytes between flash, RAM and the I/O area, one step per
// CPU cycle (two cycles a byte, four with swap), with per-side step, direction, line
// length and modulo, scheduled starts and an IRQ at the end.

#include "machine/c64dtvdma.h"

#include <cstring>

#include "framework/alarm.h"
#include "framework/cmdline.h"
#include "framework/interrupt.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/translate.h"
#include "machine/c64dtvflash.h"
#include "machine/maincpu.h"
#include "machine/mem.h"

uint8_t c64dtvdma_regs[32];
int dma_active;
int dma_on_irq;
int dma_source_address;
int dma_dest_address;
int dtvdma_log_enabled;

static int dma_source_memtype;
static int dma_dest_memtype;
static int dma_count;
static int dma_state;  // 0 idle, 1 read source, 2 read dest, 3 write source, 4 write dest
static int dma_source_line_count;
static int dma_dest_line_count;
static uint8_t dma_source_byte;
static uint8_t dma_dest_byte;
static int dma_irq_enable;

enum { DMA_IDLE = 0, DMA_READ_SOURCE, DMA_READ_DEST, DMA_WRITE_SOURCE, DMA_WRITE_DEST };

enum { MEMTYPE_FLASH = 0x00, MEMTYPE_RAM = 0x40, MEMTYPE_RAM_IO = 0x80, MEMTYPE_NONE = 0xc0 };

static log_t c64dtvdma_log = LOG_ERR;
static unsigned int dma_int_num;
static alarm_t *dma_alarm;

static void dma_irq_raise(void) { interrupt_set_irq(maincpu_int_status, dma_int_num, 1, maincpu_clk); }
static void dma_irq_clear(void) { interrupt_set_irq(maincpu_int_status, dma_int_num, 0, maincpu_clk); }
static void dma_alarm_unset(void)
{
    if (dma_alarm) {
        alarm_unset(dma_alarm);
    }
}

static inline int reg16(int low) { return c64dtvdma_regs[low] | (c64dtvdma_regs[low + 1] << 8); }

static uint8_t do_dma_read(int memtype, int address)
{
    const uint32_t a = (uint32_t)address & C64DTV_PHYS_MASK;
    switch (memtype) {
        case MEMTYPE_FLASH:
            return flash_read(a);
        case MEMTYPE_RAM:
            return mem_ram[a];
        case MEMTYPE_RAM_IO:
            if (a >= 0xd000 && a <= 0xdfff) {
                return mem_read_tab_ptr[a >> 8]((uint16_t)a);
            }
            return mem_ram[a];
        default:
            return 0;
    }
}

static void do_dma_write(int memtype, int address, uint8_t value)
{
    const uint32_t a = (uint32_t)address & C64DTV_PHYS_MASK;
    switch (memtype) {
        case MEMTYPE_FLASH:
            flash_store(a, value);
            break;
        case MEMTYPE_RAM:
            mem_ram[a] = value;
            break;
        case MEMTYPE_RAM_IO:
            if (a >= 0xd000 && a <= 0xdfff) {
                mem_write_tab_ptr[a >> 8]((uint16_t)a, value);
            } else {
                mem_ram[a] = value;
            }
            break;
        default:
            break;
    }
}

void c64dtvdma_init(void)
{
    if (c64dtvdma_log == LOG_ERR) {
        c64dtvdma_log = log_open("C64DTVDMA");
    }
    dma_int_num = (unsigned int)interrupt_status_add_source(maincpu_int_status, "C64DTVDMA");
    dma_alarm = alarm_new(maincpu_alarm_context, "C64DTVDMAIrq", c64dtvdma_irq_alarm, nullptr);
}

void c64dtvdma_reset(void)
{
    if (dtvdma_log_enabled) {
        log_message(c64dtvdma_log, "reset");
    }
    std::memset(c64dtvdma_regs, 0, sizeof(c64dtvdma_regs));
    dma_source_address = 0;
    dma_dest_address = 0;
    dma_source_memtype = 0;
    dma_dest_memtype = 0;
    dma_active = 0;
    dma_irq_enable = 0;
    dma_on_irq = 0;
    dma_count = 0;
    dma_state = DMA_IDLE;
    dma_source_byte = 0;
    dma_source_line_count = 0;
    dma_dest_line_count = 0;
}

void c64dtvdma_shutdown(void) {}

static void start_transfer(void)
{
    if (!(c64dtvdma_regs[0x1d] & 0x02)) {
        dma_source_address = (c64dtvdma_regs[0x02] << 16 | c64dtvdma_regs[0x01] << 8 | c64dtvdma_regs[0x00]) & 0x3fffff;
        dma_source_memtype = c64dtvdma_regs[0x02] & 0xc0;
    }
    if (!(c64dtvdma_regs[0x1d] & 0x08)) {
        dma_dest_address = (c64dtvdma_regs[0x05] << 16 | c64dtvdma_regs[0x04] << 8 | c64dtvdma_regs[0x03]) & 0x3fffff;
        dma_dest_memtype = c64dtvdma_regs[0x05] & 0xc0;
    }
    dma_count = reg16(0x0a);
    if (dma_count == 0) {
        dma_count = 0x10000;
    }
    if (dtvdma_log_enabled && (c64dtvdma_regs[0x1d] & 0x0a)) {
        log_message(c64dtvdma_log, "Source continue %s, dest continue %s", (c64dtvdma_regs[0x1d] & 0x02) ? "on" : "off",
                (c64dtvdma_regs[0x1d] & 0x08) ? "on" : "off");
    }
    dma_source_line_count = 0;
    dma_dest_line_count = 0;
    dma_state = DMA_READ_SOURCE;
    dma_active = 1;
    dma_irq_enable = c64dtvdma_regs[0x1f] & 0x80;
}

void c64dtvdma_store(uint16_t reg, uint8_t value)
{
    reg &= 0x1f;
    c64dtvdma_regs[reg] = value;

    const int start = c64dtvdma_regs[0x1f] & 0x01;
    const int scheduled = c64dtvdma_regs[0x1f] & 0x70;
    dma_on_irq = scheduled;

    if ((c64dtvdma_regs[0x1d] & 0x01) && dma_active == 2) {
        if (dtvdma_log_enabled) {
            log_message(c64dtvdma_log, "Clear IRQ");
        }
        c64dtvdma_regs[0x1f] = 0;
        dma_active &= ~2;
        dma_irq_clear();
        c64dtvdma_regs[0x1d] &= (uint8_t)~0x01;
        dma_irq_enable = 0;
    }

    if (scheduled && dma_active == 0) {
        dma_active = 1;
        if (dtvdma_log_enabled) {
            log_message(c64dtvdma_log, "Scheduled DMA (%02x).", scheduled);
        }
        return;
    }

    if (start && dma_active == 0) {
        start_transfer();
    }
}

void c64dtvdma_trigger_scheduled(int event_bit)
{
    if (dma_on_irq & event_bit) {
        dma_active = 0;
        dma_on_irq = 0;
        c64dtvdma_store(0x1f, (uint8_t)((c64dtvdma_regs[0x1f] & 0x8f) | 1));
    }
}

void c64dtvdma_irq_alarm(uint32_t offset, void *data)
{
    (void)offset;
    (void)data;
    if (dma_irq_enable) {
        dma_irq_raise();
        dma_active = 2;
    }
    dma_alarm_unset();
    dma_active &= ~1;
}

// Moves one side's address by its step, or by its modulo at the end of a line.
static inline void advance(int *address, int *line_count, int forward, int modulo_on, int line_length, int step,
                           int modulo)
{
    const int d = forward ? 1 : -1;
    if (modulo_on) {
        if (*line_count < line_length) {
            (*line_count)++;
            *address += d * step;
        } else {
            *line_count = 0;
            *address += d * modulo;
        }
    } else {
        (*line_count)++;
        *address += d * step;
    }
}

void perform_dma_cycle(void)
{
    if (dma_active != 1) {
        return;
    }
    switch (dma_state) {
        case DMA_READ_SOURCE:
            if (dma_count == 0) {
                dma_state = DMA_IDLE;
                break;
            }
            dma_source_byte = do_dma_read(dma_source_memtype, dma_source_address);
            dma_state = (c64dtvdma_regs[0x1f] & 0x02) ? DMA_READ_DEST : DMA_WRITE_DEST;
            break;
        case DMA_READ_DEST:
            dma_dest_byte = do_dma_read(dma_dest_memtype, dma_dest_address);
            dma_state = DMA_WRITE_SOURCE;
            break;
        case DMA_WRITE_SOURCE:
            do_dma_write(dma_source_memtype, dma_source_address, dma_dest_byte);
            dma_state = DMA_WRITE_DEST;
            break;
        case DMA_WRITE_DEST: {
            do_dma_write(dma_dest_memtype, dma_dest_address, dma_source_byte);
            const uint8_t ctrl = c64dtvdma_regs[0x1f];
            const uint8_t mod = c64dtvdma_regs[0x1e];
            advance(&dma_source_address, &dma_source_line_count, ctrl & 0x04, mod & 0x01, reg16(0x10), reg16(0x06),
                    reg16(0x0c));
            advance(&dma_dest_address, &dma_dest_line_count, ctrl & 0x08, mod & 0x02, reg16(0x12), reg16(0x08),
                    reg16(0x0e));
            dma_count--;
            dma_state = dma_count ? DMA_READ_SOURCE : DMA_IDLE;
            break;
        }
        default:
            // Scheduled, waiting for its event.
            return;
    }

    if (dtvdma_log_enabled && dma_state == DMA_WRITE_DEST) {
        log_message(c64dtvdma_log, "%s from %x (%s) to %x (%s), %d to go", (c64dtvdma_regs[0x1f] & 0x02) ? "Swapped" : "Copied",
                dma_source_address, dma_source_memtype ? "RAM" : "Flash", dma_dest_address,
                dma_dest_memtype ? "RAM" : "Flash", dma_count - 1);
    }

    if (dma_state == DMA_IDLE) {
        c64dtvdma_irq_alarm(0, nullptr);
        c64dtvdma_regs[0x1f] = 0;
    }
}

// ---- Settings and options -------------------------------------------------------

static int set_dtvdma_log_enabled(int value, void *param)
{
    (void)param;
    dtvdma_log_enabled = value;
    return 1;
}

static const resource_int_t dma_resources_int[] = {
    {"DtvDMALog", 0, RESOURCE_EVENT_NONE, 0, &dtvdma_log_enabled, set_dtvdma_log_enabled, nullptr},
    RESOURCE_INT_LIST_END,
};

int c64dtvdma_resources_init(void) { return resources_register_int(dma_resources_int); }

void c64dtvdma_resources_shutdown(void) {}

static const cmdline_option_t dma_cmdline_options[] = {
    {"-dtvdmalog", SET_RESOURCE, 0, nullptr, nullptr, "DtvDMALog", (resource_value_t)1, 0, IDCLS_ENABLE_DTV_DMA_LOGS},
    {"+dtvdmalog", SET_RESOURCE, 0, nullptr, nullptr, "DtvDMALog", (resource_value_t)0, 0,
     IDCLS_DISABLE_DTV_DMA_LOGS},
    CMDLINE_LIST_END,
};

int c64dtvdma_cmdline_options_init(void) { return cmdline_register_options(dma_cmdline_options); }
