/*
 * Builds tape images in memory and writes them to disk. For TAP, the calls append to one growing
 * pulse buffer, so their order is the order on the tape: blocks break down into bytes, bytes into
 * bits, and bits into pulses, which are encoded for the chosen version. The file header is put in
 * front when the image is asked for, so the buffer can still grow afterwards. T64 archives need no
 * pulses and are built in one call from a list of entries.
 */
#include "support/tapeimage.h"

#include <algorithm>
#include <fstream>

namespace {

// All four are counts of short pulses.
constexpr size_t gap_between_copies = 79;
constexpr size_t trailer_after_copies = 78;
constexpr size_t header_leader = 1500;
constexpr size_t data_leader = 1200;

void put16(std::vector<uint8_t> &v, uint16_t x)
{
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}

// Low byte first, as in put16: 0x00000800 is stored as 00 08 00 00.
void put32(std::vector<uint8_t> &v, uint32_t x)
{
    for (int i = 0; i < 4; i++) {
        v.push_back(static_cast<uint8_t>(x >> (8 * i)));
    }
}

// A text longer than size is cut, and one that fills it gets no terminator.
void put_padded(std::vector<uint8_t> &v, const std::string &text, size_t size, uint8_t pad)
{
    for (size_t i = 0; i < size; i++) {
        v.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : pad);
    }
}

} // namespace

// ---- Pulses -------------------------------------------------------------------------------

void tap_writer::one_part(unsigned int units)
{
    // A single byte can't hold 0 or more than 255 units, so those take the long form behind a zero
    // byte.
    if (units >= 1 && units <= 255) {
        data_.push_back(static_cast<uint8_t>(units));
        return;
    }
    data_.push_back(0);
    if (version_ == 0) {
        return;  // a zero byte: 256 units
    }
    // The long form counts cycles, not units: 256 units are 2048 cycles, stored as 00 00 08 00
    // with the marker.
    const uint32_t cycles = units * 8;
    data_.push_back(static_cast<uint8_t>(cycles));
    data_.push_back(static_cast<uint8_t>(cycles >> 8));
    data_.push_back(static_cast<uint8_t>(cycles >> 16));
}

void tap_writer::pulse(unsigned int units)
{
    if (version_ == 2) {
        // An odd length gives its spare unit to the second half, so the sum stays exact: 67 units
        // become 33 and 34.
        one_part(units / 2);
        one_part(units - units / 2);
    } else {
        one_part(units);
    }
}

void tap_writer::pulses(unsigned int units, size_t count)
{
    for (size_t i = 0; i < count; i++) {
        pulse(units);
    }
}

void tap_writer::raw(const std::vector<uint8_t> &bytes)
{
    data_.insert(data_.end(), bytes.begin(), bytes.end());
}

// ---- The KERNAL's format ------------------------------------------------------------------

void tap_writer::cbm_bit(int bit)
{
    // A bit is a pair of pulses whose order tells its value: medium then short is 1, short then
    // medium is 0.
    pulse(bit ? tap_medium : tap_short);
    pulse(bit ? tap_short : tap_medium);
}

void tap_writer::cbm_byte(uint8_t value, bool bad_parity)
{
    pulse(tap_long);
    pulse(tap_medium);
    // Starting from 1 gives odd parity: 0x03 has two ones, so the parity bit is 1 and the total is
    // three.
    int parity = 1;
    for (int i = 0; i < 8; i++) {
        const int bit = (value >> i) & 1;
        cbm_bit(bit);
        parity ^= bit;
    }
    // Damage flips just the parity bit; the eight data bits still go out as given.
    cbm_bit(bad_parity ? parity ^ 1 : parity);
}

void tap_writer::cbm_end_of_data()
{
    pulse(tap_long);
    pulse(tap_short);
}

