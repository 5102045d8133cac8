// DTV flash chip: 2 MB of flash in 31 sectors of 64 KB and eight of 8 KB at the top,
// with sector locks and the JEDEC-style command sequences (byte program, sector and chip
// erase, lockdown, identification, single-pulse program).

#include "machine/c64dtvflash.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/cmdline.h"
#include "framework/hostfs.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/resources.h"
#include "framework/sysfile.h"
#include "framework/translate.h"
#include "framework/util.h"
#include "machine/c64dtvmem.h"
#include "machine/machine.h"
#include "machine/main_lifecycle.h"
#include "system/ui_contract.h"

// The chip's contents, indexed by physical address 0 to $1FFFFF. Commands change it through
// flash_store with the chip's rules; c64dtvflash_direct_store and the image loader write to it
// without them.
uint8_t c64dtvflash_mem[C64DTV_FLASH_SIZE];
// One byte per sector, indexed by c64dtvflash_sector_of: 0 is unlocked, $FF is locked.
// product_id_read hands the byte out as it stands, so those two values are also what a program
// reads as the lock state.
uint8_t c64dtvflash_mem_lock[C64DTV_FLASH_SECTORS];
// Holds one of the FLASH_ values below. 0 is read mode, the state in which flash_read simply
// returns the array.
int c64dtvflash_state;

int dtvflash_log_enabled;

// Settings.
static char *c64dtvflash_filename;  // c64dtvromfilename
// Nonzero lets the flash be written to its file, at shutdown and before another image replaces it.
// It is only half of the permission: save_image also asks for write_back_allowed.
static int c64dtvflash_mem_rw;      // c64dtvromrw

// The default of c64dtvromfilename, and the one name the setter accepts even when its file exists
// but cannot be used.
static const char factory_image_name[] = "dtvrom.bin";

// The flash may be written back to c64dtvflash_filename: it was read whole from that file,
// or the file did not exist yet (a new image, made at shutdown).
static bool write_back_allowed;

// CMD1 to CMD5 count the writes accepted so far in a sequence: two unlock writes and the command
// byte give CMD3 for $80, then two more unlock writes lead to CMD5. The states from PRODUCTID on
// are modes that decide what the next write means. The numbers show outside through
// c64dtvflash_state and the log, so the order matters.
enum {
    FLASH_IDLE = 0,
    FLASH_CMD1,
    FLASH_CMD2,
    FLASH_CMD3,
    FLASH_CMD4,
    FLASH_CMD5,
    FLASH_PRODUCTID,
    FLASH_PROGRAM,
    FLASH_SETCONFIG,
    FLASH_PROGPROT,
    FLASH_SPPROGRAM,
};

// LOG_ERR marks the log as not opened yet; c64dtvflash_init and setter_log both test for it.
static log_t c64dtvflash_log = LOG_ERR;

// The chip's operations are logged only while DtvFlashLog is on.
#define flash_log(...)                                   \
    do {                                                 \
        if (dtvflash_log_enabled) {                      \
            log_message(c64dtvflash_log, __VA_ARGS__);   \
        }                                                \
    } while (0)

// Maps an address to its lock index, 0 to 38. Below $1F0000 the index is the 64 KB block number,
// so $0A1234 is in sector 10; the top 64 KB is split into eight parts, numbered from 31.
int c64dtvflash_sector_of(uint32_t address)
{
    address &= C64DTV_PHYS_MASK_FLASH;
    if (address >= 0x1f0000) {
        // For $1F4000 the shift gives $FA, whose low three bits are 2, so the sector is 33.
        return 31 + ((address >> 13) & 7);
    }
    return (int)(address >> 16);
}

