// RAM power-on pattern: settings, options, the fill and its printout.

#include "framework/ram.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "framework/cmdline.h"
#include "framework/resources.h"
#include "framework/translate.h"

// Keeps the three settings behind the RAM power-on pattern and turns them into memory contents or
// a short text. The registry reaches the variables through the setters below, and command-line
// options reach them by setting name. The fill walks memory and flips a running byte at block
// ends, while the printout computes single bytes directly from their index. Both must agree on the
// inversion rule, so a change to one needs the same change in the other.
static int start_value = 0;
static int value_invert = 64;
static int pattern_invert = 0;

static int set_start_value(int val, void *param)
{
    (void)param;
    // The fill starts from one byte, so out-of-range values are pulled in: 300 becomes 255 and -5
    // becomes 0.
    start_value = std::clamp(val, 0, 255);
    return 0;
}

static int set_value_invert(int val, void *param)
{
    (void)param;
    // Stored unchecked; the fill and the printout treat zero or a negative length as no inversion.
    value_invert = val;
    return 0;
}

static int set_pattern_invert(int val, void *param)
{
    (void)param;
    pattern_invert = val;
    return 0;
}

static const resource_int_t resources_int[] = {
    {"RAMInitStartValue", 0, RESOURCE_EVENT_SHARED, 0, &start_value, set_start_value, nullptr},
    {"RAMInitValueInvert", 64, RESOURCE_EVENT_SHARED, 0, &value_invert, set_value_invert, nullptr},
    {"RAMInitPatternInvert", 0, RESOURCE_EVENT_SHARED, 0, &pattern_invert, set_pattern_invert,
     nullptr},
    RESOURCE_INT_LIST_END
};

int ram_init_resources_init(void)
{
    return resources_register_int(resources_int);
}

static const cmdline_option_t cmdline_options[] = {
    {"-raminitstartvalue", SET_RESOURCE, 1, nullptr, nullptr, "RAMInitStartValue", nullptr,
     IDCLS_P_VALUE, IDCLS_SET_THE_VALUE_FOR_THE_VERY_FIRST_RAM_ADDRESS_AFTER_POWERUP},
    {"-raminitvalueinvert", SET_RESOURCE, 1, nullptr, nullptr, "RAMInitValueInvert", nullptr,
     IDCLS_P_NUM_OF_BYTES, IDCLS_LENGTH_OF_MEMORY_BLOCK_INITIALIZED_WITH_THE_SAME_VALUE},
    {"-raminitpatterninvert", SET_RESOURCE, 1, nullptr, nullptr, "RAMInitPatternInvert", nullptr,
     IDCLS_P_NUM_OF_BYTES, IDCLS_LENGTH_OF_MEMORY_BLOCK_INITIALIZED_WITH_THE_SAME_PATTERN},
    CMDLINE_LIST_END
};

int ram_init_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

void ram_init_fill(uint8_t *memory, size_t length)
{
    uint8_t v = static_cast<uint8_t>(start_value);
    const size_t vi = value_invert > 0 ? static_cast<size_t>(value_invert) : 0;
    const size_t pi = pattern_invert > 0 ? static_cast<size_t>(pattern_invert) : 0;
    for (size_t i = 0; i < length; i++) {
        memory[i] = v;
        const size_t n = i + 1;
        // The flip affects the next byte, so with start 0 and length 64, indexes 0 to 63 get 0 and
        // index 64 gets 255. Where both lengths end a block together, the two flips cancel.
        if (vi > 0 && n % vi == 0) {
            v = static_cast<uint8_t>(~v);
        }
        if (pi > 0 && n % pi == 0) {
            v = static_cast<uint8_t>(~v);
        }
    }
}

// The byte the fill stores at index k.
static uint8_t pattern_byte(long long k, long long vi, long long pi)
{
    // Counts the flips made before index k; only their parity matters. With lengths 64 and 256, k
    // = 256 gives 4 + 1 = 5 flips, so the byte is inverted.
    const long long blocks = (vi > 0 ? k / vi : 0) + (pi > 0 ? k / pi : 0);
    return static_cast<uint8_t>((blocks & 1) ? ~start_value : start_value);
}

const char *ram_init_print_pattern(void)
{
    static char text[512];
    const long long vi = value_invert > 0 ? value_invert : 0;
    const long long pi = pattern_invert > 0 ? pattern_invert : 0;
    const long long span = std::max(2 * vi, 2 * pi);
    const long long last_line = span > 8 ? ((span - 1) / 8) * 8 : 0;

    std::vector<long long> printed;
    for (long long offset : {0ll, vi, pi, vi + pi}) {
        if (offset % 8 == 0 && offset <= last_line) {
            printed.push_back(offset);
        }
    }
    std::sort(printed.begin(), printed.end());
    // A zero length repeats offsets: 64 and 0 yield 0, 64, 0, 64, reduced here to 0 and 64.
    printed.erase(std::unique(printed.begin(), printed.end()), printed.end());

    size_t pos = 0;
    auto append = [&](const char *fmt, auto... args) {
        const int n = std::snprintf(text + pos, sizeof text - pos, fmt, args...);
        if (n > 0) {
            // snprintf returns the untruncated length, so the cap keeps pos inside the buffer.
            pos = std::min(sizeof text - 1, pos + static_cast<size_t>(n));
        }
    };
    text[0] = '\0';
    for (size_t i = 0; i < printed.size(); i++) {
        const long long offset = printed[i];
        append("%04llx ", offset);
        for (long long k = offset; k < offset + 8; k++) {
            append(" %02x", pattern_byte(k, vi, pi));
        }
        append("%s", "\n");
        const bool next_printed = i + 1 < printed.size() && printed[i + 1] == offset + 8;
        if (offset == last_line || !next_printed) {
            append("%s", "...\n");
        }
    }
    return text;
}
