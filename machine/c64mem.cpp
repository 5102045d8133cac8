// The C64 ROM images of the DTV: KERNAL and BASIC (8192 bytes each) and the character ROM
// (4096 bytes), their checksum tests and the KERNAL revision patch. Without a flash image
// the flash chip takes its first 64 KB from these images.
#include <cctype>
#include <cstdint>
#include <cstring>

#include "framework/log.h"
#include "framework/resources.h"
#include "framework/sysfile.h"
#include "machine/c64dtv.h"
#include "machine/c64dtvmem.h"

// c64mem_load brings up the DTV memory, switches loading on and then fetches the KERNAL, BASIC and
// character images in that order, stopping at the first failure. Each loader reads into its own
// scratch buffer and copies to the live ROM array once the read has succeeded. The KERNAL path
// then runs its checksum test, which may patch the live image, and afterwards copies the result to
// the trap ROM. Until c64mem_load has set the flag below, the three loaders return 0 and load
// nothing.
int c64dtv_rom_loading_enabled = 0;

static log_t c64mem_log = LOG_ERR;

// KERNAL revision patch: per record the byte count, the address, then one column of values
// per target revision (0, 3, 67 "sx", 100 / 4064). A count of 0 ends the table.
struct kernal_patch_t {
    // Also the number of bytes used in the chosen column, so it must not exceed 2.
    int count;
    uint16_t address;
    // Indexed by target column first, then by byte offset from the address.
    uint8_t values[4][2];
};

// The $FF80 record rewrites the revision byte itself, so kernal_revision reports the new number
// after a patch: 0x43 is 67 and 0x64 is 100. Targets 100 and 4064 share the last column.
static const kernal_patch_t kernal_patches[] = {
    {1, 0xe535, {{0x0e}, {0x0e}, {0x06}, {0x01}}},
    {1, 0xff80, {{0x00}, {0x03}, {0x43}, {0x64}}},
    {2, 0xfff8, {{0x42, 0x59}, {0x42, 0x59}, {0x42, 0x59}, {0x00, 0x00}}},
    {0, 0, {}},
};

// The revision byte of the loaded KERNAL image ($FF80).
static int kernal_revision(void) { return mem_kernal_rom[0x1f80]; }

// Adds the bytes modulo 65536. An 8 KB image can sum to 8192 * 255 = 2088960, so the wrap is part
// of the reference sums.
static uint16_t sum16(const uint8_t *data, int size)
{
    uint16_t sum = 0;
    for (int i = 0; i < size; i++) {
        sum = (uint16_t)(sum + data[i]);
    }
    return sum;
}

// Returns 0 when the patch is installed or nothing needs doing, and -1 for a revision it can't
// produce. All tests come before the first write, so a refused request leaves the ROM unchanged.
int c64mem_patch_kernal(const char *text)
{
    if (text == nullptr || *text == '\0') {
        return 0;
    }
    int rev = 0;
    bool digits = true;
    // The whole string is tested before it is converted, so "3x" is refused and not read as 3.
    for (const char *p = text; *p; p++) {
        if (!std::isdigit((unsigned char)*p)) {
            digits = false;
            break;
        }
    }
    if (digits) {
        long value = 0;
        // Stopping at 100000 keeps a long digit string from overflowing: "12345678" ends as
        // 123456, which the switch below then refuses.
        for (const char *p = text; *p && value < 100000; p++) {
            value = value * 10 + (*p - '0');
        }
        rev = (int)value;
    } else if ((text[0] == 's' || text[0] == 'S') && (text[1] == 'x' || text[1] == 'X') && text[2] == '\0') {
        rev = 67;
    } else {
        log_error(LOG_DEFAULT, "Invalid ROM revision `%s'.", text);
        return -1;
    }

    if (kernal_revision() == rev) {
        log_warning(LOG_DEFAULT, "ROM not patched: Already revision #%d.", rev);
        return 0;
    }
    if (rev < 0) {
        rev = 0;
    }
    int column;
    switch (rev) {
        case 0: column = 0; break;
        case 3: column = 1; break;
        case 67: column = 2; break;
        case 100:
        case 4064: column = 3; break;
        default:
            log_error(LOG_DEFAULT, "Cannot patch ROM to revision #%d.", rev);
            return -1;
    }

    log_message(LOG_DEFAULT, "Installing ROM patch for revision #%d:", rev);
    for (const kernal_patch_t *p = kernal_patches; p->count > 0; p++) {
        log_message(LOG_DEFAULT, "%.4X (%d byte%s)", p->address, p->count, p->count > 1 ? "s" : "");
        for (int i = 0; i < p->count; i++) {
            // The mask turns a CPU address into an offset in the 8 KB image: $E535 becomes 0x0535
            // and $FF80 becomes 0x1F80.
            mem_kernal_rom[(p->address + i) & 0x1fff] = p->values[column][i];
        }
    }
    log_message(LOG_DEFAULT, "Patch installed.");
    return 0;
}