// The address may lie anywhere in the sector; the start is found by masking. flash_store has
// already cut it to 21 bits, which the comparison with $1F0000 relies on.
static void sector_erase(uint32_t address)
{
    uint32_t start, length;
    if (address >= 0x1f0000) {
        // $1F5678 becomes $1F4000, and the 8 KB end at $1F5FFF.
        start = address & 0x1fe000;
        length = 0x2000;
    } else {
        start = address & 0x1f0000;
        length = 0x10000;
    }
    // A locked sector is left as it is, and the writing program gets no sign of that; only the log
    // tells.
    if (c64dtvflash_mem_lock[c64dtvflash_sector_of(address)]) {
        flash_log("flash: ignoring erase (locked) %06x-%06x\n", start, start + length - 1);
        return;
    }
    // Erased flash is all ones. This is the only state from which any value can be programmed,
    // because programming only clears bits.
    std::memset(c64dtvflash_mem + start, 0xff, length);
    flash_log("flash: erased %06x-%06x\n", start, start + length - 1);
}

// The lock is tested for each address, so locked sectors keep their contents while all the others
// go to $FF.
static void chip_erase(void)
{
    for (uint32_t address = 0; address < C64DTV_FLASH_SIZE; address++) {
        if (!c64dtvflash_mem_lock[c64dtvflash_sector_of(address)]) {
            c64dtvflash_mem[address] = 0xff;
        }
    }
    flash_log("flash: chip erased\n");
}

static void byte_program(uint32_t address, uint8_t value)
{
    if (c64dtvflash_mem_lock[c64dtvflash_sector_of(address)]) {
        flash_log("flash: ignoring byte program (locked) %02x to %06x\n", value, address);
        return;
    }
    // Programming can turn ones into zeros but never back: $0F written over $F3 leaves $03.
    // Getting a one again takes an erase.
    c64dtvflash_mem[address] &= value;
    // Logs the byte now in the array, which differs from the requested value when the cell was not
    // erased before.
    flash_log("flash: written %02x to %06x\n", c64dtvflash_mem[address], address);
}

// NULL until the memory map registers its record. flash_store checks both the record and its
// member before calling.
static const c64dtvflash_mem_hooks_t *mem_hooks;

void c64dtvflash_set_mem_hooks(const c64dtvflash_mem_hooks_t *hooks) { mem_hooks = hooks; }

