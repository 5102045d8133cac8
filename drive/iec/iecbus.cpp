// The IEC bus between the computer, the true drives and the line-level IEC devices. The
// participants of each unit decide the pair of handlers behind the computer's IEC port:
// nobody on the lines (the computer reads back its own outputs), one true drive on unit 8
// or 9 alone, or the general pair that runs every drive and the line-level devices. Before
// the computer looks at or changes its lines, whoever is on them is brought up to its
// clock, so that every line change made earlier is on the bus; the line-level devices look
// again right after the computer's change.
#include "drive/iec/iecbus.h"

#include "media/serial/iecdevice.h"

namespace {

iecbus_t bus;

// Participation bits of a unit, and the global ones ORed in when a unit's status is looked up.
constexpr unsigned int bit_virtual_devices = 1;
constexpr unsigned int bit_iec_device = 2;
constexpr unsigned int bit_drive_type = 4;
constexpr unsigned int bit_true_drive = 8;

unsigned int unit_bits[16];
unsigned int global_bits;
int unit_status[16];

uint8_t drive_atn_state = 0x10;  // the computer's ATN (bit 4) last passed to the drives

void no_cpu_undump(uint8_t) {}
const iecbus_machine_hooks_t no_machine = {
    .cpu_undump = no_cpu_undump,
    .update_ports = nullptr,
};
const iecbus_machine_hooks_t *machine = &no_machine;

const iecbus_drive_hooks_t no_drives = {};
const iecbus_drive_hooks_t *drives = &no_drives;

void update_ports(void)
{
    if (machine->update_ports != nullptr) {
        machine->update_ports();
    }
}

bool is_1581(unsigned int unit)
{
    return drives->is_1581 != nullptr && drives->is_1581(unit) != 0;
}

void execute_drive(unsigned int unit, CLOCK clk)
{
    if (drives->execute != nullptr) {
        drives->execute(unit, clk);
    }
}

void execute_all_drives(CLOCK clk)
{
    if (drives->execute_all != nullptr) {
        drives->execute_all(clk);
    }
}

// A drive of the unit follows the computer's (new) lines: an ATN change reaches its chip,
// and its ATN acknowledge is applied to its bus byte.
void pass_atn(unsigned int unit, bool atn_changed)
{
    if (atn_changed && drives->atn_changed != nullptr) {
        drives->atn_changed(unit, (bus.cpu_bus & 0x10) == 0 ? 1 : 0);
    }
    if (drives->execute != nullptr) {
        bus.drv_bus[unit] = iecbus_drive_bus_byte(bus.drv_data[unit], bus.cpu_bus, is_1581(unit));
    }
}

// Sets the computer's lines; true when ATN differs from what the drives were given last.
bool set_cpu_lines(uint8_t value)
{
    machine->cpu_undump(value);
    const uint8_t atn = bus.cpu_bus & 0x10;
    if (atn == drive_atn_state) {
        return false;
    }
    drive_atn_state = atn;
    return true;
}

// ---- The handler pairs ---------------------------------------------------------------------

// Nobody on the lines: the computer reads back its own CLK and DATA outputs.
void cpu_write_nodrive(uint8_t value, CLOCK)
{
    bus.iec_fast_1541 = value;
}

uint8_t cpu_read_nodrive(CLOCK)
{
    return static_cast<uint8_t>((bus.iec_fast_1541 & 0x30) << 2);
}

template <unsigned int unit>
void cpu_write_drive(uint8_t value, CLOCK clk)
{
    execute_drive(unit, clk);
    pass_atn(unit, set_cpu_lines(value));
    update_ports();
}

uint8_t cpu_read_drive(CLOCK clk)
{
    execute_all_drives(clk);
    return bus.cpu_port;
}

void cpu_write_general(uint8_t value, CLOCK clk)
{
    execute_all_drives(clk);
    iec_device_update(clk);
    const bool atn_changed = set_cpu_lines(value);
    for (unsigned int unit = 8; unit < 12; unit++) {
        if (unit_status[unit] == IECBUS_UNIT_TRUEDRIVE) {
            pass_atn(unit, atn_changed);
        }
    }
    update_ports();
    // The line-level devices see the computer's new lines at the cycle they change, as a
    // drive's chips see them: a device that only looked at the next access would start its
    // waits late and could miss a line that the computer pulls and releases in between.
    iec_device_update(clk);
}

uint8_t cpu_read_general(CLOCK clk)
{
    execute_all_drives(clk);
    iec_device_update(clk);
    return bus.cpu_port;
}

void (*cpu_write_handler)(uint8_t value, CLOCK clk) = cpu_write_nodrive;
uint8_t (*cpu_read_handler)(CLOCK clk) = cpu_read_nodrive;

int status_of(unsigned int bits)
{
    if (bits & bit_iec_device) {
        return IECBUS_UNIT_IECDEVICE;
    }
    if ((bits & bit_true_drive) && (bits & bit_drive_type)) {
        return IECBUS_UNIT_TRUEDRIVE;
    }
    return IECBUS_UNIT_NOBODY;
}

void choose_handlers(void)
{
    // Units 4-11 take part in the wired AND; only they count.
    bool nobody = true;
    bool only_drive8 = unit_status[8] == IECBUS_UNIT_TRUEDRIVE;
    bool only_drive9 = unit_status[9] == IECBUS_UNIT_TRUEDRIVE;
    for (unsigned int unit = 4; unit < 12; unit++) {
        if (unit_status[unit] != IECBUS_UNIT_NOBODY) {
            nobody = false;
        }
        if (unit != 8 && unit_status[unit] != IECBUS_UNIT_NOBODY) {
            only_drive8 = false;
        }
        if (unit != 9 && unit_status[unit] != IECBUS_UNIT_NOBODY) {
            only_drive9 = false;
        }
    }

    const bool was_nodrive = cpu_write_handler == cpu_write_nodrive;
    if (nobody) {
        cpu_write_handler = cpu_write_nodrive;
        cpu_read_handler = cpu_read_nodrive;
    } else if (only_drive8) {
        cpu_write_handler = cpu_write_drive<8>;
        cpu_read_handler = cpu_read_drive;
    } else if (only_drive9) {
        cpu_write_handler = cpu_write_drive<9>;
        cpu_read_handler = cpu_read_drive;
    } else {
        cpu_write_handler = cpu_write_general;
        cpu_read_handler = cpu_read_general;
    }
    // While nobody was on the lines only the echo byte followed the computer's writes: the
    // newcomers find the computer's lines as it holds them now.
    if (was_nodrive && !nobody) {
        machine->cpu_undump(bus.iec_fast_1541);
        update_ports();
    }
}

} // namespace

