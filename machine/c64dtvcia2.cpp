// CIA2 of the C64DTV ($DD00-$DDFF, NMI): port A selects the VIC bank (bits 0-1 inverted),
// drives the userport PA2 line and the computer's IEC lines and reads CLK and DATA back;
// port B is the userport (parallel cable, RS232, userport printer). $DD01 reads and
// writes reach the DTV's userport devices: the PS/2 mouse, the Hummer ADC and the Hummer
// userport joystick. The TOD and serial registers read $FF on this machine.
#include "drive/iec/iecbus.h"
#include "framework/interrupt.h"
#include "framework/lib.h"
#include "machine/c64cia.h"
#include "machine/c64dtv.h"
#include "machine/c64dtvmem.h"
#include "machine/c64parallel.h"
#include "machine/hummeradc.h"
#include "machine/interrupt_maincpu.h"
#include "machine/maincpu.h"
#include "machine/ps2mouse.h"
#include "media/printer/interface_userport.h"
#include "media/rs232/rsuser.h"
#include "video/vicii/vicii.h"

static cia_context_t *cia2;
static int vbank = 0;

int cia2_vbank(void) { return vbank; }

// ---- Page handlers ---------------------------------------------------------------------

void cia2_store(uint16_t address, uint8_t value)
{
    if ((address & 0x1f) == 1) {
        if (hummeradc_enabled) {
            hummeradc_store(value);
        }
        if (ps2mouse_enabled) {
            ps2mouse_write_lines(value);
        }
    }
    ciacore_store(cia2, address, value);
}

uint8_t cia2_read(uint16_t address)
{
    if ((address & 0x1f) == 1) {
        // The userport devices, not the CIA's port B.
        uint8_t value = 0xff;
        if (ps2mouse_enabled) {
            value = (uint8_t)(ps2mouse_read_lines() | 0x3f);
        }
        if (hummeradc_enabled) {
            value &= (uint8_t)(hummeradc_read() | 0xf8);
        }
        if (c64dtv_hummer_userport_joy) {
            value &= (uint8_t)(~c64dtv_joystick_port(c64dtv_hummer_userport_joy_port) | 0xe0);
        }
        return value;
    }
    const int reg = address & 0x0f;
    if (reg >= CIA_TOD_TEN && reg <= CIA_SDR) {
        return 0xff;
    }
    return ciacore_read(cia2, address);
}

// A peek leaves the IEC bus alone: port A shows the lines as they are, and no drive or
// line-level device is brought up to the clock (which would move their handshakes on).
uint8_t cia2_peek(uint16_t address)
{
    if ((address & 0x0f) == CIA_PRA) {
        const uint8_t out = (uint8_t)((cia2->regs[CIA_PRA] | ~cia2->regs[CIA_DDRA]) & 0x3f);
        return (uint8_t)(out | iecbus_cpu_peek());
    }
    return ciacore_peek(cia2, address);
}

void cia2_set_flag(void) { ciacore_set_flag(cia2); }
void cia2_set_sdr(uint8_t value) { ciacore_set_sdr(cia2, value); }

// ---- Hooks -----------------------------------------------------------------------------

static void cia2_set_int(cia_context_t *ctx, int value, uint32_t clock)
{
    interrupt_set_nmi(maincpu_int_status, (unsigned int)ctx->int_num, value, clock);
}

static void cia2_restore_int(cia_context_t *ctx, int value)
{
    interrupt_restore_nmi(maincpu_int_status, (unsigned int)ctx->int_num, value);
}

static void cia2_store_pa(cia_context_t *ctx, uint32_t clock, uint8_t value)
{
    (void)clock;
    if (value == ctx->old_pa) {
        return;
    }
    if (rsuser_enabled && ((value ^ ctx->old_pa) & 0x04)) {
        rsuser_set_tx_bit(value & 0x04);
    }
    const int new_vbank = (~value) & 3;
    if (new_vbank != vbank) {
        vbank = new_vbank;
        c64dtvmem_set_vbank(vbank);
    }
    iecbus_cpu_write((uint8_t)~value, maincpu_clk);
    printer_interface_userport_write_strobe((~value) & 0x04);
}