// Every write to the chip goes through this state machine, and the array changes only at the end
// of a complete sequence. A sector erase is $AA to $AAA, $55 to $555, $80 to $AAA, $AA to $AAA,
// $55 to $555 and $30 to an address in the sector, running through states 1 to 5 and back to 0. A
// byte program is $AA, $55, $A0 and then the data byte at its target.
void flash_store(uint32_t address, uint8_t value)
{
    // Taken before the switch changes the state, so that the end of the function can tell whether
    // read mode was entered or left.
    const bool was_reading = c64dtvflash_state == FLASH_IDLE;
    address &= C64DTV_PHYS_MASK_FLASH;
    flash_log("flash_store: addr %x, value %x, mode %i\n", address, value, c64dtvflash_state);
    // Only address bits 1 to 11 count, so $AAA, $AAB and $1AAA all match. The unlock writes
    // therefore work in any 4 KB page of the flash.
    const bool at_aaa = (address & 0xffe) == 0xaaa;
    const bool at_554 = (address & 0xffe) == 0x554;

    switch (c64dtvflash_state) {
        case FLASH_IDLE:
            c64dtvflash_state = (at_aaa && value == 0xaa) ? FLASH_CMD1 : FLASH_IDLE;
            break;
        case FLASH_CMD1:
            // A wrong write drops the sequence. It is not tried as the start of a new one: a
            // second $AA to $AAA here leads to idle, and the program must begin again.
            c64dtvflash_state = (at_554 && value == 0x55) ? FLASH_CMD2 : FLASH_IDLE;
            break;
        case FLASH_CMD2:
            // Idle is the default, so an unknown command byte or a wrong address abandons the
            // sequence.
            c64dtvflash_state = FLASH_IDLE;
            if (at_aaa) {
                switch (value) {
                    case 0xa0:
                        c64dtvflash_state = FLASH_PROGRAM;
                        break;
                    // $80 does nothing by itself. It demands a second pair of unlock writes before
                    // the commands that erase or lock.
                    case 0x80:
                        c64dtvflash_state = FLASH_CMD3;
                        break;
                    case 0x90:
                        c64dtvflash_state = FLASH_PRODUCTID;
                        break;
                    case 0xc0:
                        c64dtvflash_state = FLASH_PROGPROT;
                        break;
                    case 0xd0:
                        c64dtvflash_state = FLASH_SETCONFIG;
                        break;
                    default:
                        break;
                }
            }
            break;
        case FLASH_CMD3:
            c64dtvflash_state = (at_aaa && value == 0xaa) ? FLASH_CMD4 : FLASH_IDLE;
            break;
        case FLASH_CMD4:
            c64dtvflash_state = (at_554 && value == 0x55) ? FLASH_CMD5 : FLASH_IDLE;
            break;
        case FLASH_CMD5:
            c64dtvflash_state = FLASH_IDLE;
            // The address is not compared with $AAA here. For $30 and $60 it selects the sector;
            // $10 and $A0 do not use it.
            switch (value) {
                case 0x30:
                    sector_erase(address);
                    break;
                case 0x10:
                    chip_erase();
                    break;
                case 0x60: {
                    const int sector = c64dtvflash_sector_of(address);
                    // The only place where a lock is set. No command removes it; c64dtvflash_reset
                    // does.
                    c64dtvflash_mem_lock[sector] = 0xff;
                    flash_log("flash: sector %i lockdown\n", sector);
                    break;
                }
                case 0xa0:
                    c64dtvflash_state = FLASH_SPPROGRAM;
                    flash_log("flash: entering single pulse program mode\n");
                    break;
                default:
                    break;
            }
            break;
        case FLASH_PRODUCTID:
            // Identification lasts until $F0 is written, at any address. Other writes are ignored
            // and leave the mode on.
            if (value == 0xf0) {
                c64dtvflash_state = FLASH_IDLE;
            }
            break;
        case FLASH_PROGRAM:
            // One command programs one byte. The state returns to idle even if the sector was
            // locked and nothing changed.
            byte_program(address, value);
            c64dtvflash_state = FLASH_IDLE;
            break;
        case FLASH_SETCONFIG:
            flash_log("flash: set configuration register %02x (unimplemented)\n", value);
            c64dtvflash_state = FLASH_IDLE;
            break;
        case FLASH_PROGPROT:
            if (address == 0x100 && (value & 0x0f) == 0) {
                flash_log("flash: lock protection register (unimplemented)\n");
            } else {
                flash_log("flash: program protection register %x = %02x (unimplemented)\n", address, value);
            }
            c64dtvflash_state = FLASH_IDLE;
            break;
        case FLASH_SPPROGRAM:
            // The state is not changed here, so each further write programs another byte without
            // unlock writes, under the same lock and bit-clearing rules as byte_program. No write
            // value ends this mode; c64dtvflash_reset does.
            if (!c64dtvflash_mem_lock[c64dtvflash_sector_of(address)]) {
                c64dtvflash_mem[address] &= value;
            }
            break;
        default:
            c64dtvflash_state = FLASH_IDLE;
            break;
    }
    // Called only when read mode was entered or left: the step from CMD1 to CMD2 is silent, the
    // first $AA and the final data byte each cause one call. It comes last, so the callback sees
    // the new state and the changed array.
    if (was_reading != (c64dtvflash_state == FLASH_IDLE) && mem_hooks != nullptr
        && mem_hooks->mode_changed != nullptr) {
        mem_hooks->mode_changed();
    }
}

