// Helpers of the file recorders.
#include "sound/devices/soundfile.h"

#include <vector>

#include "framework/util.h"

// Recorders open a binary output file here, and each block goes through soundfile_write, which
// turns a null handle or a short write into 1. Positioned writes seek first and then take the same
// path, and sample writes are encoded into bytes before reaching it. Opening truncates an existing
// file, and the caller owns the returned handle, which is null on failure.
FILE *soundfile_open(const char *param, const char *default_name)
{
    return std::fopen(param != nullptr && param[0] != '\0' ? param : default_name, "wb");
}

int soundfile_write(FILE *f, const void *data, size_t size)
{
    return f != nullptr && std::fwrite(data, 1, size, f) == size ? 0 : 1;
}

int soundfile_write_at(FILE *f, long offset, const void *data, size_t size)
{
    // The position is left just after the written bytes, so a caller that appends next must seek
    // to the end.
    if (f == nullptr || std::fseek(f, offset, SEEK_SET) != 0) {
        return 1;
    }
    return soundfile_write(f, data, size);
}

namespace {

int write_samples(FILE *f, const int16_t *samples, size_t count, bool big_endian)
{
    static std::vector<uint8_t> bytes;  // kept: a frame's worth is written every frame
    bytes.resize(count * 2);
    for (size_t i = 0; i < count; i++) {
        if (big_endian) {
            util_u16_to_be_buf(&bytes[i * 2], static_cast<uint16_t>(samples[i]));
        } else {
            util_u16_to_le_buf(&bytes[i * 2], static_cast<uint16_t>(samples[i]));
        }
    }
    return soundfile_write(f, bytes.data(), bytes.size());
}

} // namespace

int soundfile_write_samples_le(FILE *f, const int16_t *samples, size_t count)
{
    return write_samples(f, samples, count, false);
}

int soundfile_write_samples_be(FILE *f, const int16_t *samples, size_t count)
{
    return write_samples(f, samples, count, true);
}
