// Speed of the main CPU: runs Klaus Dormann's functional test (or, without it, a tight
// loop) on a flat 64 KB RAM published to the CPU as plain memory, and prints emulated
// MHz and instructions per second.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/bench.h"
#include "framework/alarm.h"
#include "framework/interrupt.h"
#include "machine/maincpu.h"
#include "machine/mem.h"

static uint8_t ram[0x10000];

// The 64 KB as the CPU's memory: handlers for the rare accesses that need them, and every
// page published as plain memory.
static uint8_t flat_read(uint16_t address) { return ram[address]; }
static void flat_store(uint16_t address, uint8_t value) { ram[address] = value; }

static void install_flat_memory(void)
{
    static mem_read_func_t read_list[MEM_PAGE_ENTRIES];
    static mem_store_func_t store_list[MEM_PAGE_ENTRIES];
    static uint8_t *pages[MEM_PAGES];
    for (int i = 0; i < MEM_PAGE_ENTRIES; i++) {
        read_list[i] = flat_read;
        store_list[i] = flat_store;
    }
    for (int page = 0; page < MEM_PAGES; page++) {
        pages[page] = ram + 256 * page;
    }
    maincpu_dtv_registers[8] = 0x55;
    for (int i = 0; i < 4; i++) {
        maincpu_dtv_registers[12 + i] = static_cast<uint8_t>(i);
    }
    const mem_page_lists_t lists = {read_list, store_list, pages, pages};
    mem_set_page_lists(&lists);
}

static std::string default_test_file()
{
    return std::string(SORREL_TESTDATA) + "/klaus2m5-6502/6502_functional_test.bin";
}

static void cpu_setup(uint16_t pc)
{
    if (maincpu_int_status == nullptr) {
        maincpu_early_init();
        maincpu_init();
        maincpu_alarm_context = alarm_context_new("MainCPU");
    }
    install_flat_memory();
    maincpu_dtv_registers[11] = 1;
    maincpu_clk = 0;
    maincpu_regs = maincpu_regs_t{};
    maincpu_regs.pc = pc;
    maincpu_test_reset_state();
}

struct run_result_t {
    double seconds;
    uint64_t cycles;
    uint64_t instructions;
    uint16_t end_pc;
};

// Runs until the program counter stays put (the test's success or failure trap) or the
// cycle budget is used.
static run_result_t run(uint64_t max_cycles)
{
    run_result_t r{0, 0, 0, 0};
    auto t0 = std::chrono::steady_clock::now();
    while (r.cycles < max_cycles) {
        uint32_t before = maincpu_clk;
        r.instructions += maincpu_test_run(1000000, 0xffffffff);
        uint32_t pc = maincpu_regs.pc;
        r.instructions += maincpu_test_run(0xffffffff, 1);
        r.cycles += maincpu_clk - before;
        if (maincpu_regs.pc == pc) {
            break;
        }
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.end_pc = static_cast<uint16_t>(maincpu_regs.pc);
    return r;
}

static void report(const char *name, const run_result_t &r)
{
    std::printf("%-28s %12llu cycles %11llu instructions %7.3f s  %7.2f MHz  %6.2f M instructions/s  (end $%04X)\n",
                name, static_cast<unsigned long long>(r.cycles), static_cast<unsigned long long>(r.instructions),
                r.seconds, r.cycles / r.seconds / 1e6, r.instructions / r.seconds / 1e6, r.end_pc);
}

// sorrel-bench cpu [BINARY]: the functional test (or the given 64 KB image, started at
// $0400) run to its end, then two copy loops; the last line is the functional test's figure.
static int bench_cpu(int argc, char **argv)
{
    std::string file = argc > 1 ? argv[1] : default_test_file();
    FILE *f = std::fopen(file.c_str(), "rb");
    bool loaded = f != nullptr && std::fread(ram, 1, sizeof ram, f) == sizeof ram;
    if (f != nullptr) {
        std::fclose(f);
    }
    if (!loaded) {
        std::fprintf(stderr, "cpu: cannot read a 64 KB image from %s\n", file.c_str());
        return 1;
    }
    cpu_setup(0x0400);
    run_result_t functional = run(200000000);
    report("functional test", functional);

    // Tight loop: LDX #0 / loop: LDA $2000,X / STA $3000,X / INX / BNE loop / JMP $1000.
    const uint8_t loop[] = {0xa2, 0x00, 0xbd, 0x00, 0x20, 0x9d, 0x00, 0x30, 0xe8, 0xd0, 0xf7, 0x4c, 0x00, 0x10};
    std::memset(ram, 0, sizeof ram);
    std::memcpy(ram + 0x1000, loop, sizeof loop);
    cpu_setup(0x1000);
    report("copy loop", run(100000000));
    cpu_setup(0x1000);
    maincpu_regs.r9 = 3;  // skip-cycle and burst mode
    report("copy loop, burst+skip", run(100000000));

    std::printf("cpu: %.1f Mcycles/s\n", functional.cycles / functional.seconds / 1e6);
    return 0;
}

BENCH_COMMAND("cpu", "[BINARY]  the 6502 functional test to its end; Mcycles/s", bench_cpu);
