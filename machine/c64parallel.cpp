// The parallel cable between the userport (CIA2 port B) and true drives with a cable:
// the lines are the AND of the computer's value and every connected drive's value.
#include "machine/c64parallel.h"

#include "drive/drive.h"
#include "drive/drivecpu.h"
#include "drive/driveexp.h"
#include "machine/c64cia.h"
#include "chips/viacore.h"
#include "machine/maincpu.h"

// Keeps one output byte for the computer and one for each of four drives, and combines them when
// either side reads. An idle participant holds 0xFF, which leaves the AND unchanged. Before the
// computer reads, writes or pulses, the connected drives are run up to the main CPU's clock, so
// both sides see changes in the right order.
static uint8_t cpu_value = 0xff;
static uint8_t drive_value[4] = {0xff, 0xff, 0xff, 0xff};

static bool connected(int drive) { return drive_enabled(drive) && drive_parallel_cable(drive) != 0; }

uint8_t parallel_cable_value(void)
{
    uint8_t value = cpu_value;
    for (int drive = 0; drive < 4; drive++) {
        if (connected(drive)) {
            // Any participant can pull a line low: 0xF0 from the computer and 0x3C from a drive
            // read as 0x30.
            value &= drive_value[drive];
        }
    }
    return value;
}

void parallel_cable_drive_write(uint8_t data, int handshake, unsigned int drive)
{
    if (handshake == 1 || handshake == 2) {
        cia2_set_flag();
    }
    // A drive number above 3 stores nothing, though its handshake may already have pulsed FLAG.
    if ((handshake == 0 || handshake == 1) && drive < 4) {
        drive_value[drive] = data;
    }
}

uint8_t parallel_cable_drive_read(int handshake)
{
    if (handshake) {
        cia2_set_flag();
    }
    return parallel_cable_value();
}

void parallel_cable_cpu_execute(void)
{
    for (int drive = 0; drive < 4; drive++) {
        // The drives' CPUs run only once drive_init has set them up.
        if (connected(drive) && drive_initialised) {
            drivecpu_execute(drive_context[drive], maincpu_clk);
        }
    }
}

void parallel_cable_cpu_write(uint8_t data)
{
    // The drives must catch up before the value changes, or they would read the new byte at clocks
    // when the old one was still on the cable.
    parallel_cable_cpu_execute();
    cpu_value = data;
}

uint8_t parallel_cable_cpu_read(void)
{
    parallel_cable_cpu_execute();
    return parallel_cable_value();
}

void parallel_cable_cpu_pulse(void)
{
    parallel_cable_cpu_execute();
    for (int drive = 0; drive < 4; drive++) {
        if (!connected(drive)) {
            continue;
        }
        drive_context_t *drv = drive_context[drive];
        // Cable type 2 signals the drive's PIA. For other types the drive model decides between
        // the CIA's FLAG and the VIA's CB1.
        if (drive_parallel_cable(drive) == 2) {
            drivepia_signal(drv, 0);
        } else {
            const int type = drive_type(drive);
            if (type == 1570 || type == 1571 || type == 1573) {
                if (drv->cia1571 != nullptr) {
                    ciacore_set_flag(drv->cia1571);
                }
            } else if (drv->via1d1541 != nullptr) {
                viacore_signal(drv->via1d1541, VIA_SIG_CB1, VIA_SIG_FALL);
            }
        }
    }
}

// Sets the byte without running the drives, unlike parallel_cable_cpu_write.
void parallel_cable_cpu_undump(uint8_t data) { cpu_value = data; }
