// "fs": the raw 16-bit little-endian samples of one channel, nothing else (default
// kelpsnd.raw).
#include "sound/devices/soundfile.h"
#include "sound/devices/sounddevices.h"
#include "sound/sound.h"

namespace {

// One channel goes to disk as bare samples, so there are no sizes to fill in at the end. The
// handle is set by init, used by each write and cleared by close.
FILE *fs_fd = nullptr;

int fs_init(const char *param, int *, int *, int *, int *channels)
{
    *channels = 1;
    fs_fd = soundfile_open(param, "kelpsnd.raw");
    return fs_fd != nullptr ? 0 : 1;
}

int fs_write(int16_t *pbuf, size_t nr)
{
    // With no open file the null handle makes this return 1.
    return soundfile_write_samples_le(fs_fd, pbuf, nr);
}

void fs_close(void)
{
    if (fs_fd != nullptr) {
        std::fclose(fs_fd);
        fs_fd = nullptr;
    }
}

const sound_device_t fs_device = {
    .name = "fs", .init = fs_init, .write = fs_write, .dump = nullptr, .flush = nullptr,
    .bufferspace = nullptr, .close = fs_close, .suspend = nullptr, .resume = nullptr, .need_attenuation = 0,
};

} // namespace

int sound_fs_register(void)
{
    return sound_register_device(&fs_device);
}
