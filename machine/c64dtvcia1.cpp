// CIA1 of the C64DTV ($DC00-$DCFF, IRQ): port A drives the keyboard rows and reads
// joystick 2, port B reads the keyboard columns and joystick 1; PB4 is the light pen
// input. The TOD and serial registers read $FF on this machine. Also the RESTORE key.
#include "framework/interrupt.h"
#include "framework/lib.h"
#include "framework/util.h"
#include "machine/c64cia.h"
#include "machine/c64dtv.h"
#include "machine/hummeradc.h"
#include "machine/joystick.h"
#include "machine/keyboard.h"
#include "machine/maincpu.h"
#include "media/rs232/rsuser.h"
#include "video/vicii/vicii.h"

// Register accesses go through ciacore, which calls back through cia1_hooks for what the pins do.
// Port reads combine the output latches with the latched key matrix and the joysticks, where a low
// level from one of them wins; port writes and key changes can also trigger the light pen. The
// page handlers use the pointer below, so cia1_setup_context must run before them, and cia1_init
// then ties the context to the CPU's alarms and interrupts. c64dtvcia_new builds the contexts of
// both CIAs.
static cia_context_t *cia1;
// Stays -1 until c64dtv_keyboard_init registers the NMI source; until then RESTORE changes are
// dropped.
static int restore_source = -1;
// 1 while no latched row has bit 4 set; kept between hook calls so that only the change from idle
// to pressed counts.
static int column4_idle = 1;

uint8_t c64dtv_joystick_port(int port) { return joystick_port_value(port); }

// Joystick port 1 or 2 as CIA1 sees it: the userport joystick takes its port away.
static uint8_t cia1_joystick(int port)
{
    // Joystick bits are 1 when pressed, so the 0 returned for a taken port means nothing is
    // pressed.
    if ((c64dtv_hummer_userport_joy || hummeradc_enabled) && c64dtv_hummer_userport_joy_port == port) {
        return 0;
    }
    return c64dtv_joystick_port(port);
}

// ---- Page handlers ---------------------------------------------------------------------

void cia1_store(uint16_t address, uint8_t value) { ciacore_store(cia1, address, value); }

uint8_t cia1_read(uint16_t address)
{
    const int reg = address & 0x0f;
    // These registers are answered before ciacore is called, so its read hooks do not run for
    // them. The mask repeats the 16 registers through the page.
    if (reg >= CIA_TOD_TEN && reg <= CIA_SDR) {
        return 0xff;
    }
    return ciacore_read(cia1, address);
}

uint8_t cia1_peek(uint16_t address) { return ciacore_peek(cia1, address); }

void cia1_vicii_store_hook(uint8_t value) { (void)value; }

// ---- Hooks -----------------------------------------------------------------------------

static void cia1_set_int(cia_context_t *ctx, int value, uint32_t clock)
{
    interrupt_set_irq(maincpu_int_status, (unsigned int)ctx->int_num, value, clock);
}

static void cia1_restore_int(cia_context_t *ctx, int value)
{
    interrupt_restore_irq(maincpu_int_status, (unsigned int)ctx->int_num, value);
}

static void cia1_store_pa(cia_context_t *ctx, uint32_t clock, uint8_t value)
{
    (void)ctx; (void)clock;
    // CIA1 looking at the key matrix is the machine scanning its keyboard.
    keyboard_note_read(maincpu_clk);
    // A held key in column 4 pulls PB4 low once its row is driven low. With row 2 latched as $10,
    // storing $FB (bit 2 low) triggers the pen.
    for (int row = 0; row < 8; row++) {
        if ((keyboard_latched_row(row) & 0x10) && !(value & (1 << row))) {
            vicii_trigger_light_pen(maincpu_clk);
        }
    }
}

static void cia1_store_pb(cia_context_t *ctx, uint32_t clock, uint8_t value)
{
    // Only the fall of PB4 from 1 to 0 counts; storing a low bit again does nothing.
    if ((ctx->old_pb & 0x10) && !(value & 0x10)) {
        vicii_trigger_light_pen(clock);
    }
}

static void cia1_store_sdr(cia_context_t *ctx, uint8_t byte)
{
    (void)ctx;
    if (rsuser_enabled) {
        rsuser_tx_byte(byte);
    }
}

static uint8_t cia1_read_pa(cia_context_t *ctx)
{
    const uint8_t joy1 = cia1_joystick(1);
    const uint8_t joy2 = cia1_joystick(2);
    // A pressed joystick 1 pulls port B lines low just as an output does, so it selects columns
    // too: old_pb $FF with joystick bits $10 gives $EF, and column 4 is scanned.
    const uint8_t columns = (uint8_t)(ctx->old_pb & ~joy1);
    uint8_t value = 0xff;
    if (columns != 0xff) {
        keyboard_note_read(maincpu_clk);  // a column is driven: the machine scans its keyboard
    }
    for (int column = 0; column < 8; column++) {
        if (!(columns & (1 << column))) {
            value &= (uint8_t)~keyboard_latched_column(column);
        }
    }
    // Input bits float high through ~DDRA, and output bits follow the latch. With DDRA 0, no keys
    // and joystick 2 at $01, the result is $FE.
    return (uint8_t)(value & (ctx->regs[CIA_PRA] | ~ctx->regs[CIA_DDRA]) & ~joy2);
}

