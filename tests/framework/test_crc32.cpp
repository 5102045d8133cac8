// CRC-32 of buffers and files.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "framework/crc32.h"

namespace {

// Checks the CRC-32 of byte buffers against fixed values, then uses the buffer result as the
// reference for a file holding the same bytes.
TEST(Crc32, KnownValuesAndFiles)
{
    const uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(crc32_buffer(abc, 3), 0x352441C2u);
    const std::string check = "123456789";
    EXPECT_EQ(crc32_buffer(reinterpret_cast<const uint8_t *>(check.data()), check.size()),
              0xCBF43926u);
    EXPECT_EQ(crc32_buffer(abc, 0), 0u);

    const std::string path = testing::TempDir() + "sorrel_crc32.bin";
    FILE *f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    for (int i = 0; i < 10000; i++) {
        // fputc keeps only the low byte, so i = 37 writes 259 - 256 = 3, matching the cast below.
        std::fputc(i * 7, f);
    }
    // Closing flushes the buffered bytes, which must be on file before crc32_file reads it.
    std::fclose(f);
    uint8_t data[10000];
    for (int i = 0; i < 10000; i++) {
        data[i] = static_cast<uint8_t>(i * 7);
    }
    EXPECT_EQ(crc32_file(path.c_str()), crc32_buffer(data, sizeof data));
    std::remove(path.c_str());
    // A file that cannot be opened yields 0, the same value as empty input.
    EXPECT_EQ(crc32_file(path.c_str()), 0u);
    EXPECT_EQ(crc32_file(""), 0u);
    EXPECT_EQ(crc32_file(nullptr), 0u);
}

}  // namespace
