// Loading and saving memory: from and to host files (device 0) or files on the virtual drive
// of units 8-11, with or without the two-byte load address, setting the BASIC pointers after
// a program loaded to the BASIC start, and stepping through the RAM banks when a load runs
// past $FFFF. Also "cd".
#include <cstdio>
#include <string>

#include "framework/hostfs.h"
#include "media/attach.h"
#include "media/charset.h"
#include "media/serial/serial.h"
#include "media/vdrive/vdrive.h"
#include "monitor/mon_core.h"
#include "monitor/mon_file.h"

namespace {

// A file being loaded or saved: a host file, or a channel of a unit's virtual drive.
class transfer_t {
public:
    ~transfer_t() { close(); }

    bool open(const char *name, int device, bool write)
    {
        secondary_ = write ? 1 : 0;
        if (device == 0) {
            file_ = std::fopen(name, write ? "wb" : "rb");
            return file_ != nullptr;
        }
        if (device < 8 || device > 11) {
            return false;
        }
        vdrive_t *vdrive = file_system_get_vdrive(static_cast<unsigned int>(device));
        if (vdrive == nullptr) {
            return false;
        }
        // The drive knows its files by their PETSCII names.
        std::string petscii;
        for (const char *p = name; *p != '\0'; p++) {
            petscii += static_cast<char>(charset_ascii_to_petscii_char(static_cast<uint8_t>(*p)));
        }
        if (petscii.empty()) {
            return false;
        }
        vdrive_ = vdrive;
        if (vdrive_iec_open(vdrive, reinterpret_cast<const uint8_t *>(petscii.data()),
                            static_cast<unsigned int>(petscii.size()), secondary_, nullptr) != 0) {
            close();
            return false;
        }
        return true;
    }

    // The next byte; false at the end of the file. A drive's byte that comes with a status
    // (the end of the file) is still valid: the next read ends the copy.
    bool get(uint8_t *byte)
    {
        if (file_ != nullptr) {
            const int c = std::fgetc(file_);
            if (c == EOF) {
                return false;
            }
            *byte = static_cast<uint8_t>(c);
            return true;
        }
        if (vdrive_ == nullptr || eof_) {
            return false;
        }
        if (vdrive_iec_read(vdrive_, byte, secondary_) != 0) {
            eof_ = true;
        }
        return true;
    }

    bool put(uint8_t byte)
    {
        if (file_ != nullptr) {
            return std::fputc(byte, file_) != EOF;
        }
        return vdrive_ != nullptr && vdrive_iec_write(vdrive_, byte, secondary_) == 0;
    }

    // false when the last of the data did not reach the file.
    bool close()
    {
        bool ok = true;
        if (file_ != nullptr) {
            ok = std::fclose(file_) == 0;
            file_ = nullptr;
        }
        if (vdrive_ != nullptr) {
            ok = vdrive_iec_close(vdrive_, secondary_) == 0 && ok;
            vdrive_ = nullptr;
        }
        return ok;
    }

private:
    FILE *file_ = nullptr;
    vdrive_t *vdrive_ = nullptr;
    unsigned int secondary_ = 0;
    bool eof_ = false;
};

// The bank numbers of "ram00" and "ram1f" of a space, or false when it has no such banks.
bool ram_banks(monitor_interface_t *mi, int *first, int *last)
{
    if (mi == nullptr || mi->bank_from_name == nullptr) {
        return false;
    }
    *first = mi->bank_from_name("ram00");
    *last = mi->bank_from_name("ram1f");
    return *first >= 0 && *last >= *first;
}

}  // namespace

void mon_file_load(const char *filename, int device, mon_addr_t address, bool raw)
{
    transfer_t source;
    if (!source.open(filename, device, false)) {
        mon_out("Cannot open %s.\n", filename);
        return;
    }
    uint16_t load_address = 0;
    if (!raw) {
        uint8_t low = 0, high = 0;
        if (!source.get(&low) || !source.get(&high)) {
            mon_out("Cannot read the load address of %s.\n", filename);
            return;
        }
        load_address = static_cast<uint16_t>(low | (high << 8));
    }

    mon_addr_t target = address;
    if (mon_addr_is_valid(target)) {
        mon_addr_resolve_default(&target);
    } else if (raw) {
        mon_out("No LOAD address given.\n");
        return;
    } else if ((load_address & 0xff) == 0x01 && mon_machine().get_basic_text != nullptr) {
        uint16_t basic_start = 0;
        mon_machine().get_basic_text(&basic_start, nullptr);
        target = mon_addr_new(mon_state.default_space, basic_start);
    } else {
        target = mon_addr_new(mon_state.default_space, load_address);
    }
    const int space = mon_addr_space(target);
    monitor_interface_t *mi = mon_interface(space);
    mon_out("Loading %s", filename);
    mon_out(" from %04X\n", mon_addr_location(target));

    int first_ram = -1, last_ram = -1;
    const bool banked = ram_banks(mi, &first_ram, &last_ram);
    const int bank_before = mi != nullptr ? mi->current_bank : 0;
    unsigned int location = mon_addr_location(target);
    unsigned int count = 0;
    uint8_t byte = 0;
    while (source.get(&byte)) {
        if (location > 0xffff) {
            // Past $FFFF: on into the next RAM bank, or, in any other bank, no further.
            if (!banked || mi->current_bank < first_ram || mi->current_bank > last_ram) {
                mon_out("No room past $FFFF: the rest of the file is not loaded.\n");
                break;
            }
            mi->current_bank = mi->current_bank == last_ram ? first_ram : mi->current_bank + 1;
            mon_out("Crossing 64k boundary.\n");
            location = 0;
        }
        mon_set_mem_val(space, static_cast<uint16_t>(location), byte);
        location++;
        count++;
    }
    if (mi != nullptr) {
        mi->current_bank = bank_before;
    }
    const uint16_t end = static_cast<uint16_t>(location);
    mon_out("to %04X (%x bytes)\n", end, count);
    if (!raw && space == e_comp_space && (mon_addr_location(target) & 0xff) == 0x01 &&
        mon_machine().set_basic_text != nullptr) {
        mon_machine().set_basic_text(mon_addr_location(target), end);
    }
}

void mon_file_save(const char *filename, int device, mon_addr_t start, mon_addr_t end, bool raw)
{
    const long length = mon_evaluate_address_range(&start, &end, true, 0xffff);
    if (length <= 0) {
        mon_out("Invalid range.\n");
        return;
    }
    if (mon_addr_location(end) < mon_addr_location(start)) {
        mon_out("Start address must be below end address.\n");
        return;
    }
    transfer_t dest;
    if (!dest.open(filename, device, true)) {
        mon_out("Cannot open %s.\n", filename);
        return;
    }
    std::printf("Saving file `%s'...\n", filename);
    std::fflush(stdout);
    const int space = mon_addr_space(start);
    const uint16_t from = mon_addr_location(start);
    bool ok = true;
    if (!raw) {
        ok = dest.put(static_cast<uint8_t>(from & 0xff)) && dest.put(static_cast<uint8_t>(from >> 8));
    }
    for (unsigned int at = from; ok && at <= mon_addr_location(end); at++) {
        ok = dest.put(mon_get_mem_val(space, static_cast<uint16_t>(at)));
    }
    if (!dest.close() || !ok) {
        mon_out("Saving for `%s' failed.\n", filename);
    }
}

void mon_change_dir(const char *path)
{
    if (path == nullptr || hostfs_chdir(path) < 0) {
        mon_out("Cannot change to directory `%s':\n", path != nullptr ? path : "");
        return;
    }
    mon_out("Changing to directory: `%s'\n", path);
}
