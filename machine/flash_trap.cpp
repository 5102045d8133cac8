// Flash traps: with FlashTrueFS off, the DTV KERNAL's directory search of its flash file
// system gets one entry for the host file of the searched name (from FSFlashDir), and its
// load routine gets that file's bytes. Names come from the emulated program, so only plain
// names inside the directory are opened.

#include "machine/flash_trap.h"

#include <cstring>

#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/rawfile.h"
#include "framework/resources.h"
#include "framework/translate.h"
#include "framework/util.h"
#include "machine/c64dtvmem.h"
#include "machine/maincpu.h"
#include "media/charset.h"

// Two trap handlers stand in for the KERNAL's flash directory search and load.
// flash_trap_seek_next reads the wanted name from emulated memory, opens the host file and hands
// out one 32-byte directory entry per call. It leaves the file open just past its load address,
// and flash_trap_load_body later copies the rest into RAM and closes it. The open file, the name,
// the load address and the entry state are shared between the calls, so a search must come before
// its load. With FlashTrueFS on, both handlers return 0 and touch nothing.
const trap_t flash_traps[] = {
    {"FlashSeekNext", 0xf77f, 0xf782, {0x20, 0x79, 0xf8}, flash_trap_seek_next, c64dtvmem_trap_read,
     c64dtvmem_trap_store},
    {"FlashLoadBody", 0xf7cf, 0xf7d2, {0x20, 0xe9, 0xf7}, flash_trap_load_body, c64dtvmem_trap_read,
     c64dtvmem_trap_store},
    {nullptr, 0, 0, {0, 0, 0}, nullptr, nullptr, nullptr},
};

static log_t flash_trap_log = LOG_ERR;

// The list now installed, kept so that the next flash_trap_init removes exactly those traps.
static const trap_t *installed_traps;

// Opened by a search, then closed by the load, by the next named search or by
// flash_trap_close_file.
static rawfile_t *open_file;
static char name_buffer[256];     // the searched name as the KERNAL gave it (PETSCII)
static unsigned int name_length;
static uint16_t load_address;
static int entry_state = 2;       // 0 the file's entry next, 1 an empty entry, 2 end entries

// Settings.
static char *fsflash_dir;         // FSFlashDir
static int flash_true_fs = 1;     // FlashTrueFS

// Replaces the installed list with the given one. A null list just removes the current traps. Both
// lists end at the first record without a handler.
int flash_trap_init(const trap_t *trap_list)
{
    if (flash_trap_log == LOG_ERR) {
        flash_trap_log = log_open("FlashTrap");
    }
    if (installed_traps) {
        for (const trap_t *t = installed_traps; t->func; t++) {
            traps_remove(t);
        }
        installed_traps = nullptr;
    }
    if (trap_list) {
        for (const trap_t *t = trap_list; t->func; t++) {
            traps_add(t);
        }
        installed_traps = trap_list;
    }
    return 0;
}

void flash_trap_reset(void)
{
    // State 2 makes searches return end entries until a new one starts. The host file is not
    // closed here.
    entry_state = 2;
    name_length = 0;
    load_address = 0;
}

void flash_trap_close_file(void)
{
    if (open_file) {
        rawfile_close(open_file);
        open_file = nullptr;
    }
}

int flash_trap_name_is_safe(const char *name)
{
    if (!name || !*name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
        return 0;
    }
    return std::strpbrk(name, "/\\") == nullptr;
}

// Opens the searched name as a plain host file in FSFlashDir (the name converted from
// PETSCII to ASCII); sets the load address from its first two bytes.
static int open_host_file(void)
{
    char host_name[sizeof(name_buffer)];
    std::memcpy(host_name, name_buffer, sizeof(host_name));
    // The conversion comes before the check, so that the name tested is exactly the name passed to
    // the host.
    charset_convert_string(host_name, 1);
    if (!flash_trap_name_is_safe(host_name)) {
        log_warning(flash_trap_log, "Refusing file name `%s' outside the flash directory.", host_name);
        return -1;
    }
    const char *dir = (fsflash_dir && *fsflash_dir) ? fsflash_dir : nullptr;
    open_file = rawfile_open(host_name, dir, FILEIO_MODE_READ);
    if (!open_file) {
        return -1;
    }
    // Reading these two bytes moves the file position to the contents, where flash_trap_load_body
    // goes on. They stay 0 if the file is empty. Bytes 01 08 give the address 0x0801.
    uint8_t address[2] = {0, 0};
    rawfile_read(open_file, address, 2);
    load_address = util_le_buf_to_u16(address);
    return 0;
}

