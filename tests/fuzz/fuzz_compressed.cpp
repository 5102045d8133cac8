// The compressed-file layer on a gzip file, a zipcode part and a lynx archive: the file is
// opened through it (unpacked into a temporary copy when it is one of them) and read.
// The first byte of the input says which name the rest is written under.
#include "harness.h"

#include <cstdio>

#include <zlib.h>

#include "framework/zfile.h"

namespace {

const char *const names[] = { "disk.d64.gz", "1!disk", "game.lnx" };

std::vector<uint8_t> tagged(uint8_t kind, const std::vector<uint8_t> &bytes)
{
    std::vector<uint8_t> input = { kind };
    input.insert(input.end(), bytes.begin(), bytes.end());
    return input;
}

void seeds(void)
{
    // A gzip file as the layer packs one, with zlib.
    const std::string gz = fuzz_input_path("seed.d64.gz");
    gzFile out = gzopen(gz.c_str(), "wb9");
    if (out == nullptr) {
        fuzz_fail("cannot write %s", gz.c_str());
    }
    for (int i = 0; i < 20000; i++) {
        gzputc(out, i % 251 < 200 ? 0 : i & 0xff);
    }
    gzclose(out);
    fuzz_seed("gzip", tagged(0, fuzz_read_file(gz)));

    // The first part of a zipcode disk: load address, disk id, then the 21 sectors of track
    // 1 in the order the packer writes them, plain, filled and run-length packed.
    std::vector<uint8_t> zip = { 0xfe, 0x03, 'F', 'Z' };
    for (int n = 0; n < 21; n++) {
        const int sector = (n * 11) % 21;
        if (n % 3 == 0) {
            zip.push_back(0x01);
            zip.push_back(static_cast<uint8_t>(sector));
            for (int i = 0; i < 256; i++) {
                zip.push_back(static_cast<uint8_t>(i + sector));
            }
        } else if (n % 3 == 1) {
            zip.push_back(0x41);
            zip.push_back(static_cast<uint8_t>(sector));
            zip.push_back(static_cast<uint8_t>(sector));
        } else {
            zip.push_back(0x81);
            zip.push_back(static_cast<uint8_t>(sector));
            const std::vector<uint8_t> packed = { 1, 2, 0xee, 200, 0x55, 3, 0xee, 50, 0 };
            zip.push_back(static_cast<uint8_t>(packed.size()));
            zip.push_back(0xee);
            zip.insert(zip.end(), packed.begin(), packed.end());
        }
    }
    fuzz_seed("zipcode", tagged(1, zip));

    // A lynx archive's start: the BASIC loader, its end, and the directory's size line.
    std::vector<uint8_t> lynx = { 0x01, 0x08, 0x0b, 0x08, 0x0a, 0x00, 0x97, '5', '3', '2', '8', '0', 0, 0, 0, 13 };
    for (char c : std::string(" 2  *LYNX XII  BY WILL CORLEY\r 1 \rGAME\r 3 \rP\r 200 \r")) {
        lynx.push_back(static_cast<uint8_t>(c));
    }
    lynx.resize(254 * 3, 0);
    fuzz_seed("lynx", tagged(2, lynx));
}

void one(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return;
    }
    const std::string path = fuzz_input_path(names[data[0] % 3]);
    fuzz_write_file(path, data + 1, size - 1);
    FILE *f = zfile_fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return;
    }
    uint8_t buffer[65536];
    size_t total = 0;
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && total < (16u << 20)) {
        total += n;
    }
    zfile_fclose(f);
}

} // namespace

const fuzz_target_t fuzz_target = { "compressed", 0, FUZZ_RESTORE_SCRATCH, seeds, one, nullptr };
