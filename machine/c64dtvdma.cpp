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
#include "framework/snapshot.h"
#include "framework/translate.h"
#include "machine/c64dtvflash.h"
#include "machine/maincpu.h"
#include "machine/mem.h"

// Moves data one memory access per perform_dma_cycle call, driven by a small state machine.
// c64dtvdma_store keeps the registers and, on each store, decides whether to acknowledge an IRQ,
// wait for an event or call start_transfer, which loads the working addresses and count. The
// status field ties this together: 0 is idle, 1 is running or waiting for an event, 2 is finished
// with the IRQ pending. The last write ends the transfer through c64dtvdma_irq_alarm, called
// directly.
c64dtvdma_state_t c64dtvdma_state;

static int dtvdma_log_enabled;  // DtvDMALog

// The engine's state, under a short name.
static c64dtvdma_state_t &dma = c64dtvdma_state;

// A copy goes from DMA_READ_SOURCE straight to DMA_WRITE_DEST; a swap passes through all four
// steps in this order.
enum { DMA_IDLE = 0, DMA_READ_SOURCE, DMA_READ_DEST, DMA_WRITE_SOURCE, DMA_WRITE_DEST };

// The values are the top two bits of the highest address register (0x02 or 0x05), so the masked
// register is used as the type without conversion.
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

// Low byte first: registers holding $34 and $12 give $1234.
static inline int reg16(int low) { return dma.regs[low] | (dma.regs[low + 1] << 8); }

static uint8_t do_dma_read(uint8_t memtype, uint32_t address)
{
    const uint32_t a = address & C64DTV_PHYS_MASK;
    switch (memtype) {
        case MEMTYPE_FLASH:
            return flash_read(a);
        case MEMTYPE_RAM:
            return mem_ram[a];
        case MEMTYPE_RAM_IO:
            // Only $D000-$DFFF of the first 64K reaches the I/O handlers, with their read side
            // effects; $1D020 is plain RAM even with this type.
            if (a >= 0xd000 && a <= 0xdfff) {
                return mem_read_tab_ptr[a >> 8]((uint16_t)a);
            }
            return mem_ram[a];
        default:
            return 0;
    }
}

// Selects the target as do_dma_read does; writes to MEMTYPE_NONE are dropped, where reads give 0.
static void do_dma_write(uint8_t memtype, uint32_t address, uint8_t value)
{
    const uint32_t a = address & C64DTV_PHYS_MASK;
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
    // Clears the registers and abandons a running transfer. The assignment copies into
    // c64dtvdma_state, so the reference stays valid.
    dma = c64dtvdma_state_t{};
}

void c64dtvdma_shutdown(void) {}

static void start_transfer(void)
{
    // With the continue bit set, the source carries on from where the last transfer left it, and
    // so does its memory type; bit 3 does the same for the destination. Otherwise registers $00,
    // $20, $41 give address $012000 and type $40, which is RAM.
    if (!(dma.regs[0x1d] & 0x02)) {
        dma.source_address = (dma.regs[0x02] << 16 | dma.regs[0x01] << 8 | dma.regs[0x00]) & 0x3fffff;
        dma.source_memtype = dma.regs[0x02] & 0xc0;
    }
    if (!(dma.regs[0x1d] & 0x08)) {
        dma.dest_address = (dma.regs[0x05] << 16 | dma.regs[0x04] << 8 | dma.regs[0x03]) & 0x3fffff;
        dma.dest_memtype = dma.regs[0x05] & 0xc0;
    }
    dma.count = reg16(0x0a);
    // A count of 0 stands for 65536 bytes, the one length that 16 bits cannot hold.
    if (dma.count == 0) {
        dma.count = 0x10000;
    }
    if (dtvdma_log_enabled && (dma.regs[0x1d] & 0x0a)) {
        log_message(c64dtvdma_log, "Source continue %s, dest continue %s", (dma.regs[0x1d] & 0x02) ? "on" : "off",
                (dma.regs[0x1d] & 0x08) ? "on" : "off");
    }
    // Lines start afresh even when an address is continued.
    dma.source_line_count = 0;
    dma.dest_line_count = 0;
    dma.step_state = DMA_READ_SOURCE;
    dma.status = 1;
    // Latched for the whole transfer, so later stores to register 0x1f do not change whether it
    // ends with an IRQ.
    dma.irq_enable = dma.regs[0x1f] & 0x80;
}

