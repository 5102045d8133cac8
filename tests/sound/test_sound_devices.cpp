// The recording devices, each written to a file and read back: the WAV and AIFF headers
// (the AIFF rate as an extended float, frames counted per channel), IFF 8SVX with one
// channel after the other, VOC blocks, raw samples, the register dump's lines and state
// text, the discarding devices, and the movie device refusing without a movie. And through
// the real core and fast engine: a programmed 440 Hz triangle recorded as WAV.
#include "sound/sound_fixture.h"

#include <filesystem>
#include <fstream>

#include "framework/util.h"
#include "support/testfiles.h"

namespace fs = std::filesystem;
using namespace sound_test;

namespace {

// The tests share one directory and reuse some names, such as test.wav for both WAV cases, so each
// file has to be read back before the next recording under that name.
fs::path out(const std::string &name)
{
    return test_output_dir("sound_devices") / name;
}

// None of these readers checks the offset, so a test must assert the size of the data before it
// picks fields out of it.
uint32_t le32(const std::vector<uint8_t> &d, size_t at) { return util_le_buf4_to_uint(&d[at]); }
uint16_t le16(const std::vector<uint8_t> &d, size_t at) { return util_le_buf_to_u16(&d[at]); }
uint32_t be32(const std::vector<uint8_t> &d, size_t at)
{
    return static_cast<uint32_t>(d[at] << 24 | d[at + 1] << 16 | d[at + 2] << 8 | d[at + 3]);
}
std::string tag(const std::vector<uint8_t> &d, size_t at) { return std::string(d.begin() + at, d.begin() + at + 4); }

// Opens the named device on a file with the format, writes the samples, closes it.
int record(const char *device, const fs::path &file, int rate, int channels, const std::vector<int16_t> &samples,
           int *channels_out = nullptr)
{
    const sound_device_t *d = sound_device_by_name(device);
    EXPECT_NE(d, nullptr) << device;
    // EXPECT_NE only records the failure and carries on, so this return is what keeps an unknown
    // name from being dereferenced.
    if (d == nullptr) {
        return -1;
    }
    // init takes its settings by pointer and may change them, hence the local copies; ch is the
    // one handed back to the caller.
    int speed = rate, fragsize = 512, fragnr = 16, ch = channels;
    const int r = d->init(file.c_str(), &speed, &fragsize, &fragnr, &ch);
    if (channels_out != nullptr) {
        *channels_out = ch;
    }
    // A refused init ends here with its own code, before any write or close. The tests of bad
    // rates and bad paths rely on that nonzero result.
    if (r != 0) {
        return r;
    }
    std::vector<int16_t> copy = samples;
    // The count is of single samples over all channels, not of frames: 1000 stereo samples go in
    // as 1000 and make 2000 bytes.
    EXPECT_EQ(d->write(copy.data(), copy.size()), 0);
    EXPECT_EQ(copy, samples);  // the caller's samples are left as they were
    d->close();
    return 0;
}

std::vector<int16_t> ramp(size_t n)
{
    std::vector<int16_t> s(n);
    for (size_t i = 0; i < n; i++) {
        // The values climb in steps of 37 from -16000, so a lost, repeated or swapped sample
        // shows. With the 1000 samples used at most here the last is 999 * 37 - 16000 = 20963;
        // from 1320 samples on the cast would wrap.
        s[i] = static_cast<int16_t>(i * 37 - 16000);
    }
    return s;
}

} // namespace

class SoundDevices : public SoundTest {};

