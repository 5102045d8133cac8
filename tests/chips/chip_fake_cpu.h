// A tiny stand-in for the CPU that owns a chip in the chip tests: its clock, its
// read-modify-write flag, its alarm context, interrupt status and clock guard, and helpers
// that run the alarms at their own clocks and write or read snapshot files.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "framework/alarm.h"
#include "framework/clkguard.h"
#include "framework/interrupt.h"
#include "framework/log.h"
#include "framework/snapshot.h"

struct FakeCpu {
    CLOCK clk = 0;
    int rmw = 0;
    uint32_t last_opcode_info = 0;
    alarm_context_t *ac;
    interrupt_status_t *is;
    clk_guard_t *guard;

    explicit FakeCpu(CLOCK start = 0, CLOCK guard_limit = 0xfff00000u) : clk(start)
    {
        ac = alarm_context_new("TestCPU");
        is = interrupt_status_new();
        interrupt_status_init(is, &last_opcode_info);
        guard = clk_guard_new(&clk, guard_limit);
        // Registered first, so it runs last, as the CPU's own callback does.
        clk_guard_add_callback(guard, [](CLOCK amount, void *data) {
            auto *cpu = static_cast<FakeCpu *>(data);
            alarm_context_time_warp(cpu->ac, amount, -1);
            interrupt_status_time_warp(cpu->is, amount, -1);
        }, this);
    }
    ~FakeCpu()
    {
        clk_guard_destroy(guard);
        alarm_context_destroy(ac);
        interrupt_status_destroy(is);
    }
    FakeCpu(const FakeCpu &) = delete;
    FakeCpu &operator=(const FakeCpu &) = delete;

    // Runs every alarm due before clock c, each at its own clock, then sets the clock to c.
    // Alarms due at c itself are left for settle(), as a CPU in mid-instruction leaves them.
    void run_to(CLOCK c)
    {
        while (alarm_context_next_pending_clk(ac) < c) {
            if (clk < alarm_context_next_pending_clk(ac)) {
                clk = alarm_context_next_pending_clk(ac);
            }
            alarm_context_dispatch(ac, &clk);
        }
        clk = c;
    }
    // Runs the alarms due at the current clock (between two instructions).
    void settle() { alarm_context_dispatch(ac, &clk); }
    void run(CLOCK n) { run_to(clk + n); }
};

// A snapshot file in the test's temporary folder.
struct SnapFile {
    std::string path;
    explicit SnapFile(const std::string &name) : path(std::string(::testing::TempDir()) + name) {}
    ~SnapFile() { std::remove(path.c_str()); }

    // Writes a file with the modules written by fill; the result of fill (0 or -1).
    int write(const std::function<int(snapshot_t *)> &fill)
    {
        snapshot_t *s = snapshot_create(path.c_str(), 1, 0, "C64DTV");
        if (s == nullptr) {
            return -1;
        }
        int rc = fill(s);
        snapshot_close(s);
        return rc;
    }
    // Opens the file and hands it to use; the result of use.
    int read(const std::function<int(snapshot_t *)> &use)
    {
        uint8_t maj, min;
        snapshot_t *s = snapshot_open(path.c_str(), &maj, &min, "C64DTV");
        if (s == nullptr) {
            return -2;
        }
        int rc = use(s);
        snapshot_close(s);
        return rc;
    }
    // A module of raw bytes under a name and version.
    int write_raw(const char *name, uint8_t major, uint8_t minor, const std::vector<uint8_t> &data)
    {
        return write([&](snapshot_t *s) {
            snapshot_module_t *m = snapshot_module_create(s, name, major, minor);
            if (m == nullptr) {
                return -1;
            }
            snapshot_module_write_byte_array(m, data.data(), (unsigned int)data.size());
            return snapshot_module_close(m);
        });
    }
    std::vector<uint8_t> bytes() const
    {
        std::ifstream f(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
    }
    // The data of the first module of the file.
    std::vector<uint8_t> module_data() const
    {
        std::vector<uint8_t> b = bytes();
        const size_t start = SNAPSHOT_HEADER_SIZE + SNAPSHOT_MODULE_HEADER_SIZE;
        return b.size() > start ? std::vector<uint8_t>(b.begin() + start, b.end())
                                : std::vector<uint8_t>();
    }
};

// Captures what is logged while it lives.
struct LogCapture {
    FILE *f;
    LogCapture() : f(std::tmpfile()) { log_set_file(f); }
    ~LogCapture()
    {
        log_set_file(stderr);
        std::fclose(f);
    }
    std::string text()
    {
        std::fflush(f);
        long end = std::ftell(f);
        std::string s((size_t)end, '\0');
        std::rewind(f);
        size_t got = std::fread(s.data(), 1, s.size(), f);
        s.resize(got);
        std::fseek(f, 0, SEEK_END);
        return s;
    }
};