void c64dtvdma_store(uint16_t reg, uint8_t value)
{
    reg &= 0x1f;
    dma.regs[reg] = value;

    // Register 0x1f is evaluated on a store to any register, not just its own. Both values are
    // taken before the acknowledge below clears it, so a start or schedule stored while the IRQ
    // was pending still takes effect in the acknowledging store.
    const int start = dma.regs[0x1f] & 0x01;
    const int scheduled = dma.regs[0x1f] & 0x70;
    dma.scheduled = (uint8_t)scheduled;

    if ((dma.regs[0x1d] & 0x01) && dma.status == 2) {
        if (dtvdma_log_enabled) {
            log_message(c64dtvdma_log, "Clear IRQ");
        }
        dma.regs[0x1f] = 0;
        dma.status &= (uint8_t)~2;
        dma_irq_clear();
        // The acknowledge bit clears itself, so that later stores do not acknowledge the next IRQ
        // unasked.
        dma.regs[0x1d] &= (uint8_t)~0x01;
        dma.irq_enable = 0;
    }

    // Waiting counts as busy: status 1 keeps further stores from starting a transfer, while the
    // idle step state makes perform_dma_cycle do nothing. The return leaves the start bit without
    // effect until the event.
    if (scheduled && dma.status == 0) {
        dma.status = 1;
        if (dtvdma_log_enabled) {
            log_message(c64dtvdma_log, "Scheduled DMA (%02x).", scheduled);
        }
        return;
    }

    if (start && dma.status == 0) {
        start_transfer();
    }
}

void c64dtvdma_trigger_scheduled(int event_bit)
{
    if (dma.scheduled & event_bit) {
        // c64dtvdma_store starts only from status 0, so the waiting state is dropped first. The
        // mask removes the schedule bits, which would make it wait again: $94 becomes $85.
        dma.status = 0;
        dma.scheduled = 0;
        c64dtvdma_store(0x1f, (uint8_t)((dma.regs[0x1f] & 0x8f) | 1));
    }
}

void c64dtvdma_irq_alarm(uint32_t offset, void *data)
{
    (void)offset;
    (void)data;
    // With the IRQ enabled, status goes to 2 and the last line leaves it there; without it, status
    // falls from 1 to 0 and the engine can start again at once.
    if (dma.irq_enable) {
        dma_irq_raise();
        dma.status = 2;
    }
    dma_alarm_unset();
    dma.status &= (uint8_t)~1;
}

// Moves one side's address by its step, or by its modulo at the end of a line.
// The address wraps as a 32-bit value; only its low 21 bits reach memory.
static inline void advance(uint32_t *address, uint16_t *line_count, int forward, int modulo_on, int line_length,
                           int step, int modulo)
{
    const int d = forward ? 1 : -1;
    if (modulo_on) {
        // A line holds one byte more than the length register says: with length 39, the first 39
        // bytes move by the step and the 40th by the modulo. The modulo replaces the step and is
        // not added to it.
        if (*line_count < line_length) {
            (*line_count)++;
            *address += (uint32_t)(d * step);
        } else {
            *line_count = 0;
            *address += (uint32_t)(d * modulo);
        }
    } else {
        (*line_count)++;
        *address += (uint32_t)(d * step);
    }
}