void tap_writer::cbm_copy(const std::vector<uint8_t> &bytes, bool first, const std::set<size_t> &bad)
{
    for (int i = 9; i >= 1; i--) {
        // The countdown tells the copies apart: 0x89 to 0x81 before the first, 0x09 to 0x01 before
        // the second.
        cbm_byte(static_cast<uint8_t>((first ? 0x80 : 0) | i));
    }
    for (size_t i = 0; i < bytes.size(); i++) {
        cbm_byte(bytes[i], bad.count(i) != 0);
    }
    cbm_end_of_data();
}

void tap_writer::cbm_block(const std::vector<uint8_t> &bytes, size_t leader, const tap_block_damage &damage)
{
    std::vector<uint8_t> full = bytes;
    uint8_t checksum = 0;
    for (uint8_t b : bytes) {
        checksum ^= b;
    }
    // The checksum joins the data before the copies are written, so both carry it, and its
    // position in the damage sets is bytes.size().
    full.push_back(checksum);
    pulses(tap_short, leader);
    if (damage.write_first) {
        cbm_copy(full, true, damage.first_bad);
    }
    // The gap and the trailer are written even when a copy is left out, so the leader then runs on
    // into them.
    pulses(tap_short, gap_between_copies);
    if (damage.write_second) {
        cbm_copy(full, false, damage.second_bad);
    }
    pulses(tap_short, trailer_after_copies);
}

std::vector<uint8_t> tap_writer::cbm_header_bytes(uint8_t type, uint16_t start, uint16_t end, const std::string &name)
{
    std::vector<uint8_t> h;
    h.push_back(type);
    put16(h, start);
    put16(h, end);
    put_padded(h, name, 16, 0x20);
    // The fields above take 21 bytes; blanks fill the rest of the block.
    h.resize(192, 0x20);
    return h;
}

void tap_writer::cbm_program(const std::string &name, uint16_t start, const std::vector<uint8_t> &data,
                             const tap_block_damage &header_damage, const tap_block_damage &data_damage)
{
    // The end address is one past the last byte: 10 bytes at 0x0801 end at 0x080b. It wraps at 16
    // bits.
    const uint16_t end = static_cast<uint16_t>(start + data.size());
    cbm_block(cbm_header_bytes(3, start, end, name), header_leader, header_damage);
    cbm_block(data, data_leader, data_damage);
}

void tap_writer::cbm_seq(const std::string &name, const std::vector<uint8_t> &data)
{
    cbm_block(cbm_header_bytes(4, 0x033c, 0x03fc, name), header_leader);
    // The type byte 2 takes the first of the 192 places, which leaves 191 for data. 400 bytes make
    // blocks of 191, 191 and 18, the last filled up with zeros. Empty data gives a header alone.
    for (size_t at = 0; at < data.size(); at += 191) {
        std::vector<uint8_t> block = { 2 };
        const size_t n = std::min<size_t>(191, data.size() - at);
        block.insert(block.end(), data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + n));
        block.resize(192, 0);
        cbm_block(block, data_leader);
    }
}

// ---- The turbo format ---------------------------------------------------------------------

void tap_writer::turbo_byte(uint8_t value)
{
    // One pulse per bit, highest bit first, with no parity; cbm_byte sends the lowest bit first.
    for (int i = 7; i >= 0; i--) {
        pulse(((value >> i) & 1) ? tap_turbo1 : tap_turbo0);
    }
}

void tap_writer::turbo_leader(size_t bytes)
{
    for (size_t i = 0; i < bytes; i++) {
        turbo_byte(2);
    }
}

void tap_writer::turbo_block(uint8_t type, const std::vector<uint8_t> &bytes, bool with_checksum, size_t leader)
{
    turbo_leader(leader);
    for (int i = 9; i >= 1; i--) {
        turbo_byte(static_cast<uint8_t>(i));
    }
    turbo_byte(type);
    // The checksum covers the bytes alone, not the countdown or the block type.
    uint8_t checksum = 0;
    for (uint8_t b : bytes) {
        turbo_byte(b);
        checksum ^= b;
    }
    if (with_checksum) {
        turbo_byte(checksum);
    }
}