// Answers reads in identification mode; flash_read has already masked the address.
static uint8_t product_id_read(uint32_t address)
{
    const uint32_t in_sector = address >= 0x1f0000 ? (address & 0x1fff) : (address & 0xffff);
    // Offset 4 of each sector gives that sector's lock byte, so $1F2004 reports sector 32. This
    // goes before the table, which has no entry for address 4.
    if (in_sector == 4) {
        return c64dtvflash_mem_lock[c64dtvflash_sector_of(address)];
    }
    // The whole address is compared, not the offset in the sector: $000000 gives $1F, but $010000
    // gives $FF.
    switch (address) {
        case 0x000:
        case 0x001:
            return 0x1f;
        case 0x002:
        case 0x003:
            return 0xc2;
        case 0x006:
        case 0x007:
            return 0x08;
        case 0x100:
        case 0x101:
            return 0xfe;
        case 0x102:
            return 0x78;
        case 0x103:
            return 0x36;
        case 0x104:
            return 0x34;
        case 0x105:
            return 0x64;
        case 0x106:
            return 0x74;
        case 0x107:
            return 0x76;
        case 0x108:
            return 0x2d;
        case 0x109:
            return 0x10;
        default:
            return 0xff;
    }
}

uint8_t flash_read(uint32_t address)
{
    address &= C64DTV_PHYS_MASK_FLASH;
    // Identification is the only mode that changes what is read. In the middle of any other
    // sequence the array still answers.
    if (c64dtvflash_state != FLASH_IDLE) {
        flash_log("flash_read: addr %x, mode %i\n", address, c64dtvflash_state);
        if (c64dtvflash_state == FLASH_PRODUCTID) {
            return product_id_read(address);
        }
    }
    return c64dtvflash_mem[address];
}

// Reads the array whatever the command state, so identification mode does not show here.
uint8_t c64dtvflash_direct_read(uint32_t address) { return c64dtvflash_mem[address & C64DTV_PHYS_MASK_FLASH]; }

// Bypasses the command sequences, the sector locks and the rule that bits can only be cleared: the
// byte simply becomes the value.
void c64dtvflash_direct_store(uint32_t address, uint8_t value)
{
    c64dtvflash_mem[address & C64DTV_PHYS_MASK_FLASH] = value;
}

// Drops a half-finished sequence and unlocks all sectors. The contents stay, as flash keeps its
// data over a reset.
void c64dtvflash_reset(void)
{
    c64dtvflash_state = FLASH_IDLE;
    std::memset(c64dtvflash_mem_lock, 0, sizeof(c64dtvflash_mem_lock));
}

// ---- Image file -------------------------------------------------------------------

// Whether a file exists under that name (a directory counts); its length when it does.
static bool file_exists(const char *name, uint32_t *length = nullptr)
{
    uint32_t len = 0;
    unsigned int isdir = 0;
    if (hostfs_stat(name, &len, &isdir) < 0) {
        return false;
    }
    // A directory reports length 0, which makes save_image refuse it as not being a whole image.
    if (length != nullptr) {
        *length = isdir ? 0 : len;
    }
    return true;
}

static void save_image(const char *name)
{
    // What the flash holds did not come from this file (it was of the wrong size or could
    // not be read), or a file that is not a whole image appeared under the name since:
    // writing would replace the user's file with the ROM fallback.
    uint32_t length = 0;
    // A file that does not exist passes the second test, which is how a new image gets created.
    if (!write_back_allowed || (file_exists(name, &length) && length != C64DTV_FLASH_SIZE)) {
        log_message(c64dtvflash_log, "Not writing C64DTV ROM image %s back: it was not loaded from that file.",
                    name);
        return;
    }
    if (hostfs_write_replacing(name, c64dtvflash_mem, C64DTV_FLASH_SIZE) == 0) {
        log_message(c64dtvflash_log, "Wrote C64DTV ROM image %s.", name);
    } else {
        log_error(c64dtvflash_log, "Writing C64DTV ROM image %s failed.", name);
    }
}

// Reads the image of exactly the flash's size from `name` into `dest`. 0 or -1, logged.
static int read_image(const char *name, uint8_t *dest)
{
    if (load_file(name, dest, C64DTV_FLASH_SIZE, 0) < 0) {
        log_message(c64dtvflash_log, "Reading C64DTV ROM image %s failed.", name);
        return -1;
    }
    log_message(c64dtvflash_log, "Read C64DTV ROM image %s.", name);
    return 0;
}

