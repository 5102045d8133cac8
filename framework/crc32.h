// CRC-32 as used by zlib and PNG (reflected polynomial 0xEDB88320).
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t crc32_buffer(const uint8_t *buffer, size_t len);
uint32_t crc32_file(const char *filename);
