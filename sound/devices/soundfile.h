// What the file recorders share: opening the output file (the parameter, else the device's
// default name), writing a block in full, and numbers in either byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

FILE *soundfile_open(const char *param, const char *default_name);
int soundfile_write(FILE *f, const void *data, size_t size);        // 0 when all was written
int soundfile_write_at(FILE *f, long offset, const void *data, size_t size);  // 0 on success
// Samples in the file's byte order, written in one go; 0 on success.
int soundfile_write_samples_le(FILE *f, const int16_t *samples, size_t count);
int soundfile_write_samples_be(FILE *f, const int16_t *samples, size_t count);
