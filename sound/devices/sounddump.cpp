// "dump": a text file of the SID's register stores, one line "cycles register value" each
// (cycles since the previous store), and once a frame the engine's state text (default
// kelpsnd.sid). The samples are discarded.
#include "sound/devices/soundfile.h"
#include "sound/devices/sounddevices.h"
#include "sound/sound.h"

namespace {

FILE *dump_fd = nullptr;

int dump_init(const char *param, int *, int *, int *, int *channels)
{
    *channels = 1;
    dump_fd = soundfile_open(param, "kelpsnd.sid");
    return dump_fd != nullptr ? 0 : 1;
}

int dump_write(int16_t *, size_t)
{
    return 0;
}

int dump_dump(uint16_t addr, uint8_t byte, CLOCK clks)
{
    return std::fprintf(dump_fd, "%u %d %d\n", static_cast<unsigned int>(clks), addr, byte) < 0 ? 1 : 0;
}

int dump_flush(char *state)
{
    if (state != nullptr && std::fputs(state, dump_fd) < 0) {
        return 1;
    }
    return std::fflush(dump_fd) != 0 ? 1 : 0;
}

void dump_close(void)
{
    if (dump_fd != nullptr) {
        std::fclose(dump_fd);
        dump_fd = nullptr;
    }
}

const sound_device_t dump_device = {
    .name = "dump", .init = dump_init, .write = dump_write, .dump = dump_dump, .flush = dump_flush,
    .bufferspace = nullptr, .close = dump_close, .suspend = nullptr, .resume = nullptr, .need_attenuation = 0,
};

} // namespace

int sound_dump_register(void)
{
    return sound_register_device(&dump_device);
}
