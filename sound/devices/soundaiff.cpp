// "aiff": an AIFF file of 16-bit big-endian samples (default kelpsnd.aiff), 8000-48000 Hz;
// the sizes are written when it is closed. The COMM chunk counts sample frames (one sample
// per channel).
#include "framework/util.h"
#include "sound/devices/soundfile.h"
#include "sound/devices/sounddevices.h"
#include "sound/sound.h"

namespace {

FILE *aiff_fd = nullptr;
uint32_t samples = 0;  // 16-bit samples written
int aiff_channels = 1;

// The rate as an 80-bit extended float: exponent 0x4000 + i with 2^(i+1) <= rate < 2^(i+2),
// the top 16 bits of the mantissa the rate shifted left by 14 - i.
void put_rate(uint8_t *at, int rate)
{
    int i = 0;
    while (i < 30 && !((1 << (i + 1)) <= rate && rate < (1 << (i + 2)))) {
        i++;
    }
    util_u16_to_be_buf(at, static_cast<uint16_t>(0x4000 + i));
    util_u16_to_be_buf(at + 2, static_cast<uint16_t>(i <= 14 ? rate << (14 - i) : rate >> (i - 14)));
    for (int k = 4; k < 10; k++) {
        at[k] = 0;
    }
}

int aiff_init(const char *param, int *speed, int *, int *, int *channels)
{
    if (*speed < 8000 || *speed > 48000) {
        return 1;
    }
    aiff_fd = soundfile_open(param, "kelpsnd.aiff");
    if (aiff_fd == nullptr) {
        return 1;
    }
    samples = 0;
    aiff_channels = *channels;
    uint8_t header[54] = { 'F', 'O', 'R', 'M', 0, 0, 0, 0, 'A', 'I', 'F', 'F', 'C', 'O', 'M', 'M' };
    util_u32_to_be_buf(header + 16, 18);
    util_u16_to_be_buf(header + 20, static_cast<uint16_t>(*channels));
    util_u16_to_be_buf(header + 26, 16);
    put_rate(header + 28, *speed);
    header[38] = 'S';
    header[39] = 'S';
    header[40] = 'N';
    header[41] = 'D';
    if (soundfile_write(aiff_fd, header, sizeof header) != 0) {
        std::fclose(aiff_fd);
        aiff_fd = nullptr;
        return 1;
    }
    return 0;
}

int aiff_write(int16_t *pbuf, size_t nr)
{
    if (soundfile_write_samples_be(aiff_fd, pbuf, nr) != 0) {
        return 1;
    }
    samples += static_cast<uint32_t>(nr);
    return 0;
}

void aiff_close(void)
{
    if (aiff_fd == nullptr) {
        return;
    }
    uint8_t size[4];
    util_u32_to_be_buf(size, samples * 2 + 46);
    soundfile_write_at(aiff_fd, 4, size, 4);
    util_u32_to_be_buf(size, samples / static_cast<uint32_t>(aiff_channels > 0 ? aiff_channels : 1));
    soundfile_write_at(aiff_fd, 22, size, 4);
    util_u32_to_be_buf(size, samples * 2 + 8);
    soundfile_write_at(aiff_fd, 42, size, 4);
    std::fclose(aiff_fd);
    aiff_fd = nullptr;
}

const sound_device_t aiff_device = {
    .name = "aiff", .init = aiff_init, .write = aiff_write, .dump = nullptr, .flush = nullptr,
    .bufferspace = nullptr, .close = aiff_close, .suspend = nullptr, .resume = nullptr, .need_attenuation = 0,
};

} // namespace

int sound_aiff_register(void)
{
    return sound_register_device(&aiff_device);
}