int flash_trap_seek_next(void)
{
    if (flash_true_fs) {
        return 0;
    }

    // $F8-$FA = $010000: a new search starts with the name at ($BB), length ($B7).
    if (mem_read(0xf8) == 0x00 && mem_read(0xf9) == 0x00 && mem_read(0xfa) == 0x01) {
        name_length = mem_read(0xb7);
        const uint16_t address = (uint16_t)(mem_read(0xbb) | (mem_read(0xbc) << 8));
        // The length is one byte, so at most 255 characters are copied and the cleared 256-byte
        // buffer keeps a closing zero.
        std::memset(name_buffer, 0, sizeof(name_buffer));
        for (unsigned int i = 0; i < name_length; i++) {
            // The cast lets a name that runs past $FFFF continue at $0000.
            name_buffer[i] = (char)mem_read((uint16_t)(address + i));
        }
        // No host file is looked up for an empty name; the search simply reports an entry called
        // DUMMY.
        if (name_length == 0) {
            std::strcpy(name_buffer, "DUMMY");
            name_length = 5;
            entry_state = 0;
        } else {
            // The file of an earlier search must be closed first, or its handle would be lost when
            // open_file is overwritten.
            flash_trap_close_file();
            // A file that can't be opened skips straight to the empty entry, so the search finds
            // nothing.
            entry_state = open_host_file() < 0 ? 1 : 0;
        }
    }

    uint8_t entry[32];
    // A found file gives its entry, then an all-zero entry, then 0xFF entries for as long as the
    // KERNAL keeps asking. A missing file begins at the all-zero entry.
    switch (entry_state) {
        case 0:
            std::memset(entry, 0, sizeof(entry));
            // The name is cut at 24 bytes because the fields behind it start at offset 24. Shorter
            // names are padded with the zeros set above.
            std::memcpy(entry, name_buffer, name_length < 24 ? name_length : 24);
            entry[24] = 0x11;
            entry[25] = 0x10;
            entry[26] = 0x02;
            util_u16_to_le_buf(entry + 27, load_address);
            entry_state = 1;
            break;
        case 1:
            std::memset(entry, 0, sizeof(entry));
            entry_state = 2;
            break;
        default:
            std::memset(entry, 0xff, sizeof(entry));
            break;
    }
    // The entry goes to $0100-$011F through mem_store, so it follows the CPU's view of memory.
    for (int i = 0; i < 32; i++) {
        mem_store((uint16_t)(0x0100 + i), entry[i]);
    }
    return 1;
}

int flash_trap_load_body(void)
{
    if (flash_true_fs) {
        return 0;
    }
    // The destination is a 24-bit physical address, low byte first, from $FB-$FD.
    uint32_t dest = (uint32_t)mem_read(0xfb) | ((uint32_t)mem_read(0xfc) << 8) | ((uint32_t)mem_read(0xfd) << 16);

    if (open_file) {
        uint8_t buffer[4096];
        size_t n;
        while ((n = rawfile_read(open_file, buffer, sizeof(buffer))) > 0) {
            for (size_t i = 0; i < n; i++) {
                // Writes go directly to physical RAM, and the mask wraps them at its end. dest
                // itself is not masked, so the end address below can lie beyond that range.
                mem_ram[dest & C64DTV_PHYS_MASK] = buffer[i];
                dest++;
            }
        }
        flash_trap_close_file();
    }

    // dest now points one past the last byte. Loading 0x200 bytes to 0x010801 ends at 0x010A01, so
    // $FB-$FD become 01 0A 01. Without an open file the start address is returned unchanged.
    const uint8_t low = (uint8_t)(dest & 0xff);
    const uint8_t mid = (uint8_t)((dest >> 8) & 0xff);
    mem_store(0xfb, low);
    mem_store(0xfc, mid);
    mem_store(0xfd, (uint8_t)((dest >> 16) & 0xff));
    // X/Y and $AE/$AF receive the low 16 bits of the end address, as after a normal KERNAL load.
    maincpu_regs.x = low;
    maincpu_regs.y = mid;
    mem_store(0xae, low);
    mem_store(0xaf, mid);
    return 1;
}

// ---- Settings and options -------------------------------------------------------

static int set_fsflash_dir(const char *name, void *param)
{
    (void)param;
    util_string_set(&fsflash_dir, name ? name : "");
    return 0;
}

static int set_flash_true_fs(int value, void *param)
{
    (void)param;
    flash_true_fs = value ? 1 : 0;
    return 0;
}

static const resource_string_t flash_trap_resources_string[] = {
    {"FSFlashDir", ".", RESOURCE_EVENT_NONE, nullptr, &fsflash_dir, set_fsflash_dir, nullptr},
    RESOURCE_STRING_LIST_END,
};

static const resource_int_t flash_trap_resources_int[] = {
    {"FlashTrueFS", 1, RESOURCE_EVENT_SHARED, 0, &flash_true_fs, set_flash_true_fs, nullptr},
    RESOURCE_INT_LIST_END,
};

int flash_trap_resources_init(void)
{
    if (resources_register_string(flash_trap_resources_string) < 0) {
        return -1;
    }
    return resources_register_int(flash_trap_resources_int);
}

void flash_trap_resources_shutdown(void)
{
    lib_free(fsflash_dir);
    // Cleared after freeing, so that a later call sees an unset directory and not a dangling
    // pointer.
    fsflash_dir = nullptr;
}

static const cmdline_option_t flash_trap_cmdline_options[] = {
    {"-fsflash", SET_RESOURCE, 1, nullptr, nullptr, "FSFlashDir", nullptr, IDCLS_P_NAME,
     IDCLS_USE_NAME_AS_DIRECTORY_FOR_FLASH_FILE_SYSTEM_DEVICE},
    {"-trueflashfs", SET_RESOURCE, 0, nullptr, nullptr, "FlashTrueFS", (resource_value_t)1, 0,
     IDCLS_ENABLE_TRUE_HARDWARE_FLASH_FILE_SYSTEM},
    {"+trueflashfs", SET_RESOURCE, 0, nullptr, nullptr, "FlashTrueFS", (resource_value_t)0, 0,
     IDCLS_DISABLE_TRUE_HARDWARE_FLASH_FILE_SYSTEM},
    CMDLINE_LIST_END,
};

int flash_trap_cmdline_options_init(void) { return cmdline_register_options(flash_trap_cmdline_options); }