void perform_dma_cycle(void)
{
    // Status 2 stops here too, so a finished transfer stays still until it is acknowledged.
    if (dma.status != 1) {
        return;
    }
    switch (dma.step_state) {
        case DMA_READ_SOURCE:
            if (dma.count == 0) {
                dma.step_state = DMA_IDLE;
                break;
            }
            dma.source_byte = do_dma_read(dma.source_memtype, dma.source_address);
            // For a swap both bytes are read before either is written; otherwise the first write
            // would destroy the byte still needed.
            dma.step_state = (dma.regs[0x1f] & 0x02) ? DMA_READ_DEST : DMA_WRITE_DEST;
            break;
        case DMA_READ_DEST:
            dma.dest_byte = do_dma_read(dma.dest_memtype, dma.dest_address);
            dma.step_state = DMA_WRITE_SOURCE;
            break;
        case DMA_WRITE_SOURCE:
            do_dma_write(dma.source_memtype, dma.source_address, dma.dest_byte);
            dma.step_state = DMA_WRITE_DEST;
            break;
        case DMA_WRITE_DEST: {
            do_dma_write(dma.dest_memtype, dma.dest_address, dma.source_byte);
            const uint8_t ctrl = dma.regs[0x1f];
            const uint8_t mod = dma.regs[0x1e];
            // Both addresses move only after a byte's last write, so all its steps use the same
            // pair. Direction, step and modulo come from the live registers, so a store during a
            // transfer affects the bytes that follow.
            advance(&dma.source_address, &dma.source_line_count, ctrl & 0x04, mod & 0x01, reg16(0x10), reg16(0x06),
                    reg16(0x0c));
            advance(&dma.dest_address, &dma.dest_line_count, ctrl & 0x08, mod & 0x02, reg16(0x12), reg16(0x08),
                    reg16(0x0e));
            dma.count--;
            dma.step_state = dma.count ? DMA_READ_SOURCE : DMA_IDLE;
            break;
        }
        // This must return and not break: the idle check below would otherwise end the waiting
        // transfer before its event.
        default:
            // Scheduled, waiting for its event.
            return;
    }

    // Reached once per byte, in the cycle before its final write; the count still includes that
    // byte, hence the minus one. Types other than flash are shown as RAM.
    if (dtvdma_log_enabled && dma.step_state == DMA_WRITE_DEST) {
        log_message(c64dtvdma_log, "%s from %x (%s) to %x (%s), %d to go", (dma.regs[0x1f] & 0x02) ? "Swapped" : "Copied",
                dma.source_address, dma.source_memtype ? "RAM" : "Flash", dma.dest_address,
                dma.dest_memtype ? "RAM" : "Flash", (int)dma.count - 1);
    }

    if (dma.step_state == DMA_IDLE) {
        c64dtvdma_irq_alarm(0, nullptr);
        // Without this the start bit would remain, and the next store to any register would start
        // the transfer again.
        dma.regs[0x1f] = 0;
    }
}

// ---- Snapshot ----------------------------------------------------------------------

int c64dtvdma_snapshot_write_registers(snapshot_module_t *m)
{
    return snapshot_module_write_byte_array(m, dma.regs, sizeof(dma.regs));
}

// The current working addresses are saved, not the register values, because a later transfer with
// the continue bits set starts from them.
int c64dtvdma_snapshot_write_addresses(snapshot_module_t *m)
{
    if (snapshot_module_write_dword(m, dma.source_address) < 0 ||
        snapshot_module_write_dword(m, dma.dest_address) < 0) {
        return -1;
    }
    return 0;
}

int c64dtvdma_snapshot_read_registers(snapshot_module_t *m, c64dtvdma_snapshot_t *copy)
{
    return snapshot_module_read_byte_array(m, copy->regs, sizeof(copy->regs));
}

// On failure the copy may be partly filled, but the live engine is untouched until
// c64dtvdma_snapshot_apply.
int c64dtvdma_snapshot_read_addresses(snapshot_module_t *m, c64dtvdma_snapshot_t *copy)
{
    if (snapshot_module_read_dword(m, &copy->source_address) < 0 ||
        snapshot_module_read_dword(m, &copy->dest_address) < 0) {
        return -1;
    }
    return 0;
}

// Applying starts nothing by itself: count, step and status keep their present values, and
// register 0x1f is next looked at by c64dtvdma_store.
void c64dtvdma_snapshot_apply(const c64dtvdma_snapshot_t *copy)
{
    std::memcpy(dma.regs, copy->regs, sizeof(dma.regs));
    dma.source_address = copy->source_address;
    dma.dest_address = copy->dest_address;
}

// ---- Settings and options -------------------------------------------------------

static int set_dtvdma_log_enabled(int value, void *param)
{
    (void)param;
    // Any integer is accepted, and nonzero turns logging on.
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
