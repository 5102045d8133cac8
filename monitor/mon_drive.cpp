// Disk commands: blocks of the disk image in a unit's virtual drive read into memory, shown
// or written from memory; DOS commands to unit 8's command channel; attaching and detaching
// disk images. A block command works on the unit whose memory space its address is in (unit
// 8 for the computer's).
#include <cstring>
#include <string>

#include "media/attach.h"
#include "media/diskimage/diskimage.h"
#include "media/vdrive/vdrive.h"
#include "monitor/mon_core.h"
#include "monitor/mon_file.h"

namespace {

// Drive 0 is unit 8, drive 1 is unit 9; a negative answer, for a space that is no drive's, falls
// back to 8.
unsigned int unit_of_space(int space)
{
    const int drive = monitor_drive_of_memspace(space);
    return drive >= 0 ? 8u + static_cast<unsigned int>(drive) : 8u;
}

}  // namespace

void mon_drive_block_cmd(bool write, int track, int sector, mon_addr_t address)
{
    // Without an address the default space still picks the unit. The parameter itself stays
    // unchanged, because the read below tests it again to choose between storing the block and
    // showing it.
    mon_addr_t at = mon_addr_is_valid(address) ? address : mon_addr_new(mon_state.default_space, 0);
    // Must come before the space is taken, as both the unit and the memory accesses depend on it.
    mon_addr_resolve_default(&at);
    const int space = mon_addr_space(at);
    vdrive_t *vdrive = file_system_get_vdrive(unit_of_space(space));
    // A unit without an image is refused here too, since the sector calls below use the image.
    if (vdrive == nullptr || vdrive->image == nullptr) {
        mon_out("No disk attached\n");
        return;
    }
    // Negative numbers are stopped before the casts to unsigned, which would turn -1 into a huge
    // track. Numbers that are too high are left to the sector calls to refuse.
    if (track < 0 || sector < 0) {
        mon_out(write ? "Error writing track %d sector %d\n" : "Error reading track %d sector %d\n", track, sector);
        return;
    }
    const uint16_t location = mon_addr_location(at);
    uint8_t block[256] = {};
    if (write) {
        for (unsigned int i = 0; i < sizeof block; i++) {
            // The 256 bytes wrap at the top of memory: from $FF80 they run to $FFFF and on from
            // $0000 to $007F.
            block[i] = mon_get_mem_val(space, static_cast<uint16_t>(location + i));
        }
        // A DOS error (a block outside the disk, a write-protected image) is a failure too.
        if (disk_image_write_sector(vdrive->image, block, static_cast<unsigned int>(track),
                                    static_cast<unsigned int>(sector)) != 0) {
            mon_out("Error writing track %d sector %d\n", track, sector);
            return;
        }
        mon_out("Write data from address $%04x to track %d sector %d\n", location, track, sector);
        return;
    }
    // The sector goes to the local block first, so a failed read leaves memory as it was.
    if (disk_image_read_sector(vdrive->image, block, static_cast<unsigned int>(track),
                               static_cast<unsigned int>(sector)) != 0) {
        mon_out("Error reading track %d sector %d\n", track, sector);
        return;
    }
    if (mon_addr_is_valid(address)) {
        for (unsigned int i = 0; i < sizeof block; i++) {
            mon_set_mem_val(space, static_cast<uint16_t>(location + i), block[i]);
        }
        mon_out("Read track %d sector %d into address $%04x\n", track, sector, location);
        return;
    }
    // No address was given: the block is shown as 16 rows of 16 bytes, each row headed by its
    // offset in the block, so row 3 starts with ">0030".
    for (unsigned int row = 0; row < 16; row++) {
        std::string line;
        char item[8];
        std::snprintf(item, sizeof item, ">%04x", row * 16);
        line += item;
        for (unsigned int i = 0; i < 16; i++) {
            // Sets a second space before bytes 0, 4, 8 and 12, to group the row by fours.
            if (i % 4 == 0) {
                line += ' ';
            }
            std::snprintf(item, sizeof item, " %02x", block[row * 16 + i]);
            line += item;
        }
        line += '\n';
        mon_out_text(line.c_str());
    }
}

// Goes to unit 8 whatever the default space is, and asks only for the virtual drive, not for an
// image in it.
void mon_drive_execute_disk_cmd(const char *text)
{
    vdrive_t *vdrive = file_system_get_vdrive(8);
    if (vdrive == nullptr) {
        mon_out("No disk attached\n");
        return;
    }
    // A null text is sent as an empty command of length 0.
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    vdrive_command_execute(vdrive, reinterpret_cast<const uint8_t *>(text != nullptr ? text : ""),
                           static_cast<unsigned int>(length));
}

// Only devices 8 to 11 reach the disk code; the others just get a message. A successful attach
// prints nothing.
void mon_attach(const char *filename, int device)
{
    if (device == 1) {
        mon_out("Unimplemented.\n");
    } else if (device >= 8 && device <= 11) {
        if (file_system_attach_disk(static_cast<unsigned int>(device), filename) != 0) {
            mon_out("Failed.\n");
        }
    } else if (device == 32) {
        mon_out("Unsupported.\n");  // no cartridge port
    } else {
        mon_out("Unknown device %i.\n", device);
    }
}

// Sorts devices as mon_attach does, but prints nothing for units 8 to 11, whatever the outcome.
void mon_detach(int device)
{
    if (device == 1) {
        mon_out("Unimplemented.\n");
    } else if (device >= 8 && device <= 11) {
        file_system_detach_disk(device);
    } else if (device == 32) {
        mon_out("Unsupported.\n");
    } else {
        mon_out("Unknown device %i.\n", device);
    }
}
