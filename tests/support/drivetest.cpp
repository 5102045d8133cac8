/*
 * Runs a drive CPU against a flat 64 KB array in place of a drive's own memory map. Setup installs
 * a hook table whose memory initialiser builds the page map; the handlers behind it read and write
 * the array, log accesses and call the store hook. The tracing, direct, hook and map settings are
 * shared by the whole file and shape the map when it is built, so each setter rebuilds it. Setup
 * must run before the setters, which go through the context it creates.
 */
#include "support/drivetest.h"

#include <cstdio>
#include <cstring>

#include "drive/drivecpu.h"
#include "drive/drivemem.h"
#include "drive/drivesync.h"
#include "framework/interrupt.h"

uint8_t drivetest_ram[0x10000];
CLOCK drivetest_main_clk = 0;
int drivetest_jam_answer = 0;
int drivetest_jam_count = 0;
unsigned int drivetest_reset_requests = 0;

namespace {

bool tracing = false;
bool direct = true;
std::vector<drivetest_access_t> access_log;
void (*store_hook)(uint16_t, uint8_t) = nullptr;
void (*map_builder)(drive_context_t *) = nullptr;

uint8_t flat_read(drive_context_t *drv, uint16_t address)
{
    const uint8_t v = drivetest_ram[address];
    if (tracing) {
        access_log.push_back({*drv->clock, address, v, false, drv->cpu->rmw_flag != 0});
    }
    return v;
}

void flat_store(drive_context_t *drv, uint16_t address, uint8_t value)
{
    drivetest_ram[address] = value;
    if (tracing) {
        access_log.push_back({*drv->clock, address, value, true, drv->cpu->rmw_flag != 0});
    }
    // The hook runs once the byte is in memory and logged, so it can read the new value or
    // overwrite it.
    if (store_hook != nullptr) {
        store_hook(address, value);
    }
}

void flat_mem_init(drive_context_t *drv, unsigned int type)
{
    (void)type;
    // A test's own builder replaces everything below, including the stack page, which this
    // function then leaves untouched.
    if (map_builder != nullptr) {
        map_builder(drv);
        return;
    }
    drivemem_set_func(drv->cpud, 0, 0x100, flat_read, flat_store);
    // Direct pages bypass the handlers, so none are offered while tracing. A store hook turns the
    // last argument off, so stores still reach flat_store.
    if (direct && !tracing) {
        drivemem_set_direct(drv->cpud, 0, 0x100, drivetest_ram, store_hook == nullptr);
    }
    drv->cpu->stack_page = drivetest_ram + 0x100;
}

int rom_loaded(unsigned int type)
{
    (void)type;
    return 0;
}

int bus_iec(void)
{
    return DRIVE_BUS_IEC;
}

int jam(const char *format, ...)
{
    (void)format;
    drivetest_jam_count++;
    return drivetest_jam_answer;
}

void trigger_reset(unsigned int mode)
{
    // Stored plus one so that a request with mode 0 differs from no request: mode 0 gives 1. A
    // later request replaces an earlier one.
    drivetest_reset_requests = mode + 1;
}

const drive_machine_hooks_t test_machine = {
    .resources_init = nullptr,
    .cmdline_options_init = nullptr,
    .resources_shutdown = nullptr,
    .main_clk = &drivetest_main_clk,
    .bus_types_available = bus_iec,
    .drive_setup_context = nullptr,
    .drive_init = nullptr,
    .drive_shutdown = nullptr,
    .drive_reset = nullptr,
    .drive_mem_init = flat_mem_init,
    .drive_idling_method = nullptr,
    .drive_vsync_hook = nullptr,
    .drive_rom_load = nullptr,
    .drive_rom_setup_image = nullptr,
    .drive_rom_check_loaded = rom_loaded,
    .drive_port_default = nullptr,
    .bus_status_truedrive_set = nullptr,
    .bus_status_drivetype_set = nullptr,
    .jam = jam,
    .trigger_reset = trigger_reset,
    .enable_drive_status = nullptr,
    .drive_snapshot_write = nullptr,
    .drive_snapshot_read = nullptr,
    .drive_rom_do_checksum = nullptr,
    .bus_update_after_undump = nullptr,
};

void rebuild(void)
{
    drive_context_t *drv = drive_context[0];
    if (drv->cpu != nullptr) {
        drivemem_init(drv, drv->drive->type);
    }
}

}  // namespace

drive_context_t *drivetest_setup(int idle)
{
    drive_set_machine_hooks(&test_machine);
    drive_setup_context();
    drivecpu_early_init_all();
    drive_context_t *drv = drive_context[0];
    drive_t *drive = drv->drive;
    drive->type = DRIVE_TYPE_1541;
    drive->idle_method = idle;
    drive->clock_multiplier = 1;
    drive->byte_ready_active = 0;
    drive->byte_ready_edge = 0;
    // The defaults go in before drivecpu_init, so that a map built from there on carries nothing
    // over from an earlier test. The contents of drivetest_ram are not cleared.
    tracing = false;
    direct = true;
    store_hook = nullptr;
    map_builder = nullptr;
    access_log.clear();
    drivetest_jam_answer = 0;
    drivetest_jam_count = 0;
    drivetest_reset_requests = 0;
    drivesync_set_machine_clock(1000000);
    drivecpu_init(drv, drive->type);
    interrupt_status_reset(drv->cpu->int_status);
    drivetest_main_clk = 0;
    *drv->clock = 0;
    drv->cpu->last_clk = 0;
    drv->cpu->overrun = 0;
    drv->cpu->cycle_accum = 0;
    drv->cpu->last_opcode_info = 0;
    drv->cpu->regs = drivecpu_regs_t{};
    drv->cpu->regs.sp = 0xff;
    drv->cpu->regs.z = 1;
    return drv;
}

void drivetest_trace(bool on)
{
    tracing = on;
    // The log is emptied when tracing is switched off as well, so read it before that call.
    access_log.clear();
    rebuild();
}

std::vector<drivetest_access_t> &drivetest_log(void)
{
    return access_log;
}

void drivetest_set_store_hook(void (*hook)(uint16_t address, uint8_t value))
{
    store_hook = hook;
    rebuild();
}

void drivetest_direct(bool on)
{
    direct = on;
    rebuild();
}

void drivetest_set_map(void (*builder)(drive_context_t *drv))
{
    map_builder = builder;
    rebuild();
}

void drivetest_step(drive_context_t *drv)
{
    // An instruction takes more than the one cycle granted here, so it overshoots. Dropping that
    // overrun keeps it from swallowing the next step.
    drv->cpu->overrun = 0;
    drv->cpu->cycle_accum = 0;
    drivetest_main_clk += 1;
    drivecpu_execute(drv, drivetest_main_clk);
}

void drivetest_run(drive_context_t *drv, CLOCK cycles)
{
    // Unlike drivetest_step, this leaves overrun and cycle_accum alone, so successive runs carry
    // on from one another.
    drivetest_main_clk += cycles;
    drivecpu_execute(drv, drivetest_main_clk);
}

bool drivetest_load(const char *path, uint16_t address)
{
    FILE *f = std::fopen(path, "rb");
    if (f == nullptr) {
        return false;
    }
    // The read is limited to the space above address: at 0xe000 at most 0x2000 bytes are taken,
    // and the rest of a longer file is ignored.
    const size_t n = std::fread(drivetest_ram + address, 1, sizeof drivetest_ram - address, f);
    std::fclose(f);
    return n > 0;
}
