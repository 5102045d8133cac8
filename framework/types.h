// Basic types shared by every subsystem: the CPU clock in cycles.
#pragma once

#include <cstdint>

// A CPU clock: a 32-bit unsigned count of cycles, kept away from overflow by the clock guard.
typedef uint32_t CLOCK;

#define CLOCK_MAX ((CLOCK)0xffffffffu)
