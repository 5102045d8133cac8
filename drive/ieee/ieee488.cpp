// The IEEE-488 bus: wired-AND control lines and data bus shared by the IEEE-488 drives and
// the emulated device side, which follows the handshake only once ATN has been pulled.
#include "drive/ieee/ieee488.h"

ieee488_lines_t ieee488_lines;
uint8_t ieee488_bus = 0xff;

namespace {

// Each participant's byte on the data bus.
enum { BUS_COMPUTER, BUS_DRV0, BUS_DEVICE, BUS_DRV1, BUS_NUM };
uint8_t bus_bytes[BUS_NUM] = { 0xff, 0xff, 0xff, 0xff };

int emulation = 0;
ieee488_state_t state = IEEE488_WAIT_ATN;

enum event_t {
    ATN_LOW,
    ATN_HIGH,
    DAV_LOW,
    DAV_HIGH,
    NDAC_LOW,
    NDAC_HIGH,
    NRFD_LOW,
    NRFD_HIGH,
};

// The device side. Waiting, it reacts to "ATN low" only, and nothing on this machine pulls
// ATN: every other event finds it waiting and is ignored.
void device_event(event_t event)
{
    if (state == IEEE488_WAIT_ATN) {
        if (event == ATN_LOW) {
            state = IEEE488_IN1;
        }
        return;
    }
    // A command byte under ATN would be taken here; ATN going high ends it.
    if (event == ATN_HIGH) {
        state = IEEE488_WAIT_ATN;
    }
}

void pull(uint8_t &line, uint8_t bit, event_t event)
{
    const bool was_released = line == 0;
    line |= bit;
    if (was_released && emulation) {
        device_event(event);
    }
}

void release(uint8_t &line, uint8_t mask, event_t event)
{
    const bool was_pulled = line != 0;
    line &= mask;
    if (was_pulled && line == 0 && emulation) {
        device_event(event);
    }
}

void update_bus(void)
{
    ieee488_bus = bus_bytes[BUS_COMPUTER] & bus_bytes[BUS_DRV0] & bus_bytes[BUS_DEVICE] & bus_bytes[BUS_DRV1];
}

} // namespace

ieee488_state_t ieee488_device_state(void)
{
    return state;
}

void set_dav(uint8_t bit) { pull(ieee488_lines.dav, bit, DAV_LOW); }
void clr_dav(uint8_t mask) { release(ieee488_lines.dav, mask, DAV_HIGH); }
void set_nrfd(uint8_t bit) { pull(ieee488_lines.nrfd, bit, NRFD_LOW); }
void clr_nrfd(uint8_t mask) { release(ieee488_lines.nrfd, mask, NRFD_HIGH); }
void set_ndac(uint8_t bit) { pull(ieee488_lines.ndac, bit, NDAC_LOW); }
void clr_ndac(uint8_t mask) { release(ieee488_lines.ndac, mask, NDAC_HIGH); }
void set_eoi(uint8_t bit) { ieee488_lines.eoi |= bit; }
void clr_eoi(uint8_t mask) { ieee488_lines.eoi &= mask; }

void drv0_set_bus(uint8_t value)
{
    bus_bytes[BUS_DRV0] = value;
    update_bus();
}

void drv1_set_bus(uint8_t value)
{
    bus_bytes[BUS_DRV1] = value;
    update_bus();
}

void ieee488_set_emulation(unsigned int flag)
{
    emulation = flag != 0;
}

void ieee488_reset(void)
{
    ieee488_lines = ieee488_lines_t{};
    for (uint8_t &b : bus_bytes) {
        b = 0xff;
    }
    update_bus();
    state = IEEE488_WAIT_ATN;
}
