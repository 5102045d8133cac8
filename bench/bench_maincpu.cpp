// Speed of the main CPU: runs Klaus Dormann's functional test (or, without it, a tight
// loop) on a flat 64 KB RAM through the memory map's page handlers, and prints emulated
// MHz and instructions per second.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

#include "framework/alarm.h"
#include "framework/interrupt.h"
#include "machine/maincpu.h"
#include "machine/mem.h"

static uint8_t ram[0x10000];

// The public test data lies beside the repository. __FILE__ is this source, absolute or
// relative to the build directory, which is the parent of the program's directory.
static std::string default_test_file()
{
    std::string here = __FILE__;
    if (here.empty() || here[0] != '/') {
        char exe[4096];
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n > 0) {
            exe[n] = '\0';
            std::string dir = exe;
            dir = dir.substr(0, dir.rfind('/'));
            here = dir + "/../" + here;
        }
    }
    std::string root = here.substr(0, here.rfind('/'));  // .../bench
    root = root.substr(0, root.rfind('/'));
    return root + "/../shared/testdata/klaus2m5-6502/6502_functional_test.bin";
}

static void cpu_setup(uint16_t pc)
{
    if (maincpu_int_status == nullptr) {
        maincpu_early_init();
        maincpu_init();
        maincpu_alarm_context = alarm_context_new("MainCPU");
    }
    mem_install_flat_memory(ram);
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

int main(int argc, char **argv)
{
    std::string file = argc > 1 ? argv[1] : default_test_file();
    FILE *f = std::fopen(file.c_str(), "rb");
    if (f != nullptr && std::fread(ram, 1, sizeof ram, f) == sizeof ram) {
        std::fclose(f);
        cpu_setup(0x0400);
        report("functional test", run(200000000));
    } else {
        if (f != nullptr) {
            std::fclose(f);
        }
        std::printf("(no functional test image at %s)\n", file.c_str());
    }

    // Tight loop: LDX #0 / loop: LDA $2000,X / STA $3000,X / INX / BNE loop / JMP $1000.
    const uint8_t loop[] = {0xa2, 0x00, 0xbd, 0x00, 0x20, 0x9d, 0x00, 0x30, 0xe8, 0xd0, 0xf7, 0x4c, 0x00, 0x10};
    std::memset(ram, 0, sizeof ram);
    std::memcpy(ram + 0x1000, loop, sizeof loop);
    cpu_setup(0x1000);
    report("copy loop", run(100000000));
    cpu_setup(0x1000);
    maincpu_regs.r9 = 3;  // skip-cycle and burst mode
    report("copy loop, burst+skip", run(100000000));
    return 0;
}
