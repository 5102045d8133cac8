// The CatWeasel driver. The card takes its requests as byte strings written to the node:
// (register, value) stores a register, 25 pairs (register, 0) mute the chip, and (0x20,
// register) followed by a one-byte read reads one; the chip clock is chosen with the
// driver's control request 0x1D2010. Results of the requests are not checked.
#include "sound/sid/catweasel.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/log.h"

namespace {

constexpr int MAX_CARDS = 4;
constexpr unsigned long CW_SET_CLOCK = 0x1D2010;

// Slots are filled from index 0 in catweasel_open and hold -1 when no card is open. The index is
// the chipno of the read and store calls.
int fd[MAX_CARDS] = { -1, -1, -1, -1 };
// What was last stored in each register, because reads of $00-$18 are answered from here and not
// from the card.
uint8_t shadow[MAX_CARDS][32];
// Kept even while no card is open, so that catweasel_open can send the clock choice chosen
// earlier.
int ntsc = 0;
int atexit_registered = 0;
std::string device_format = "/dev/sid6581_%u";

void request(int f, const uint8_t *in, size_t in_size, uint8_t *out = nullptr)
{
    // Lets callers loop over all slots without checking which ones are open.
    if (f < 0) {
        return;
    }
    if (write(f, in, in_size) != static_cast<ssize_t>(in_size)) {
        return;
    }
    // A failed read gives 0. When the write before it fails, out is left alone, so the caller has
    // to preset it.
    if (out != nullptr && read(f, out, 1) != 1) {
        *out = 0;
    }
}

void send_clock(void)
{
    for (int f : fd) {
        if (f >= 0) {
            unsigned char flag = static_cast<unsigned char>(ntsc);
            (void)ioctl(f, CW_SET_CLOCK, &flag);
        }
    }
}

void close_at_exit(void)
{
    catweasel_close();
}

} // namespace

int catweasel_open(void)
{
    // Opening again starts from empty slots, so no descriptor leaks when the nodes are probed a
    // second time.
    for (int &f : fd) {
        if (f >= 0) {
            ::close(f);
            f = -1;
        }
    }
    int found = 0;
    for (unsigned int n = 1; n <= MAX_CARDS; n++) {
        char name[256];
        std::snprintf(name, sizeof name, device_format.c_str(), n);
        const int f = ::open(name, O_RDWR | O_CLOEXEC);
        if (f < 0) {
            continue;
        }
        struct stat st;
        // The type is checked on the open descriptor, not on the name, so it is the very node that
        // would be written to. An ordinary file of that name is turned down.
        if (fstat(f, &st) != 0 || !S_ISCHR(st.st_mode)) {
            ::close(f);
            continue;
        }
        // Cards are packed without gaps: if node 1 is missing and node 2 opens, node 2 lands in
        // fd[0] and is logged as #1.
        fd[found++] = f;
        log_message(LOG_DEFAULT, "Found CatWeasel MK3 PCI #%i", found);
    }
    if (found == 0) {
        return -1;
    }
    log_message(LOG_DEFAULT, "Found and opened a CatWeasel MK3 PCI SID");
    catweasel_mute();
    send_clock();
    // Registered once however often the driver is opened. At exit catweasel_close returns at once
    // if no card is open.
    if (!atexit_registered) {
        std::atexit(close_at_exit);
        atexit_registered = 1;
    }
    return 0;
}

void catweasel_mute(void)
{
    uint8_t mute[50];
    for (int reg = 0; reg < 25; reg++) {
        mute[reg * 2] = static_cast<uint8_t>(reg);
        mute[reg * 2 + 1] = 0;
    }
    for (int f : fd) {
        request(f, mute, sizeof mute);
    }
    // Keeps the shadow in step with the muted chips, so that $00-$18 read back as 0.
    std::memset(shadow, 0, sizeof shadow);
}

void catweasel_close(void)
{
    bool any = false;
    for (int f : fd) {
        any = any || f >= 0;
    }
    if (!any) {
        return;
    }
    // Has to come before the descriptors are closed, or the last notes could not be silenced.
    catweasel_mute();
    for (int &f : fd) {
        if (f >= 0) {
            ::close(f);
            f = -1;
        }
    }
    log_message(LOG_DEFAULT, "Closed CatWeasel MK3 PCI SID");
}

int catweasel_read(uint16_t addr, int chipno)
{
    if (chipno >= 0 && chipno < MAX_CARDS) {
        addr &= 0x1f;
        if (addr >= 0x19 && addr <= 0x1c && fd[chipno] >= 0) {
            const uint8_t in[2] = { 0x20, static_cast<uint8_t>(addr) };
            uint8_t value = 0;
            request(fd[chipno], in, sizeof in, &value);
            return value;
        }
        if (addr <= 0x18) {
            return shadow[chipno][addr];
        }
    }
    log_error(LOG_ERR, "CatWeasel MK3 PCI does not support SID #%i", chipno);
    return 0;
}

void catweasel_store(uint16_t addr, uint8_t val, int chipno)
{
    if (chipno < 0 || chipno >= MAX_CARDS) {
        log_error(LOG_ERR, "CatWeasel MK3 PCI does not support SID #%i", chipno);
        return;
    }
    addr &= 0x1f;
    if (addr > 0x18) {
        log_error(LOG_ERR, "CatWeasel MK3 PCI store at address %04x", addr);
        return;
    }
    // The shadow is written whether or not the slot has a card; request then drops the bytes for
    // an empty one.
    shadow[chipno][addr] = val;
    const uint8_t in[2] = { static_cast<uint8_t>(addr), val };
    request(fd[chipno], in, sizeof in);
}

void catweasel_set_ntsc(int flag)
{
    ntsc = flag ? 1 : 0;
    send_clock();
}

void catweasel_set_machine_parameter(long cycles_per_sec)
{
    // The rate is only compared with 1 MHz: a PAL clock of 985248 gives 0, an NTSC clock of
    // 1022730 gives 1.
    catweasel_set_ntsc(cycles_per_sec > 1000000);
}

void catweasel_set_device_format(const char *format)
{
    // Takes effect at the next catweasel_open; cards already open are not touched.
    device_format = format != nullptr ? format : "/dev/sid6581_%u";
}
