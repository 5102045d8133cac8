// A fake of the real-drive library for the tests, built as a shared object: it exports the
// entry points the emulator looks up (all of them, or all but cbm_reset), records every
// call as a line of text, and hands out the bytes the test queued per channel. The test
// reaches the record and the queues through the fake_cbm_* functions.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

typedef int cbm_file_t;

namespace {

std::string calls;
int driver_opens;
int driver_result;
int write_result = 1;
std::vector<uint8_t> queues[16];
unsigned int talk_channel;
bool eoi;

void record(const std::string &line)
{
    calls += line + "\n";
}

} // namespace

extern "C" {

int cbm_driver_open(cbm_file_t *f, int port)
{
    driver_opens++;
    record("driver_open " + std::to_string(port));
    *f = 42;
    return driver_result;
}

void cbm_driver_close(cbm_file_t f)
{
    record("driver_close " + std::to_string(f));
}

const char *cbm_get_driver_name(int port)
{
    (void)port;
    return "fake cable";
}

int cbm_listen(cbm_file_t, uint8_t device, uint8_t secondary)
{
    record("listen " + std::to_string(device) + " " + std::to_string(secondary));
    return 0;
}

int cbm_talk(cbm_file_t, uint8_t device, uint8_t secondary)
{
    talk_channel = secondary & 15u;
    record("talk " + std::to_string(device) + " " + std::to_string(secondary));
    return 0;
}

int cbm_open(cbm_file_t, uint8_t device, uint8_t secondary, const void *, size_t length)
{
    record("open " + std::to_string(device) + " " + std::to_string(secondary) + " " + std::to_string(length));
    return 0;
}

int cbm_close(cbm_file_t, uint8_t device, uint8_t secondary)
{
    record("close " + std::to_string(device) + " " + std::to_string(secondary));
    return 0;
}

int cbm_raw_read(cbm_file_t, void *buffer, size_t size)
{
    std::vector<uint8_t> &q = queues[talk_channel];
    if (size != 1 || q.empty()) {
        eoi = false;
        return 0;
    }
    *static_cast<uint8_t *>(buffer) = q.front();
    q.erase(q.begin());
    eoi = q.empty();
    return 1;
}

int cbm_raw_write(cbm_file_t, const void *buffer, size_t size)
{
    record("write " + std::string(static_cast<const char *>(buffer), size));
    return write_result;
}

int cbm_unlisten(cbm_file_t)
{
    record("unlisten");
    return 0;
}

int cbm_untalk(cbm_file_t)
{
    record("untalk");
    return 0;
}

int cbm_get_eoi(cbm_file_t)
{
    return eoi ? 1 : 0;
}

#ifndef FAKE_OPENCBM_WITHOUT_RESET
int cbm_reset(cbm_file_t)
{
    record("reset");
    return 0;
}
#endif

// ---- For the test ------------------------------------------------------------------------------

const char *fake_cbm_calls(void)
{
    return calls.c_str();
}

void fake_cbm_clear(void)
{
    calls.clear();
    driver_opens = 0;
    driver_result = 0;
    write_result = 1;
    for (auto &q : queues) {
        q.clear();
    }
}

void fake_cbm_queue(unsigned int channel, const uint8_t *data, size_t length)
{
    queues[channel & 15u].assign(data, data + length);
}

void fake_cbm_set_results(int driver_open, int raw_write)
{
    driver_result = driver_open;
    write_result = raw_write;
}

int fake_cbm_driver_opens(void)
{
    return driver_opens;
}

} // extern "C"