TEST_F(SoundDevices, WavHeaderAndSamples)
{
    struct {
        int rate, channels;
        size_t samples;
    } cases[] = { { 22050, 1, 1000 }, { 44100, 2, 1000 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels");
        const fs::path file = out("test.wav");
        const std::vector<int16_t> s = ramp(c.samples);
        ASSERT_EQ(record("wav", file, c.rate, c.channels, s), 0);
        const std::vector<uint8_t> d = read_file(file);
        ASSERT_EQ(d.size(), 44 + 2 * c.samples);  // 1000 mono samples: 2044 bytes
        EXPECT_EQ(tag(d, 0), "RIFF");
        // RIFF counts what follows its own size field: 2000 data bytes + 36 = 2036, which is the
        // 2044-byte file less 8.
        EXPECT_EQ(le32(d, 4), 2 * c.samples + 36);
        EXPECT_EQ(tag(d, 8), "WAVE");
        EXPECT_EQ(tag(d, 12), "fmt ");
        EXPECT_EQ(le32(d, 16), 16u);
        EXPECT_EQ(le16(d, 20), 1);
        EXPECT_EQ(le16(d, 22), c.channels);
        EXPECT_EQ(le32(d, 24), static_cast<uint32_t>(c.rate));
        // Bytes per second, at two bytes a sample: 44100 for the mono case and 176400 for the
        // stereo one.
        EXPECT_EQ(le32(d, 28), static_cast<uint32_t>(c.rate * c.channels * 2));
        EXPECT_EQ(le16(d, 32), c.channels * 2);
        EXPECT_EQ(le16(d, 34), 16);
        EXPECT_EQ(tag(d, 36), "data");
        EXPECT_EQ(le32(d, 40), 2 * c.samples);
        for (size_t i = 0; i < c.samples; i++) {
            ASSERT_EQ(static_cast<int16_t>(le16(d, 44 + 2 * i)), s[i]) << i;
        }
    }
}

TEST_F(SoundDevices, AiffRateBytesAndFramesPerChannel)
{
    // The rate is an 80-bit float: an exponent biased by 0x3fff, then a mantissa whose top bit is
    // always set. 44100 is 0xac44 with its highest bit at 2^15, giving 0x400e; 22050 is half of
    // that, so the mantissa stays and the exponent drops to 0x400d. 8000 is 0x1f40, shifted up
    // three places to 0xfa00, with exponent 0x3fff + 12 = 0x400b.
    struct {
        int rate;
        uint8_t bytes[10];
    } rates[] = {
        { 22050, { 0x40, 0x0d, 0xac, 0x44, 0, 0, 0, 0, 0, 0 } },
        { 44100, { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 } },
        { 8000, { 0x40, 0x0b, 0xfa, 0x00, 0, 0, 0, 0, 0, 0 } },
        { 48000, { 0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 } },
    };
    for (const auto &r : rates) {
        SCOPED_TRACE(r.rate);
        const fs::path file = out("test.aiff");
        ASSERT_EQ(record("aiff", file, r.rate, 1, ramp(10)), 0);
        const std::vector<uint8_t> d = read_file(file);
        ASSERT_EQ(d.size(), 54u + 20u);
        EXPECT_EQ(std::vector<uint8_t>(d.begin() + 28, d.begin() + 38), std::vector<uint8_t>(r.bytes, r.bytes + 10));
    }
    // Rates outside the device's range must fail in init. With 8000 accepted above, 7999 pins the
    // lower limit exactly.
    EXPECT_NE(record("aiff", out("refused.aiff"), 96000, 1, ramp(10)), 0);
    EXPECT_NE(record("aiff", out("refused.aiff"), 7999, 1, ramp(10)), 0);

    // Stereo: 1000 samples are 500 frames.
    const std::vector<int16_t> s = ramp(1000);
    ASSERT_EQ(record("aiff", out("stereo.aiff"), 44100, 2, s), 0);
    const std::vector<uint8_t> d = read_file(out("stereo.aiff"));
    ASSERT_EQ(d.size(), 54u + 2000u);
    EXPECT_EQ(tag(d, 0), "FORM");
    EXPECT_EQ(be32(d, 4), 2000u + 46u);
    EXPECT_EQ(tag(d, 8), "AIFF");
    EXPECT_EQ(tag(d, 12), "COMM");
    // The COMM body is 18 bytes: channels (2), frames (4), bits per sample (2) and the ten-byte
    // rate.
    EXPECT_EQ(be32(d, 16), 18u);
    EXPECT_EQ(d[20] << 8 | d[21], 2);
    EXPECT_EQ(be32(d, 22), 500u);
    EXPECT_EQ(d[26] << 8 | d[27], 16);
    EXPECT_EQ(tag(d, 38), "SSND");
    // The extra 8 bytes are the offset and block size fields that come before the samples, both
    // zero below.
    EXPECT_EQ(be32(d, 42), 2000u + 8u);
    EXPECT_EQ(be32(d, 46), 0u);
    EXPECT_EQ(be32(d, 50), 0u);
    // s[0] is -16000, or 0xc180, so 0xc1 has to come first; the cast turns the joined 49536 back
    // into -16000.
    EXPECT_EQ(static_cast<int16_t>(d[54] << 8 | d[55]), s[0]);  // big-endian samples
}

TEST_F(SoundDevices, IffKeepsTheHighBytesOneChannelAfterTheOther)
{
    // Mono: the sample 0x1234 becomes 0x12.
    ASSERT_EQ(record("iff", out("mono.iff"), 22050, 1, { 0x1234, -2, 0x7fff }), 0);
    std::vector<uint8_t> d = read_file(out("mono.iff"));
    ASSERT_EQ(d.size(), 48u + 3u);
    EXPECT_EQ(tag(d, 0), "FORM");
    EXPECT_EQ(be32(d, 4), 3u + 40u);
    EXPECT_EQ(tag(d, 8), "8SVX");
    EXPECT_EQ(tag(d, 12), "VHDR");
    EXPECT_EQ(be32(d, 20), 3u);
    EXPECT_EQ(d[32] << 8 | d[33], 22050);
    EXPECT_EQ(d[34], 1);
    // The volume is a 16.16 fixed-point number, so this is 1.0, full volume.
    EXPECT_EQ(be32(d, 36), 0x00010000u);
    EXPECT_EQ(tag(d, 40), "BODY");
    EXPECT_EQ(be32(d, 44), 3u);
    // The low byte is cut off, not rounded: -2 is 0xfffe and gives 0xff, and 0x7fff gives 0x7f.
    EXPECT_EQ((std::vector<uint8_t>(d.begin() + 48, d.end())), (std::vector<uint8_t>{ 0x12, 0xff, 0x7f }));

    // Stereo: left samples 0x11.., right 0x22..; the BODY holds every left one, then the right.
    ASSERT_EQ(record("iff", out("stereo.iff"), 22050, 2, { 0x1100, 0x2200, 0x1101, 0x2201, 0x1302, 0x2402 }), 0);
    d = read_file(out("stereo.iff"));
    ASSERT_EQ(d.size(), 60u + 6u);
    EXPECT_EQ(be32(d, 4), 6u + 52u);
    // The header counts samples per channel, 3, while the BODY size below counts both channels, 6.
    EXPECT_EQ(be32(d, 20), 3u);
    // Only the stereo file has this chunk. Its 8-byte header and 4-byte value, 6 for stereo, move
    // the data from offset 48 to 60.
    EXPECT_EQ(tag(d, 40), "CHAN");
    EXPECT_EQ(be32(d, 44), 4u);
    EXPECT_EQ(be32(d, 48), 6u);
    EXPECT_EQ(tag(d, 52), "BODY");
    EXPECT_EQ(be32(d, 56), 6u);
    EXPECT_EQ((std::vector<uint8_t>(d.begin() + 60, d.end())), (std::vector<uint8_t>{ 0x11, 0x11, 0x13, 0x22, 0x22, 0x24 }));

    EXPECT_NE(record("iff", out("refused.iff"), 96000, 1, ramp(4)), 0);  // the rate has 16 bits
}

TEST_F(SoundDevices, VocBlocks)
{
    const std::vector<int16_t> s = ramp(100);
    ASSERT_EQ(record("voc", out("short.voc"), 22050, 1, s), 0);
    std::vector<uint8_t> d = read_file(out("short.voc"));
    ASSERT_EQ(d.size(), 26u + 16u + 200u);
    EXPECT_EQ(std::string(d.begin(), d.begin() + 19), "Creative Voice File");
    EXPECT_EQ(d[19], 0x1a);
    EXPECT_EQ(le16(d, 20), 26);
    EXPECT_EQ(le16(d, 22), 0x0114);
    // The check word is the inverted version plus 0x1234: 0xfeeb + 0x1234 = 0x1111f, kept to 16
    // bits.
    EXPECT_EQ(le16(d, 24), 0x111f);
    EXPECT_EQ(d[26], 9);
    // A block's length has 24 bits and leaves out the type byte and the length itself. It covers
    // 12 bytes of format fields and the 200 of samples.
    EXPECT_EQ(d[27] | d[28] << 8 | d[29] << 16, 200 + 12);
    EXPECT_EQ(le32(d, 30), 22050u);
    EXPECT_EQ(d[34], 16);
    EXPECT_EQ(d[35], 1);
    EXPECT_EQ(le16(d, 36), 4);
    EXPECT_EQ(le32(d, 38), 0u);
    EXPECT_EQ(static_cast<int16_t>(le16(d, 42)), s[0]);

    // Past the block limit a type 2 block continues it.
    const sound_device_t *voc = sound_device_by_name("voc");
    int speed = 22050, fragsize = 512, fragnr = 16, ch = 1;
    ASSERT_EQ(voc->init(out("long.voc").c_str(), &speed, &fragsize, &fragnr, &ch), 0);
    // Each write is 0x300000 samples, or 0x600000 bytes. The first stays whole in the type 9 block
    // and the second lands whole in the next one.
    std::vector<int16_t> big(0x300000, 7);
    ASSERT_EQ(voc->write(big.data(), big.size()), 0);
    ASSERT_EQ(voc->write(big.data(), big.size()), 0);
    voc->close();
    d = read_file(out("long.voc"));
    ASSERT_EQ(d.size(), 42u + 0x600000u + 4u + 0x600000u);
    EXPECT_EQ(d[27] | d[28] << 8 | d[29] << 16, 0x600000 + 12);
    // The first block's samples start at 42, after the 26-byte file header and 16 bytes of block
    // header. The continuation has only 4 bytes of header, as it repeats no format fields.
    const size_t second = 42 + 0x600000;
    EXPECT_EQ(d[second], 2);
    EXPECT_EQ(d[second + 1] | d[second + 2] << 8 | d[second + 3] << 16, 0x600000);
}

TEST_F(SoundDevices, RawDumpAndDiscardingDevices)
{
    int channels = 0;
    ASSERT_EQ(record("fs", out("test.raw"), 22050, 2, { 0x1234, -1 }, &channels), 0);
    EXPECT_EQ(channels, 1);  // forced
    EXPECT_EQ(read_file(out("test.raw")), (std::vector<uint8_t>{ 0x34, 0x12, 0xff, 0xff }));

    const sound_device_t *dump = sound_device_by_name("dump");
    int speed = 22050, fragsize = 512, fragnr = 16, ch = 2;
    ASSERT_EQ(dump->init(out("test.sid").c_str(), &speed, &fragsize, &fragnr, &ch), 0);
    EXPECT_EQ(ch, 1);
    int16_t nothing[4] = {};
    // Samples are accepted but leave no trace: the text read back below holds only the register
    // lines and the state.
    EXPECT_EQ(dump->write(nothing, 4), 0);
    EXPECT_EQ(dump->dump(4, 17, 0), 0);
    // The third argument is printed first and all three in decimal, so this call gives "123 24
    // 15".
    EXPECT_EQ(dump->dump(0x18, 15, 123), 0);
    char state[] = "#SID: state\n";
    EXPECT_EQ(dump->flush(state), 0);
    dump->close();
    const std::vector<uint8_t> d = read_file(out("test.sid"));
    EXPECT_EQ(std::string(d.begin(), d.end()), "0 4 17\n123 24 15\n#SID: state\n");

    EXPECT_NE(record("wav", test_output_dir("sound_devices") / "no/such/dir/x.wav", 22050, 1, ramp(2)), 0);

    for (const char *name : { "speed", "dummy" }) {
        const sound_device_t *dev = sound_device_by_name(name);
        ASSERT_NE(dev, nullptr);
        // These devices have no init, so code that opens a device has to test the pointer first;
        // record() does not and cannot be used on them.
        EXPECT_EQ(dev->init, nullptr);
        int16_t s[3] = { 1, 2, 3 };
        EXPECT_EQ(dev->write(s, 3), 0);
    }
}

TEST_F(SoundDevices, TheMovieDeviceRefusesWithoutAMovie)
{
    const sound_device_t *movie = sound_device_by_name("ffmpegaudio");
    ASSERT_NE(movie, nullptr);
    int speed = 22050, fragsize = 512, fragnr = 16, ch = 1;
    EXPECT_NE(movie->init(nullptr, &speed, &fragsize, &fragnr, &ch), 0);
    // As the recording device, the refusal is shown and the recording setting cleared.
    set("SoundDeviceName", "testfile");
    set("SoundRecordDeviceName", "ffmpegaudio");
    // The settings alone are not checked for an effect; the message is expected once a frame has
    // run.
    frames(1);
    EXPECT_EQ(last_box(), "initialization failed for device `ffmpegaudio'.");
    const char *rec = nullptr;
    resources_get_string("SoundRecordDeviceName", &rec);
    EXPECT_STREQ(rec, "");
    // A recorder that fails must not take playback down with it: sound stays enabled.
    EXPECT_EQ(get("Sound"), 1);
}

TEST_F(SoundDevices, AProgrammed440HzTriangleRecordedAsWav)
{
    const fs::path file = out("tone.wav");
    set("SoundDeviceName", "wav");
    set("SoundDeviceArg", file.c_str());
    play_440_triangle();
    frames(150);  // three seconds
    // The file is closed before it is read, since the sizes in its header are compared with the
    // finished file below.
    sound_close();
    const std::vector<uint8_t> d = read_file(file);
    ASSERT_GT(d.size(), 44u + 2u * 22050u);
    // The rate 22050 is 0x5622, stored low byte first, and 0xac44 is its 44100 bytes per second.
    // Bytes 4 to 7 hold a size that depends on the length recorded, so the loop skips them and
    // they are checked against the file's size.
    const uint8_t header[36] = { 'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                 16, 0, 0, 0, 1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x44, 0xac, 0, 0, 2, 0, 16, 0 };
    for (size_t i = 0; i < sizeof header; i++) {
        if (i < 4 || i >= 8) {
            EXPECT_EQ(d[i], header[i]) << "header byte " << i;
        }
    }
    EXPECT_EQ(le32(d, 4), d.size() - 8);
    EXPECT_EQ(tag(d, 36), "data");
    EXPECT_EQ(le32(d, 40), d.size() - 44);
    std::vector<int16_t> s((d.size() - 44) / 2);
    for (size_t i = 0; i < s.size(); i++) {
        s[i] = static_cast<int16_t>(le16(d, 44 + 2 * i));
    }
    // One percent of tolerance allows 435.6 to 444.4 Hz.
    EXPECT_NEAR(tone_frequency(s, 22050, 2205), 440.0, 440.0 * 0.01);
}