static void cia2_undump_pa(cia_context_t *ctx, uint32_t clock, uint8_t value)
{
    (void)ctx; (void)clock;
    if (rsuser_enabled) {
        rsuser_set_tx_bit(value & 0x04);
    }
    vbank = (~value) & 3;
    c64dtvmem_set_vbank(vbank);
    iecbus_cpu_undump((uint8_t)~value);
}

static uint8_t cia2_read_pa(cia_context_t *ctx)
{
    const uint8_t out = (uint8_t)((ctx->regs[CIA_PRA] | ~ctx->regs[CIA_DDRA]) & 0x3f);
    return (uint8_t)(out | iecbus_cpu_read(maincpu_clk));
}

static void cia2_store_pb(cia_context_t *ctx, uint32_t clock, uint8_t value)
{
    (void)ctx; (void)clock;
    parallel_cable_cpu_write(value);
    rsuser_write_ctrl(value);
}

static void cia2_pulse_pc(cia_context_t *ctx, uint32_t clock)
{
    (void)clock;
    parallel_cable_cpu_pulse();
    printer_interface_userport_write_data(ctx->old_pb);
}

static void cia2_undump_pb(cia_context_t *ctx, uint32_t clock, uint8_t value)
{
    (void)ctx; (void)clock;
    parallel_cable_cpu_undump(value);
    printer_interface_userport_write_data(value);
    rsuser_write_ctrl(value);
}

static uint8_t cia2_read_pb(cia_context_t *ctx)
{
    const uint8_t input = rsuser_enabled ? rsuser_read_ctrl() : parallel_cable_cpu_read();
    const uint8_t ddr = ctx->regs[CIA_DDRB];
    return (uint8_t)((ctx->regs[CIA_PRB] & ddr) | (input & ~ddr));
}

static void cia2_read_icr_hook(cia_context_t *ctx)
{
    (void)ctx;
    parallel_cable_cpu_execute();
}

// The strobe takes the level the released port shows (PA2 high), so that the KERNAL making
// PA2 an output that stays high is no strobe edge and prints nothing.
static void cia2_reset(cia_context_t *ctx)
{
    printer_interface_userport_write_strobe((~ctx->old_pa) & 0x04);
    printer_interface_userport_write_data(0xff);
    rsuser_write_ctrl(0xff);
    rsuser_set_tx_bit(1);
    vbank = 0;
    c64dtvmem_set_vbank(0);
}

static const cia_hooks_t cia2_hooks = {
    .port_a_undump = cia2_undump_pa,
    .port_b_undump = cia2_undump_pb,
    .port_a_store = cia2_store_pa,
    .port_b_store = cia2_store_pb,
    .sdr_shifted_out = ciacore_hook_nothing_byte,
    .port_a_read = cia2_read_pa,
    .port_b_read = cia2_read_pb,
    .icr_read_hook = cia2_read_icr_hook,
    .sdr_read_hook = ciacore_hook_nothing,
    .set_int_line = cia2_set_int,
    .restore_int_line = cia2_restore_int,
    .reset_hook = cia2_reset,
    .pc_pulse = cia2_pulse_pc,
    .pre_store_hook = vicii_handle_pending_alarms_rmw,
    .pre_read_hook = c64dtvcia_pending_alarms,
    .pre_peek_hook = c64dtvcia_pending_alarms,
};

// ---- Life cycle ------------------------------------------------------------------------

void cia2_setup_context(machine_context_t *machine_ctx)
{
    cia2 = c64dtvcia_new("CIA2", CIA_INT_NMI, &cia2_hooks);
    machine_ctx->cia2 = cia2;
}

void cia2_init(cia_context_t *cia_context)
{
    ciacore_init(cia_context, maincpu_alarm_context, maincpu_int_status, maincpu_clk_guard);
}
