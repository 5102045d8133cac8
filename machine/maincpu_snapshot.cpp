// The "MAINCPU" snapshot module (version 1.1): clock, registers with the DTV register
// file and mapping, last opcode info, and the interrupt status's clocks and counts.
#include "machine/maincpu.h"

#include "framework/interrupt.h"
#include "framework/log.h"
#include "framework/snapshot.h"

namespace {

// Saves the main CPU's state as a fixed sequence of fields and loads it back. The sequence in the
// write function is the layout, so the read function has to take the fields in the same order.
// Loading gathers the CPU's own values in locals and copies them to the live registers once the
// required reads have succeeded; the interrupt clocks are the exception and go straight into the
// interrupt status.
const char snap_module_name[] = "MAINCPU";
constexpr uint8_t SNAP_MAJOR = 1;
constexpr uint8_t SNAP_MINOR = 1;

// Items 1-23 and the four interrupt clocks; the interrupt counts that follow are optional.
constexpr uint32_t SNAP_REQUIRED_SIZE = 4 + 4 + 2 + 1 + 13 + 2 + 4 + 4 * 4;

uint8_t status_byte(const maincpu_regs_t &r)
{
    return static_cast<uint8_t>((r.p & ~P_SIGN & ~P_ZERO) | (r.n & P_SIGN) | P_UNUSED | (r.z ? 0 : P_ZERO));
}

}  // namespace

int maincpu_snapshot_write_module(snapshot_t *s)
{
    snapshot_module_t *m = snapshot_module_create(s, snap_module_name, SNAP_MAJOR, SNAP_MINOR);
    if (m == nullptr) {
        return -1;
    }
    const maincpu_regs_t &r = maincpu_regs;
    // The 13-byte array starts at r3, so r3 to r15 must stay adjacent in maincpu_regs_t.
    if (snapshot_module_write_dword(m, maincpu_clk) < 0
        || snapshot_module_write_byte(m, r.a) < 0
        || snapshot_module_write_byte(m, r.x) < 0
        || snapshot_module_write_byte(m, r.y) < 0
        || snapshot_module_write_byte(m, r.sp) < 0
        || snapshot_module_write_word(m, static_cast<uint16_t>(r.pc)) < 0
        || snapshot_module_write_byte(m, status_byte(r)) < 0
        || snapshot_module_write_byte_array(m, &r.r3, 13) < 0
        || snapshot_module_write_byte(m, r.acm) < 0
        || snapshot_module_write_byte(m, r.yxm) < 0
        || snapshot_module_write_dword(m, maincpu_last_opcode_info) < 0
        || interrupt_snapshot_write_clocks(m, maincpu_int_status) < 0
        || interrupt_snapshot_write_counts(m, maincpu_int_status) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    return snapshot_module_close(m);
}

int maincpu_snapshot_read_module(snapshot_t *s)
{
    uint8_t major, minor;
    snapshot_module_t *m = snapshot_module_open(s, snap_module_name, &major, &minor);
    if (m == nullptr) {
        return -1;
    }
    // A short module is refused before anything changes.
    if (m->size < SNAPSHOT_MODULE_HEADER_SIZE + SNAP_REQUIRED_SIZE) {
        log_error(LOG_DEFAULT, "MAINCPU: snapshot module too short (%u bytes).", static_cast<unsigned>(m->size));
        snapshot_module_close(m);
        return -1;
    }
    uint32_t clk, opinfo;
    uint8_t a, x, y, sp, status, acm, yxm;
    uint16_t pc;
    uint8_t r3_15[13];
    // The interrupt clocks are read last because they change live state; a failure in an earlier
    // field leaves the CPU as it was.
    if (snapshot_module_read_dword(m, &clk) < 0
        || snapshot_module_read_byte(m, &a) < 0
        || snapshot_module_read_byte(m, &x) < 0
        || snapshot_module_read_byte(m, &y) < 0
        || snapshot_module_read_byte(m, &sp) < 0
        || snapshot_module_read_word(m, &pc) < 0
        || snapshot_module_read_byte(m, &status) < 0
        || snapshot_module_read_byte_array(m, r3_15, 13) < 0
        || snapshot_module_read_byte(m, &acm) < 0
        || snapshot_module_read_byte(m, &yxm) < 0
        || snapshot_module_read_dword(m, &opinfo) < 0
        || interrupt_snapshot_read_clocks(m, maincpu_int_status) < 0) {
        snapshot_module_close(m);
        return -1;
    }
    maincpu_rmw_flag = 0;
    maincpu_clk = clk;
    maincpu_last_opcode_info = opinfo;
    maincpu_regs_t &r = maincpu_regs;
    r.a = a;
    r.x = x;
    r.y = y;
    r.sp = sp;
    r.pc = pc;
    // $7D drops bits 7 and 1, since N and Z are kept in r.n and r.z.
    r.p = status & 0x7d;
    // The whole byte may go in, because status_byte takes just bit 7 back out.
    r.n = status;
    r.z = (status & P_ZERO) ? 0 : 1;
    uint8_t *cells = &r.r3;
    for (int i = 0; i < 13; i++) {
        cells[i] = r3_15[i];
    }
    r.acm = acm;
    r.yxm = yxm;
    // The result is ignored so that a module ending before the counts still loads.
    interrupt_snapshot_read_counts(m, maincpu_int_status);
    return snapshot_module_close(m);
}
