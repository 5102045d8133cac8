// "iff": an IFF 8SVX file, one signed byte per sample (the high byte of each 16-bit sample;
// default kelpsnd.iff). A stereo BODY holds the left channel whole, then the right one: the
// right channel waits in a temporary file until the recording is closed. The sample rate
// field has 16 bits, so rates above 65535 Hz are refused.
#include <algorithm>
#include <vector>

#include "framework/util.h"
#include "sound/devices/soundfile.h"
#include "sound/devices/sounddevices.h"
#include "sound/sound.h"

namespace {

FILE *iff_fd = nullptr;
FILE *right_fd = nullptr;  // stereo: the right channel until the close
uint32_t samples = 0;      // samples written (both channels)
int stereo = 0;

int iff_init(const char *param, int *speed, int *, int *, int *channels)
{
    if (*speed > 65535) {
        return 1;
    }
    iff_fd = soundfile_open(param, "kelpsnd.iff");
    if (iff_fd == nullptr) {
        return 1;
    }
    samples = 0;
    stereo = *channels == 2;
    uint8_t header[60] = { 'F', 'O', 'R', 'M', 0, 0, 0, 0, '8', 'S', 'V', 'X', 'V', 'H', 'D', 'R' };
    util_u32_to_be_buf(header + 16, 20);
    util_u16_to_be_buf(header + 32, static_cast<uint16_t>(*speed));
    header[34] = 1;
    header[35] = 0;
    util_u32_to_be_buf(header + 36, 0x00010000);
    size_t size = 48;
    if (stereo) {
        std::copy_n("CHAN", 4, header + 40);
        util_u32_to_be_buf(header + 44, 4);
        util_u32_to_be_buf(header + 48, 6);
        std::copy_n("BODY", 4, header + 52);
        size = 60;
        right_fd = std::tmpfile();
    } else {
        std::copy_n("BODY", 4, header + 40);
    }
    if ((stereo && right_fd == nullptr) || soundfile_write(iff_fd, header, size) != 0) {
        if (right_fd != nullptr) {
            std::fclose(right_fd);
            right_fd = nullptr;
        }
        std::fclose(iff_fd);
        iff_fd = nullptr;
        return 1;
    }
    return 0;
}

int iff_write(int16_t *pbuf, size_t nr)
{
    static std::vector<uint8_t> left, right;
    left.clear();
    right.clear();
    for (size_t i = 0; i < nr; i++) {
        const uint8_t high = static_cast<uint8_t>(static_cast<uint16_t>(pbuf[i]) >> 8);
        (stereo && (i & 1) ? right : left).push_back(high);
    }
    if (soundfile_write(iff_fd, left.data(), left.size()) != 0
        || (stereo && soundfile_write(right_fd, right.data(), right.size()) != 0)) {
        return 1;
    }
    samples += static_cast<uint32_t>(nr);
    return 0;
}

void iff_close(void)
{
    if (iff_fd == nullptr) {
        return;
    }
    if (stereo && right_fd != nullptr) {
        std::rewind(right_fd);
        uint8_t block[4096];
        size_t n;
        while ((n = std::fread(block, 1, sizeof block, right_fd)) > 0) {
            soundfile_write(iff_fd, block, n);
        }
        std::fclose(right_fd);
        right_fd = nullptr;
    }
    uint8_t size[4];
    util_u32_to_be_buf(size, samples + (stereo ? 52 : 40));
    soundfile_write_at(iff_fd, 4, size, 4);
    util_u32_to_be_buf(size, stereo ? samples / 2 : samples);
    soundfile_write_at(iff_fd, 20, size, 4);
    util_u32_to_be_buf(size, samples);
    soundfile_write_at(iff_fd, stereo ? 56 : 44, size, 4);
    std::fclose(iff_fd);
    iff_fd = nullptr;
}

const sound_device_t iff_device = {
    .name = "iff", .init = iff_init, .write = iff_write, .dump = nullptr, .flush = nullptr,
    .bufferspace = nullptr, .close = iff_close, .suspend = nullptr, .resume = nullptr, .need_attenuation = 0,
};

} // namespace

int sound_iff_register(void)
{
    return sound_register_device(&iff_device);
}
