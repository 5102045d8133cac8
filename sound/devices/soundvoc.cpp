// "voc": a Creative Voice file of 16-bit signed samples (default kelpsnd.voc): one type 9
// block, continued by type 2 blocks when a block's 24-bit length would run out. No end
// block is written.
#include "framework/util.h"
#include "sound/devices/soundfile.h"
#include "sound/devices/sounddevices.h"
#include "sound/sound.h"

namespace {

constexpr uint32_t BLOCK_LIMIT = 0x6fbfff;

FILE *voc_fd = nullptr;
uint32_t samples = 0;   // samples in the current block
long block_header = 0;  // file position of the current block's header
int continuation = 0;   // the current block is a type 2 block

// The current block's length into its header: two bytes per sample, plus the 12 bytes of
// rate, bits, channels and format in the first block.
int write_block_length(void)
{
    const uint32_t length = samples * 2 + (continuation ? 0 : 12);
    const uint8_t bytes[3] = { static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                               static_cast<uint8_t>(length >> 16) };
    return soundfile_write_at(voc_fd, block_header + 1, bytes, 3);
}

int voc_init(const char *param, int *speed, int *, int *, int *channels)
{
    voc_fd = soundfile_open(param, "kelpsnd.voc");
    if (voc_fd == nullptr) {
        return 1;
    }
    samples = 0;
    continuation = 0;
    uint8_t header[26] = { 'C', 'r', 'e', 'a', 't', 'i', 'v', 'e', ' ', 'V', 'o', 'i', 'c', 'e', ' ',
                           'F', 'i', 'l', 'e', 0x1a };
    util_u16_to_le_buf(header + 20, 26);
    util_u16_to_le_buf(header + 22, 0x0114);
    util_u16_to_le_buf(header + 24, 0x111f);
    if (soundfile_write(voc_fd, header, sizeof header) != 0) {
        std::fclose(voc_fd);
        voc_fd = nullptr;
        return 1;
    }
    block_header = std::ftell(voc_fd);
    uint8_t block[16] = { 9, 0, 0, 0 };
    util_u32_to_le_buf(block + 4, static_cast<uint32_t>(*speed));
    block[8] = 16;
    block[9] = static_cast<uint8_t>(*channels);
    util_u16_to_le_buf(block + 10, 4);
    if (soundfile_write(voc_fd, block, sizeof block) != 0) {
        std::fclose(voc_fd);
        voc_fd = nullptr;
        return 1;
    }
    return 0;
}

int voc_write(int16_t *pbuf, size_t nr)
{
    if (samples + 2 * nr > BLOCK_LIMIT) {
        if (write_block_length() != 0 || std::fseek(voc_fd, 0, SEEK_END) != 0) {
            return 1;
        }
        block_header = std::ftell(voc_fd);
        const uint8_t header[4] = { 2, 0, 0, 0 };
        if (soundfile_write(voc_fd, header, sizeof header) != 0) {
            return 1;
        }
        continuation = 1;
        samples = 0;
    }
    if (soundfile_write_samples_le(voc_fd, pbuf, nr) != 0) {
        return 1;
    }
    samples += static_cast<uint32_t>(nr);
    return 0;
}

void voc_close(void)
{
    if (voc_fd == nullptr) {
        return;
    }
    write_block_length();
    std::fclose(voc_fd);
    voc_fd = nullptr;
}

const sound_device_t voc_device = {
    .name = "voc", .init = voc_init, .write = voc_write, .dump = nullptr, .flush = nullptr,
    .bufferspace = nullptr, .close = voc_close, .suspend = nullptr, .resume = nullptr, .need_attenuation = 0,
};

} // namespace

int sound_voc_register(void)
{
    return sound_register_device(&voc_device);
}
