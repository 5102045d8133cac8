// "dummy" and "speed": devices that take any parameters and discard the samples.
#include "sound/devices/sounddevices.h"
#include "sound/sound.h"

namespace {

// Both device records share this one write callback, which touches neither its arguments nor any
// state, so a call can't fail or affect a later one.
int discard(int16_t *, size_t)
{
    // Zero means success; the file recorders' writes return 1 on failure.
    return 0;
}

const sound_device_t dummy_device = {
    .name = "dummy", .init = nullptr, .write = discard, .dump = nullptr, .flush = nullptr,
    .bufferspace = nullptr, .close = nullptr, .suspend = nullptr, .resume = nullptr, .need_attenuation = 0,
};

// Differs from dummy_device in its name alone.
const sound_device_t speed_device = {
    .name = "speed", .init = nullptr, .write = discard, .dump = nullptr, .flush = nullptr,
    .bufferspace = nullptr, .close = nullptr, .suspend = nullptr, .resume = nullptr, .need_attenuation = 0,
};

} // namespace

// Passes the record's address, which stays valid because the record has static storage.
int sound_dummy_register(void)
{
    return sound_register_device(&dummy_device);
}

int sound_speed_register(void)
{
    return sound_register_device(&speed_device);
}