// Without an image the first 64 KB of the flash get the C64 ROM images.
static void copy_roms_to_flash(void)
{
    // Only the ranges below are written; the rest of the flash is left alone. The character ROM
    // goes in three times, at $1000, $9000 and $D000. The table in create_blank_image lists the
    // same ranges and has to change along with these.
    flash_log("copy ROMs to Flash");
    std::memcpy(c64dtvflash_mem + 0xe000, mem_kernal_rom, 0x2000);
    std::memcpy(c64dtvflash_mem + 0xa000, mem_basic_rom, 0x2000);
    std::memcpy(c64dtvflash_mem + 0x1000, mem_chargen_rom, 0x1000);
    std::memcpy(c64dtvflash_mem + 0x9000, mem_chargen_rom, 0x1000);
    std::memcpy(c64dtvflash_mem + 0xd000, mem_chargen_rom, 0x1000);
}

// Returns 0 when the image was read, -1 when it could not be read and -2 when no name is set. In
// both failing cases the ROM images are put into the flash, so the machine has something to start
// from.
int c64dtvflash_load_image(void)
{
    int result = 0;
    flash_log("loading ROM");
    // Cleared first, so that the path without a file name leaves writing back forbidden.
    write_back_allowed = false;
    if (!c64dtvflash_filename || !*c64dtvflash_filename) {
        log_message(c64dtvflash_log, "No C64DTV ROM image filename specified.");
        result = -2;
    } else if (read_image(c64dtvflash_filename, c64dtvflash_mem) < 0) {
        // A name that is not there yet is a new image: written at shutdown.
        write_back_allowed = !file_exists(c64dtvflash_filename);
        result = -1;
    } else {
        write_back_allowed = true;
        return 0;
    }
    copy_roms_to_flash();
    return result;
}

void c64dtvflash_init(void)
{
    if (c64dtvflash_log == LOG_ERR) {
        c64dtvflash_log = log_open("C64DTVFLASH");
    }
    // The result can be ignored, since a failed load has already put the C64 ROMs in place.
    c64dtvflash_load_image();
    flash_log("END init");
}

void c64dtvflash_shutdown(void)
{
    // Needs the file name, so it has to run before c64dtvflash_resources_shutdown, which frees it;
    // after that nothing would be saved.
    if (c64dtvflash_filename && *c64dtvflash_filename && c64dtvflash_mem_rw) {
        save_image(c64dtvflash_filename);
    }
    flash_log("END shutdown");
}

// Builds the new image in a buffer of its own. The running flash and the c64dtvromfilename setting
// are not changed.
void create_blank_image(const char *filename, int copyroms)
{
    if (!filename || !*filename) {
        log_message(c64dtvflash_log, "No file name given for create_blank_image.");
        ui_error("%s", translate_text(IDGS_NO_FILENAME));
        return;
    }
    if (util_check_filename_access(filename) < 0) {
        log_message(c64dtvflash_log, "Illegal filename in create_blank_image.");
        ui_error("%s", translate_text(IDGS_ILLEGAL_FILENAME));
        return;
    }
    // 32 blocks of 64 KB of $FF; with copyroms the first two blocks carry the ROM areas
    // of the current flash's first 64 KB.
    std::vector<uint8_t> image(C64DTV_FLASH_SIZE, 0xff);
    if (copyroms) {
        static const struct {
            uint32_t start, length;
        } areas[] = {{0xe000, 0x2000}, {0xa000, 0x2000}, {0x1000, 0x1000}, {0x9000, 0x1000}, {0xd000, 0x1000}};
        for (uint32_t block = 0; block < 2; block++) {
            for (const auto &area : areas) {
                // The source is the same for both blocks; only the target moves. The area at $E000
                // lands at $E000 and again at $1E000.
                std::memcpy(image.data() + block * 0x10000 + area.start, c64dtvflash_mem + area.start, area.length);
            }
        }
    }
    const int result = hostfs_write_replacing(filename, image.data(), image.size());
    // -1 means the file could not be created; any other negative result is reported as an error
    // while writing.
    if (result == -1) {
        log_message(c64dtvflash_log, "Error creating file %s in create_blank_image.", filename);
        ui_error(translate_text(IDGS_ERROR_CREATING_FILE_S), filename);
        return;
    }
    if (result < 0) {
        log_message(c64dtvflash_log, "Error while writing to file %s in create_blank_image.", filename);
        ui_error(translate_text(IDGS_ERROR_WRITING_TO_FILE_S), filename);
        return;
    }
    ui_message("%s", translate_text(IDCLS_DTV_ROM_IMAGE_CREATED_SUCCESSFULLY));
}

