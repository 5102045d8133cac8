// Tape images for tests, written by our own encoder from known bytes: TAP pulse recordings
// (the KERNAL's format with both copies of every block, and the turbo format) and T64
// archives.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

// Pulse lengths the encoder writes, in units of 8 cycles.
constexpr unsigned int tap_short = 0x30;
constexpr unsigned int tap_medium = 0x42;
constexpr unsigned int tap_long = 0x56;
constexpr unsigned int tap_turbo0 = 0x1a;
constexpr unsigned int tap_turbo1 = 0x28;

// Damage to the two copies of a CBM block: the bytes at the listed positions (the checksum
// byte counts) get a wrong parity bit; a copy not written is left out.
struct tap_block_damage {
    std::set<size_t> first_bad;
    std::set<size_t> second_bad;
    bool write_first = true;
    bool write_second = true;
};

class tap_writer {
public:
    explicit tap_writer(uint8_t version = 1) : version_(version) {}

    // One pulse of that many units: a byte 1-255, else a zero and a 24-bit count of
    // cycles. In version 2 each pulse is written as two half-waves.
    void pulse(unsigned int units);
    void pulses(unsigned int units, size_t count);
    // Bytes as they are, whatever the version.
    void raw(const std::vector<uint8_t> &bytes);

    // The KERNAL's format.
    void cbm_byte(uint8_t value, bool bad_parity = false);
    void cbm_end_of_data();
    // One copy: the countdown (first or second copy), the bytes, the end-of-data marker.
    void cbm_copy(const std::vector<uint8_t> &bytes, bool first, const std::set<size_t> &bad = {});
    // A block with its leader, both copies and the gaps; the checksum is appended.
    void cbm_block(const std::vector<uint8_t> &bytes, size_t leader, const tap_block_damage &damage = {});
    // A header block of the type (192 bytes: type, start, end, name padded with blanks).
    static std::vector<uint8_t> cbm_header_bytes(uint8_t type, uint16_t start, uint16_t end, const std::string &name);
    // A program: header and data block, each with its own leader.
    void cbm_program(const std::string &name, uint16_t start, const std::vector<uint8_t> &data,
                     const tap_block_damage &header_damage = {}, const tap_block_damage &data_damage = {});
    // A data file: a header of type 4 and one block per 191 bytes (the last one padded).
    void cbm_seq(const std::string &name, const std::vector<uint8_t> &data);

    // The turbo format.
    void turbo_byte(uint8_t value);
    void turbo_leader(size_t bytes);
    // Leader, countdown, block type, bytes and (for data blocks) the checksum.
    void turbo_block(uint8_t type, const std::vector<uint8_t> &bytes, bool with_checksum, size_t leader = 256);
    // A header (type 1: start, end, a byte, name) and a data block of end - start + 1 bytes.
    void turbo_file(const std::string &name, uint16_t start, uint16_t end, const std::vector<uint8_t> &data);

    const std::vector<uint8_t> &data() const { return data_; }
    // The whole file: the header ("C64-TAPE-RAW", version, system, size) and the pulses.
    std::vector<uint8_t> image(uint8_t system = 0) const;
    void write(const std::filesystem::path &path, uint8_t system = 0) const;

private:
    void one_part(unsigned int units);
    void cbm_bit(int bit);

    uint8_t version_;
    std::vector<uint8_t> data_;
};

// A T64 archive.
struct t64_entry {
    uint8_t entry_type = 1;
    uint8_t file_type = 0x82;
    uint16_t start = 0x0801;
    uint16_t end = 0x0801;
    std::string name;
    std::vector<uint8_t> data;  // stored at the next free offset
    int64_t offset = -1;        // the stored offset, in place of the real one when >= 0
};

std::vector<uint8_t> t64_image(const std::vector<t64_entry> &entries, const std::string &tape_name = "TEST TAPE",
                               const std::string &magic = "C64S tape image file", int max_entries = -1,
                               int used = -1);

// Bytes 0, 1, 2, ... (mod 251), so that a misplaced byte shows.
std::vector<uint8_t> counting_bytes(size_t count, uint8_t seed = 0);

void write_image_file(const std::filesystem::path &path, const std::vector<uint8_t> &bytes);