static uint8_t cia1_read_pb(cia_context_t *ctx)
{
    const uint8_t joy1 = cia1_joystick(1);
    const uint8_t joy2 = cia1_joystick(2);
    // The mirror of cia1_read_pa: here joystick 2 can pull rows low and so bring keys into the
    // port B value.
    const uint8_t rows = (uint8_t)(ctx->old_pa & ~joy2);
    uint8_t value = 0xff;
    if (rows != 0xff) {
        keyboard_note_read(maincpu_clk);  // a row is driven: the machine scans its keyboard
    }
    for (int row = 0; row < 8; row++) {
        if (!(rows & (1 << row))) {
            value &= (uint8_t)~keyboard_latched_row(row);
        }
    }
    // With row 0 low, bits 0 and 1 of the Hummer's joystick appear as columns 0 and 1. The port is
    // read directly because cia1_joystick returns 0 for it while the ADC is enabled.
    if (hummeradc_enabled && !(rows & 0x01)) {
        value &= (uint8_t)~(c64dtv_joystick_port(c64dtv_hummer_userport_joy_port) & 0x03);
    }
    return (uint8_t)(value & (ctx->regs[CIA_PRB] | ~ctx->regs[CIA_DDRB]) & ~joy1);
}

static const cia_hooks_t cia1_hooks = {
    .port_a_undump = ciacore_hook_nothing_port,
    .port_b_undump = ciacore_hook_nothing_port,
    .port_a_store = cia1_store_pa,
    .port_b_store = cia1_store_pb,
    .sdr_shifted_out = cia1_store_sdr,
    .port_a_read = cia1_read_pa,
    .port_b_read = cia1_read_pb,
    .icr_read_hook = ciacore_hook_nothing,
    .sdr_read_hook = ciacore_hook_nothing,
    .set_int_line = cia1_set_int,
    .restore_int_line = cia1_restore_int,
    .reset_hook = ciacore_hook_nothing,
    .pc_pulse = ciacore_hook_nothing_clock,
    .pre_store_hook = vicii_handle_pending_alarms_rmw,
    .pre_read_hook = c64dtvcia_pending_alarms,
    .pre_peek_hook = c64dtvcia_pending_alarms,
};

// ---- Life cycle ------------------------------------------------------------------------

void c64dtvcia_pending_alarms(void) { vicii_handle_pending_alarms(0); }

// The hooks are copied by value after ciacore_setup_context, so the ones passed in stand whatever
// the setup leaves there.
cia_context_t *c64dtvcia_new(const char *name, int irq_kind, const cia_hooks_t *hooks)
{
    cia_context_t *cia = (cia_context_t *)lib_calloc(1, sizeof(cia_context_t));
    cia->prv = nullptr;
    cia->context = nullptr;
    cia->rmw_flag = &maincpu_rmw_flag;
    cia->clk_ptr = &maincpu_clk;
    cia->tod_ticks = 100000;
    cia->myname = lib_strdup(name);
    cia->irq_kind = irq_kind;
    ciacore_setup_context(cia);
    cia->hooks = *hooks;
    return cia;
}

void cia1_setup_context(machine_context_t *machine_ctx)
{
    cia1 = c64dtvcia_new("CIA1", CIA_INT_IRQ, &cia1_hooks);
    machine_ctx->cia1 = cia1;
}

void cia1_init(cia_context_t *cia_context)
{
    ciacore_init(cia_context, maincpu_alarm_context, maincpu_int_status, maincpu_clk_guard);
}

// ---- RESTORE key and the keyboard's hook ----------------------------------------------

void c64dtv_restore_key_set(int pressed)
{
    if (restore_source < 0) {
        return;
    }
    // The NMI line follows the key's level: it is set while RESTORE is held and released with it.
    interrupt_set_nmi(maincpu_int_status, (unsigned int)restore_source, pressed ? 1 : 0, maincpu_clk);
}

void c64dtv_keyboard_matrix_hook(const int *latched_rows)
{
    int idle = 1;
    for (int row = 0; row < 8; row++) {
        if (latched_rows[row] & 0x10) {
            idle = 0;
        }
    }
    // A second key in column 4 while one is already held triggers nothing; all of them must be
    // released first. Unlike in cia1_store_pa, the driven rows do not matter here.
    if (column4_idle && !idle) {
        vicii_trigger_light_pen(maincpu_clk);
    }
    column4_idle = idle;
}

void c64dtv_keyboard_init(void)
{
    restore_source = interrupt_status_add_source(maincpu_int_status, "RestoreKEY");
    keyboard_register_machine_hook(c64dtv_keyboard_matrix_hook);
}