// ---- Settings and options -------------------------------------------------------

// The log for the name setter's reasons: the command line sets the name before the chip's
// log is opened.
static log_t setter_log(void) { return c64dtvflash_log != LOG_ERR ? c64dtvflash_log : LOG_DEFAULT; }

// Returns 0 when the name is accepted and -1 when it is refused. All checks and the reading of the
// new file come before the first change, so a refusal leaves the name, the flash and the old file
// alone.
static int set_c64dtvflash_filename(const char *name, void *param)
{
    (void)param;
    if (!name) {
        name = "";
    }
    // Setting the present name again does nothing; in particular it does not reload the file and
    // lose what was programmed since.
    if (c64dtvflash_filename && std::strcmp(name, c64dtvflash_filename) == 0) {
        return 0;
    }

    // A name of a file that is not here is looked up along the system-file path first.
    char *complete_path = nullptr;
    // A name found directly is used as given. If the search fails too, the pointer is cleared so
    // that path falls back to the name itself.
    if (*name && !file_exists(name) && sysfile_locate(name, &complete_path) < 0) {
        lib_free(complete_path);
        complete_path = nullptr;
    }
    const char *path = complete_path ? complete_path : name;
    const bool is_new = *path && !file_exists(path);

    // A new image must be one that can be created; an existing file must load whole before
    // anything changes, or the setting and the flash stay as they were. Only the factory
    // name may name an unusable file, so that the machine starts on the C64 ROMs without a
    // DTV image; such a file is never written over.
    std::vector<uint8_t> image;
    // Uses the codes of c64dtvflash_load_image: -2 no name, -1 new or unreadable, 0 loaded.
    int loaded = -2;
    // Tests the name as given, because path may by now be the full path that the search found.
    const bool factory = std::strcmp(name, factory_image_name) == 0;
    if (is_new) {
        if (!factory && util_check_filename_access(path) < 0) {
            log_error(setter_log(), "C64DTV ROM image %s cannot be created: keeping the current image.", path);
            lib_free(complete_path);
            return -1;
        }
        loaded = -1;
    } else if (*path) {
        image.resize(C64DTV_FLASH_SIZE);
        // Read into a separate buffer, as the flash still holds the old image, which may have to
        // be saved first.
        loaded = read_image(path, image.data());
        if (loaded < 0 && !factory) {
            log_error(setter_log(),
                      "C64DTV ROM image %s is not a whole image of 2097152 bytes: keeping the current image.", path);
            lib_free(complete_path);
            return -1;
        }
    }

    // Saves the old image while the old name, the old contents and the old write_back_allowed
    // still belong together. The first call has no old name and skips this.
    if (c64dtvflash_mem_rw && c64dtvflash_filename && *c64dtvflash_filename) {
        save_image(c64dtvflash_filename);
    }

    util_string_set(&c64dtvflash_filename, path);
    // path may point to this string, so it can be freed only after the last use of path.
    lib_free(complete_path);

    if (loaded == 0) {
        std::memcpy(c64dtvflash_mem, image.data(), C64DTV_FLASH_SIZE);
        write_back_allowed = true;
    } else {
        if (loaded == -2) {
            log_message(c64dtvflash_log, "No C64DTV ROM image filename specified.");
        } else if (is_new) {
            log_message(c64dtvflash_log, "C64DTV ROM image %s does not exist yet: starting from the C64 ROMs.",
                        c64dtvflash_filename);
        }
        // True only for a file still to be made. With an empty name or an unusable factory image
        // the ROM fallback must not be written out.
        write_back_allowed = is_new;
        copy_roms_to_flash();
    }
    // The reset is requested after the flash has its new contents.
    if (loaded == 0 || !*c64dtvflash_filename) {
        machine_trigger_reset(MACHINE_RESET_MODE_HARD);
    }
    return 0;
}