int c64mem_kernal_check(void)
{
    const uint16_t sum = sum16(mem_kernal_rom, 0x2000);
    const int rev = kernal_revision();
    log_message(c64mem_log, "Kernal rev #%d.", rev);

    // The revision byte selects which sums count as known. Revision 3 has two accepted sums, and a
    // revision byte without an entry here is not reported.
    const bool unknown = (rev == 0 && sum != 50955) || (rev == 3 && sum != 50954 && sum != 50633) ||
                         (rev == 67 && sum != 50955) || (rev == 100 && sum != 49680);
    if (unknown) {
        log_warning(c64mem_log, "Warning: Unknown Kernal image.  Sum: %d ($%04X).", sum, sum);
        // An unknown image stays loaded but is not patched, because the patch addresses are only
        // known to fit the listed images.
        return 0;
    }
    if (c64dtv_kernal_rev != nullptr && *c64dtv_kernal_rev != '\0') {
        if (c64mem_patch_kernal(c64dtv_kernal_rev) < 0) {
            return -1;
        }
    }
    return 0;
}

int c64mem_basic_check(void)
{
    const uint16_t sum = sum16(mem_basic_rom, 0x2000);
    if (sum != 15702) {
        log_warning(c64mem_log, "Warning: Unknown Basic image.  Sum: %d ($%04X).", sum, sum);
    }
    return 0;
}

int c64mem_load_kernal(const char *name)
{
    if (!c64dtv_rom_loading_enabled) {
        return 0;
    }
    int trapfl = 0;
    resources_get_int("VirtualDevices", &trapfl);
    // VirtualDevices is forced to 1 during the load, and both exits below put the saved value
    // back.
    resources_set_int("VirtualDevices", 1);

    // Loaded into a scratch buffer, so that a missing or short file changes nothing.
    static uint8_t image[0x2000];
    if (name == nullptr || sysfile_load(name, image, 0x2000, 0x2000) < 0) {
        log_error(c64mem_log, "Couldn't load kernal ROM `%s'.", name ? name : "");
        resources_set_int("VirtualDevices", trapfl);
        return -1;
    }
    std::memcpy(mem_kernal_rom, image, sizeof(image));
    c64mem_kernal_check();
    // This copy has to follow the check, so that the trap ROM includes any revision patch. A
    // failed patch doesn't fail the load.
    std::memcpy(mem_kernal_trap_rom, mem_kernal_rom, 0x2000);

    resources_set_int("VirtualDevices", trapfl);
    return 0;
}

int c64mem_load_basic(const char *name)
{
    if (!c64dtv_rom_loading_enabled) {
        return 0;
    }
    static uint8_t image[0x2000];
    if (name == nullptr || sysfile_load(name, image, 0x2000, 0x2000) < 0) {
        log_error(c64mem_log, "Couldn't load basic ROM `%s'.", name ? name : "");
        return -1;
    }
    std::memcpy(mem_basic_rom, image, sizeof(image));
    c64mem_basic_check();
    return 0;
}

int c64mem_load_chargen(const char *name)
{
    if (!c64dtv_rom_loading_enabled) {
        return 0;
    }
    static uint8_t image[0x1000];
    if (name == nullptr || sysfile_load(name, image, 0x1000, 0x1000) < 0) {
        log_error(c64mem_log, "Couldn't load character ROM `%s'.", name ? name : "");
        return -1;
    }
    std::memcpy(mem_chargen_rom, image, sizeof(image));
    return 0;
}

int c64mem_load(void)
{
    c64dtvmem_powerup();
    if (c64mem_log == LOG_ERR) {
        c64mem_log = log_open("C64MEM");
    }
    // Must be set before the loaders are called, since they do nothing while it is 0.
    c64dtv_rom_loading_enabled = 1;

    const char *name = nullptr;
    if (resources_get_string("KernalName", &name) < 0 || c64mem_load_kernal(name) < 0) {
        return -1;
    }
    if (resources_get_string("BasicName", &name) < 0 || c64mem_load_basic(name) < 0) {
        return -1;
    }
    if (resources_get_string("ChargenName", &name) < 0 || c64mem_load_chargen(name) < 0) {
        return -1;
    }
    return 0;
}
