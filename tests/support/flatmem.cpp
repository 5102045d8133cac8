/*
 * Gives the main CPU a flat 64 KB memory whose accesses can be logged or hooked. Every page entry
 * points to the two flat handlers, and publish decides whether the CPU may also reach the array
 * directly. The settings are shared by the whole file, so each setter publishes again; installing
 * resets them all. The CPU setup creates the interrupt status and alarm context when they are
 * absent, then installs the memory and resets the CPU state.
 */
#include "support/flatmem.h"

#include <cstdio>
#include <cstring>

#include "framework/alarm.h"
#include "framework/interrupt.h"
#include "machine/maincpu.h"
#include "machine/mem.h"

uint8_t flatmem_ram[0x10000];

namespace {

bool tracing = false;
bool direct = true;
std::vector<flatmem_access_t> access_log;
void (*store_hook)(uint16_t, uint8_t) = nullptr;
void (*read_hook)(uint16_t) = nullptr;
mem_read_func_t read_list[MEM_PAGE_ENTRIES];
mem_store_func_t store_list[MEM_PAGE_ENTRIES];
uint8_t *ram_pages[MEM_PAGES];      // page p: flatmem_ram + 256 * p
uint8_t *const no_pages[MEM_PAGES] = {};

uint8_t flat_read(uint16_t address)
{
    uint8_t v = flatmem_ram[address];
    if (tracing) {
        access_log.push_back({maincpu_clk, address, v, false, maincpu_rmw_flag != 0});
    }
    // The value was fetched before the hook runs, so a hook that changes this byte affects the
    // next read, not this one.
    if (read_hook != nullptr) {
        read_hook(address);
    }
    return v;
}

void flat_store(uint16_t address, uint8_t value)
{
    flatmem_ram[address] = value;
    if (tracing) {
        access_log.push_back({maincpu_clk, address, value, true, maincpu_rmw_flag != 0});
    }
    if (store_hook != nullptr) {
        store_hook(address, value);
    }
}

// The pages are plain memory to the CPU unless an access must reach the handlers (to be
// recorded or to reach the store hook).
void publish(void)
{
    const bool reads = direct && !tracing && read_hook == nullptr;
    // Direct stores require direct reads too. A store hook alone leaves reads direct, while a read
    // hook or tracing sends both through the handlers.
    const bool stores = reads && store_hook == nullptr;
    const mem_page_lists_t lists = {read_list, store_list, reads ? ram_pages : no_pages, stores ? ram_pages : no_pages};
    mem_set_page_lists(&lists);
}

}  // namespace

void flatmem_install(void)
{
    maincpu_dtv_registers[8] = 0x55;
    for (int i = 0; i < 4; i++) {
        maincpu_dtv_registers[12 + i] = static_cast<uint8_t>(i);
    }
    for (int i = 0; i < MEM_PAGE_ENTRIES; i++) {
        read_list[i] = flat_read;
        store_list[i] = flat_store;
    }
    for (int page = 0; page < MEM_PAGES; page++) {
        ram_pages[page] = flatmem_ram + 256 * page;
    }
    tracing = false;
    direct = true;
    access_log.clear();
    store_hook = nullptr;
    read_hook = nullptr;
    publish();
}

void flatmem_uninstall(void)
{
    mem_set_page_lists(nullptr);
}

void flatmem_direct(bool on)
{
    direct = on;
    publish();
}

void flatmem_trace(bool on)
{
    // The log is kept across this switch; installing the memory empties it, or the caller can
    // through flatmem_log.
    tracing = on;
    publish();
}

std::vector<flatmem_access_t> &flatmem_log(void)
{
    return access_log;
}

void flatmem_set_store_hook(void (*hook)(uint16_t address, uint8_t value))
{
    store_hook = hook;
    publish();
}

void flatmem_set_read_hook(void (*hook)(uint16_t address))
{
    read_hook = hook;
    publish();
}

void flatmem_cpu_setup(uint32_t clk)
{
    // Only the first call initialises the CPU; later calls reuse its interrupt status and merely
    // reset it.
    if (maincpu_int_status == nullptr) {
        maincpu_early_init();
        maincpu_init();
    }
    interrupt_status_reset(maincpu_int_status);
    if (maincpu_alarm_context == nullptr) {
        maincpu_alarm_context = alarm_context_new("MainCPU");
    }
    maincpu_set_machine_hooks(nullptr);
    flatmem_install();
    // This wipes the register values flatmem_install has just written, so they are set again
    // below.
    std::memset(maincpu_dtv_registers, 0, 16);
    maincpu_dtv_registers[8] = 0x55;
    maincpu_dtv_registers[11] = 1;
    for (int i = 0; i < 4; i++) {
        maincpu_dtv_registers[12 + i] = static_cast<uint8_t>(i);
    }
    maincpu_test_stop = 0;
    maincpu_clk = clk;
    maincpu_rmw_flag = 0;
    maincpu_last_opcode_info = 0;
    maincpu_regs = maincpu_regs_t{};
    maincpu_test_reset_state();
}

bool flatmem_load(const char *path, uint16_t address)
{
    FILE *f = std::fopen(path, "rb");
    if (f == nullptr) {
        return false;
    }
    // Limits the read to the end of the array: at 0xff00 the room is 256 bytes, and a longer file
    // is cut there.
    size_t room = sizeof(flatmem_ram) - address;
    size_t got = std::fread(flatmem_ram + address, 1, room, f);
    std::fclose(f);
    return got > 0;
}