static int set_c64dtvflash_mem_rw(int value, void *param)
{
    (void)param;
    // Takes effect at the next save; switching it on does not write anything by itself.
    c64dtvflash_mem_rw = value ? 1 : 0;
    return 0;
}

static int set_dtvflash_log_enabled(int value, void *param)
{
    (void)param;
    dtvflash_log_enabled = value;
    return 1;
}

static const resource_string_t flash_resources_string[] = {
    {"c64dtvromfilename", factory_image_name, RESOURCE_EVENT_NONE, nullptr, &c64dtvflash_filename,
     set_c64dtvflash_filename, nullptr},
    RESOURCE_STRING_LIST_END,
};

// c64dtvromrw defaults to 0, so the image file stays unchanged unless the user turns writing on.
static const resource_int_t flash_resources_int[] = {
    {"c64dtvromrw", 0, RESOURCE_EVENT_SHARED, 0, &c64dtvflash_mem_rw, set_c64dtvflash_mem_rw, nullptr},
    {"DtvFlashLog", 0, RESOURCE_EVENT_NONE, 0, &dtvflash_log_enabled, set_dtvflash_log_enabled, nullptr},
    RESOURCE_INT_LIST_END,
};

int c64dtvflash_resources_init(void)
{
    if (resources_register_string(flash_resources_string) < 0) {
        return -1;
    }
    return resources_register_int(flash_resources_int);
}

void c64dtvflash_resources_shutdown(void)
{
    lib_free(c64dtvflash_filename);
    // Cleared so that a later c64dtvflash_shutdown sees no name instead of freed memory.
    c64dtvflash_filename = nullptr;
}

// Each option sets one of the resources above: the minus form of a switch stores 1, the plus form
// 0. Only -c64dtvromimage takes an argument.
static const cmdline_option_t flash_cmdline_options[] = {
    {"-c64dtvromimage", SET_RESOURCE, 1, nullptr, nullptr, "c64dtvromfilename", nullptr, IDCLS_P_NAME,
     IDCLS_SPECIFY_NAME_OF_C64DTV_ROM_IMAGE},
    {"-c64dtvromrw", SET_RESOURCE, 0, nullptr, nullptr, "c64dtvromrw", (resource_value_t)1, 0,
     IDCLS_ENABLE_WRITING_TO_C64DTV_ROM_IMAGE},
    {"+c64dtvromrw", SET_RESOURCE, 0, nullptr, nullptr, "c64dtvromrw", (resource_value_t)0, 0,
     IDCLS_DISABLE_WRITING_TO_C64DTV_ROM_IMAGE},
    {"-dtvflashlog", SET_RESOURCE, 0, nullptr, nullptr, "DtvFlashLog", (resource_value_t)1, 0,
     IDCLS_ENABLE_C64DTV_FLASH_CHIP_LOGS},
    {"+dtvflashlog", SET_RESOURCE, 0, nullptr, nullptr, "DtvFlashLog", (resource_value_t)0, 0,
     IDCLS_DISABLE_C64DTV_FLASH_CHIP_LOGS},
    CMDLINE_LIST_END,
};

int c64dtvflash_cmdline_options_init(void) { return cmdline_register_options(flash_cmdline_options); }