iecbus_t *iecbus_get(void)
{
    return &bus;
}

void iecbus_set_machine_hooks(const iecbus_machine_hooks_t *hooks)
{
    machine = hooks != nullptr ? hooks : &no_machine;
}

void iecbus_set_drive_hooks(const iecbus_drive_hooks_t *hooks)
{
    drives = hooks != nullptr ? hooks : &no_drives;
}

void iecbus_update_ports(void)
{
    update_ports();
}

void iecbus_status_set(unsigned int kind, unsigned int unit, unsigned int enabled)
{
    auto apply = [enabled](unsigned int &bits, unsigned int bit) {
        bits = enabled ? (bits | bit) : (bits & ~bit);
    };
    switch (kind) {
        case IECBUS_STATUS_TRUEDRIVE:
            apply(global_bits, bit_true_drive);
            break;
        case IECBUS_STATUS_DRIVETYPE:
            if (unit < 16) {
                apply(unit_bits[unit], bit_drive_type);
            }
            break;
        case IECBUS_STATUS_IECDEVICE:
            if (unit < 16) {
                apply(unit_bits[unit], bit_iec_device);
            }
            break;
        case IECBUS_STATUS_VIRTUALDEVICES:
            apply(global_bits, bit_virtual_devices);
            break;
        default:
            break;
    }
    for (unsigned int u = 0; u < 16; u++) {
        unit_status[u] = status_of(unit_bits[u] | global_bits);
    }
    choose_handlers();
}

int iecbus_unit_status(unsigned int unit)
{
    return unit < 16 ? unit_status[unit] : IECBUS_UNIT_NOBODY;
}

void iecbus_cpu_write(uint8_t value, CLOCK clk)
{
    cpu_write_handler(value, clk);
}

uint8_t iecbus_cpu_read(CLOCK clk)
{
    return cpu_read_handler(clk);
}

uint8_t iecbus_cpu_peek(void)
{
    return cpu_read_handler == cpu_read_nodrive ? cpu_read_nodrive(0) : bus.cpu_port;
}

void iecbus_cpu_undump(uint8_t value)
{
    machine->cpu_undump(value);
    drive_atn_state = bus.cpu_bus & 0x10;
}

void iecbus_init(void)
{
    for (unsigned int unit = 0; unit < 16; unit++) {
        bus.drv_bus[unit] = 0xff;
        bus.drv_data[unit] = 0xff;
    }
    bus.cpu_bus = 0xff;
    bus.cpu_port = 0xff;
    bus.iec_fast_1541 = 0xff;
    bus.drv_port = 0x85;
    drive_atn_state = 0x10;  // the drives have seen ATN released
}

int iecbus_unit_write(unsigned int unit, uint8_t byte)
{
    if (unit > 15) {
        return 0;
    }
    bus.drv_bus[unit] = byte;
    if (machine->update_ports == nullptr) {
        return 0;
    }
    machine->update_ports();
    return 1;
}

uint8_t iecbus_drive_port_read(void)
{
    return bus.drv_port;
}