void tap_writer::turbo_file(const std::string &name, uint16_t start, uint16_t end, const std::vector<uint8_t> &data)
{
    std::vector<uint8_t> h;
    put16(h, start);
    put16(h, end);
    h.push_back(0);
    put_padded(h, name, 16, 0x20);
    h.resize(193, 0x20);
    // The end address goes in as the caller gave it and counts as the last byte's own address,
    // unlike the one in cbm_program. The data's size isn't compared with it.
    turbo_block(1, h, false);
    turbo_block(0, data, true);
}

// ---- Files --------------------------------------------------------------------------------

std::vector<uint8_t> tap_writer::image(uint8_t system) const
{
    std::vector<uint8_t> out;
    put_padded(out, "C64-TAPE-RAW", 12, 0);
    out.push_back(version_);
    out.push_back(system);
    out.push_back(0);
    out.push_back(0);
    // The size counts the pulse bytes, not the 20 bytes of header before them.
    put32(out, static_cast<uint32_t>(data_.size()));
    out.insert(out.end(), data_.begin(), data_.end());
    return out;
}

void tap_writer::write(const std::filesystem::path &path, uint8_t system) const
{
    write_image_file(path, image(system));
}

std::vector<uint8_t> t64_image(const std::vector<t64_entry> &entries, const std::string &tape_name,
                               const std::string &magic, int max_entries, int used)
{
    // There is a slot for each entry even when max_entries is smaller. With 3 entries and
    // max_entries 1, three slots are written but the header says 1, which lets a test make a
    // directory that contradicts its header.
    const size_t slots = std::max(entries.size(), static_cast<size_t>(max_entries < 0 ? 0 : max_entries));
    size_t used_count = 0;
    for (const t64_entry &e : entries) {
        used_count += e.entry_type == 1;
    }
    std::vector<uint8_t> out;
    put_padded(out, magic, 32, 0);
    put16(out, 0x0100);
    put16(out, static_cast<uint16_t>(max_entries < 0 ? entries.size() : static_cast<size_t>(max_entries)));
    put16(out, static_cast<uint16_t>(used < 0 ? used_count : static_cast<size_t>(used)));
    put16(out, 0);
    put_padded(out, tape_name, 24, 0x20);

    // The contents start behind the 64-byte header and the slots of 32 bytes: with 3 slots, at
    // 160.
    uint32_t next = static_cast<uint32_t>(64 + slots * 32);
    std::vector<uint8_t> contents;
    for (size_t i = 0; i < slots; i++) {
        if (i >= entries.size()) {
            out.resize(out.size() + 32, 0);
            continue;
        }
        const t64_entry &e = entries[i];
        out.push_back(e.entry_type);
        out.push_back(e.file_type);
        put16(out, e.start);
        put16(out, e.end);
        put16(out, 0);
        // contents doesn't hold this entry's data yet, so its size is where that data will begin.
        // A forced offset changes the directory alone; the data is still stored in its turn.
        put32(out, e.offset >= 0 ? static_cast<uint32_t>(e.offset) : next + static_cast<uint32_t>(contents.size()));
        put32(out, 0);
        put_padded(out, e.name, 16, 0x20);
        contents.insert(contents.end(), e.data.begin(), e.data.end());
    }
    out.insert(out.end(), contents.begin(), contents.end());
    return out;
}

std::vector<uint8_t> counting_bytes(size_t count, uint8_t seed)
{
    std::vector<uint8_t> v(count);
    for (size_t i = 0; i < count; i++) {
        // A period of 251 doesn't line up with 256-byte pages: with seed 0, byte 256 is 5, not 0,
        // so data shifted by a page is noticed.
        v[i] = static_cast<uint8_t>((i + seed) % 251);
    }
    return v;
}

void write_image_file(const std::filesystem::path &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
