// "wav": a RIFF WAVE file of 16-bit PCM samples (default kelpsnd.wav); the sizes are
// written when it is closed.
#include "framework/util.h"
#include "sound/devices/soundfile.h"
#include "sound/devices/sounddevices.h"
#include "sound/sound.h"

namespace {

// Records into a WAVE file whose 44-byte header goes out first with both size fields at zero. Each
// write appends samples and adds to a running count; close turns that count into byte sizes and
// seeks back to fill them in. The handle and the count carry one recording from init to close.
FILE *wav_fd = nullptr;
uint32_t samples = 0;  // 16-bit samples written

int wav_init(const char *param, int *speed, int *, int *, int *channels)
{
    wav_fd = soundfile_open(param, "kelpsnd.wav");
    if (wav_fd == nullptr) {
        return 1;
    }
    samples = 0;
    uint8_t header[44] = { 'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ' };
    util_u32_to_le_buf(header + 16, 16);
    util_u16_to_le_buf(header + 20, 1);
    util_u16_to_le_buf(header + 22, static_cast<uint16_t>(*channels));
    util_u32_to_le_buf(header + 24, static_cast<uint32_t>(*speed));
    // Bytes per second: 44100 Hz in stereo gives 44100 * 2 * 2 = 176400, and the next field, bytes
    // per frame, is 4.
    util_u32_to_le_buf(header + 28, static_cast<uint32_t>(*speed * *channels * 2));
    util_u16_to_le_buf(header + 32, static_cast<uint16_t>(*channels * 2));
    util_u16_to_le_buf(header + 34, 16);
    header[36] = 'd';
    header[37] = 'a';
    header[38] = 't';
    header[39] = 'a';
    if (soundfile_write(wav_fd, header, sizeof header) != 0) {
        std::fclose(wav_fd);
        wav_fd = nullptr;
        return 1;
    }
    return 0;
}

int wav_write(int16_t *pbuf, size_t nr)
{
    if (soundfile_write_samples_le(wav_fd, pbuf, nr) != 0) {
        return 1;
    }
    // Counts samples of all channels together, and only after a full write, so a failed block is
    // not included in the sizes.
    samples += static_cast<uint32_t>(nr);
    return 0;
}

void wav_close(void)
{
    if (wav_fd == nullptr) {
        return;
    }
    uint8_t size[4];
    // The first size leaves out the 8 bytes up to and including itself, hence 44 - 8 = 36. For
    // 1000 samples the fields become 2036 and 2000.
    util_u32_to_le_buf(size, samples * 2 + 36);
    soundfile_write_at(wav_fd, 4, size, 4);
    util_u32_to_le_buf(size, samples * 2);
    soundfile_write_at(wav_fd, 40, size, 4);
    std::fclose(wav_fd);
    wav_fd = nullptr;
}

const sound_device_t wav_device = {
    .name = "wav", .init = wav_init, .write = wav_write, .dump = nullptr, .flush = nullptr,
    .bufferspace = nullptr, .close = wav_close, .suspend = nullptr, .resume = nullptr, .need_attenuation = 0,
};

} // namespace

int sound_wav_register(void)
{
    return sound_register_device(&wav_device);
}
