// Decoding the pulses of a TAP image.
//
// The KERNAL's format: a leader of short pulses; a byte is a long and a medium pulse (the
// byte marker), eight bits least significant first and an odd parity bit, each bit a pair
// of pulses (short, medium: 0; medium, short: 1); a block is the countdown 9..1 (bit 7 set
// in the first copy), its bytes, a checksum byte and the end-of-data marker (a long and a
// short pulse), written twice. A file is a header block and, for programs, a data block.
//
// The turbo format: bits of two pulse lengths, most significant first; a block is a leader
// of bytes 2, the countdown 9..1, a block type byte and the bytes (a data block ends with a
// checksum byte).
#include "media/tape/tap.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr unsigned int sync_max_skipped = 100000;  // pulses a byte sync passes over
constexpr unsigned int sync_max_attempts = 50;     // byte markers that fail to decode
constexpr unsigned int leader_cbm_only = 32;       // short pulses of a CBM leader
constexpr unsigned int leader_cbm_any = 1000;      // the same, while turbo leaders are searched too
constexpr unsigned int leader_turbo = 1600;        // pulses of a turbo leader (200 bytes 2)
constexpr size_t max_bad_bytes = 30;               // bad bytes the second copy may repair
constexpr int countdown_length = 9;

// Results of a turbo block.
constexpr int turbo_bad_countdown = -2;
constexpr int turbo_bad_type = -3;
constexpr int turbo_bad_byte = -4;
constexpr int turbo_bad_checksum = -5;
constexpr int turbo_bad_leader = -6;

// A CBM bit: a pair of pulses.
int read_cbm_bit(tap_t *tap)
{
    unsigned int first = 0;
    unsigned int second = 0;
    if (tap_read_pulse(tap, &first) < 0 || tap_read_pulse(tap, &second) < 0) {
        return TAP_END;
    }
    const bool first_short = tap_pulse_is_short(first);
    const bool first_longer = tap_pulse_is_medium(first) || tap_pulse_is_long(first);
    const bool second_short = tap_pulse_is_short(second);
    const bool second_longer = tap_pulse_is_medium(second) || tap_pulse_is_long(second);
    if (first_short && second_longer) {
        return 0;
    }
    if (first_longer && second_short) {
        return 1;
    }
    return TAP_ERROR;
}

void fill_record(tape_file_record_t *rec, uint8_t type, uint8_t encoding, const uint8_t *addresses,
                 const uint8_t *name)
{
    rec->type = type;
    rec->encoding = encoding;
    rec->start_addr = static_cast<uint16_t>(addresses[0] | (addresses[1] << 8));
    rec->end_addr = static_cast<uint16_t>(addresses[2] | (addresses[3] << 8));
    std::memcpy(rec->name, name, 16);
    rec->name[16] = 0;
}

// The bad positions of the first copy of a block; absent when the first copy could not be
// used at all.
struct bad_list_t {
    bool present = false;
    std::vector<size_t> positions;

    bool has(size_t pos) const
    {
        return std::find(positions.begin(), positions.end(), pos) != positions.end();
    }
};

// One copy of a CBM block. *copy becomes the copy number its countdown tells (1 or 2).
int read_cbm_block_copy(tap_t *tap, uint8_t *buf, size_t capacity, size_t *length, int *copy, bad_list_t *bad)
{
    if (tap_sync_cbm_byte(tap) < 0) {
        return TAP_END;
    }
    bool first_copy = false;
    for (int i = 0; i < countdown_length; i++) {
        const int b = tap_read_cbm_byte(tap);
        if (b == TAP_END) {
            return TAP_END;
        }
        if (b < 0 || (b & 0x7f) != countdown_length - i) {
            return TAP_ERROR;
        }
        const bool bit7 = (b & 0x80) != 0;
        if (i == 0) {
            first_copy = bit7;
        } else if (bit7 != first_copy) {
            return TAP_ERROR;
        }
    }
    *copy = first_copy ? 1 : 2;
    if (first_copy) {
        bad->present = true;
        bad->positions.clear();
    }

    size_t pos = 0;
    for (;;) {
        if (tap->system == TAP_SYSTEM_C16 && pos == capacity) {
            break;
        }
        const int b = tap_read_cbm_byte(tap);
        if (b == TAP_END) {
            return TAP_END;
        }
        if (b == TAP_END_OF_DATA) {
            break;
        }
        // A bad byte past the capacity counts too: the block's length never passes it.
        if (pos >= capacity) {
            return TAP_BLOCK_TOO_LONG;
        }
        if (b == TAP_ERROR) {
            if (first_copy) {
                if (bad->positions.size() >= max_bad_bytes) {
                    return TAP_BLOCK_TOO_MANY_BAD;
                }
                bad->positions.push_back(pos);
            } else if (!bad->present || bad->has(pos)) {
                return TAP_BLOCK_BAD_BOTH;
            }
            pos++;
            continue;
        }
        buf[pos++] = static_cast<uint8_t>(b);
    }
    *length = pos;
    return 0;
}

// The checksum byte is the XOR of the block's other bytes.
bool checksum_ok(const uint8_t *buf, size_t length)
{
    uint8_t x = 0;
    for (size_t i = 0; i < length; i++) {
        x ^= buf[i];
    }
    return x == 0;
}

} // namespace

// ---- CBM ------------------------------------------------------------------------------------

int tap_read_cbm_byte(tap_t *tap)
{
    unsigned int p = 0;
    do {
        if (tap_read_pulse(tap, &p) < 0) {
            return TAP_END;
        }
    } while (!tap_pulse_is_long(p));

    if (tap_read_pulse(tap, &p) < 0) {
        return TAP_END;
    }
    if (tap_pulse_is_short(p)) {
        return TAP_END_OF_DATA;
    }
    if (tap_pulse_is_long(p)) {
        return TAP_ERROR;
    }

    int data = 0;
    int parity = 1;
    for (int i = 0; i < 8; i++) {
        const int bit = read_cbm_bit(tap);
        if (bit < 0) {
            return bit;
        }
        data |= bit << i;
        parity ^= bit;
    }
    const int parity_bit = read_cbm_bit(tap);
    if (parity_bit < 0) {
        return parity_bit;
    }
    return parity_bit == parity ? data : TAP_ERROR;
}

int tap_sync_cbm_byte(tap_t *tap)
{
    unsigned int skipped = 0;
    unsigned int attempts = 0;
    for (;;) {
        const long start = tap_tell(tap);
        unsigned int p = 0;
        if (tap_read_pulse(tap, &p) < 0) {
            return TAP_END;
        }
        if (!tap_pulse_is_long(p)) {
            if (++skipped >= sync_max_skipped) {
                return 0;
            }
            continue;
        }
        tap_seek(tap, start);
        const int b = tap_read_cbm_byte(tap);
        if (b == TAP_END) {
            return TAP_END;
        }
        if (b >= 0) {
            tap_seek(tap, start);
            return 0;
        }
        if (++attempts >= sync_max_attempts) {
            return 0;
        }
        tap_seek(tap, start);
        tap_read_pulse(tap, &p);
        skipped = 0;
    }
}

int tap_search_leader(tap_t *tap, int mode)
{
    const bool any = mode == TAP_LEADER_ANY;
    const unsigned int cbm_needed = any ? leader_cbm_any : leader_cbm_only;
    unsigned int cbm_count = 0;
    long cbm_start = 0;
    unsigned int turbo_count = 0;
    long turbo_start = 0;
    for (;;) {
        const long pos = tap_tell(tap);
        unsigned int p = 0;
        if (tap_read_pulse(tap, &p) < 0) {
            return TAP_END;
        }
        if (tap_pulse_is_short(p)) {
            if (cbm_count == 0) {
                cbm_start = pos;
            }
            if (++cbm_count >= cbm_needed) {
                tap_seek(tap, cbm_start);
                return TAP_FOUND_CBM;
            }
        } else {
            cbm_count = 0;
        }
        if (!any) {
            continue;
        }
        // Every eighth pulse of a run of leader bytes 2 is a turbo 1 (bit 1 of the byte),
        // the others turbo 0; the run starts at such a turbo 1.
        if (turbo_count % 8 == 0) {
            if (tap_pulse_is_turbo1(p)) {
                if (turbo_count == 0) {
                    turbo_start = pos;
                }
                turbo_count++;
            } else {
                turbo_count = 0;
            }
        } else if (tap_pulse_is_turbo0(p)) {
            turbo_count++;
        } else if (tap_pulse_is_turbo1(p)) {
            turbo_count = 1;
            turbo_start = pos;
        } else {
            turbo_count = 0;
        }
        if (turbo_count >= leader_turbo) {
            // The run began at bit 1 of a leader byte: the next byte starts two pulses on.
            tap_seek(tap, turbo_start);
            tap_read_pulse(tap, &p);
            tap_read_pulse(tap, &p);
            return TAP_FOUND_TURBO;
        }
    }
}

int tap_read_cbm_block(tap_t *tap, uint8_t *buf, size_t capacity, size_t *length)
{
    int pass = 1;
    bad_list_t bad;
    *length = 0;
    for (;;) {
        // A good countdown tells which copy this is; a bad one leaves the counter.
        const int result = read_cbm_block_copy(tap, buf, capacity, length, &pass, &bad);
        if (result == 0 && bad.present && bad.positions.empty()) {
            // A clean first copy: the second is passed over and the checksum decides.
            if (tap_search_leader(tap, TAP_LEADER_CBM_ONLY) < 0 || tap_sync_cbm_byte(tap) < 0) {
                return TAP_END;
            }
            return checksum_ok(buf, *length) ? 0 : TAP_BLOCK_CHECKSUM;
        }
        if (result == TAP_END) {
            return TAP_END;
        }
        if (result < 0) {
            bad.present = false;
        }
        if (pass == 1) {
            const int found = tap_search_leader(tap, TAP_LEADER_CBM_ONLY);
            if (found < 0) {
                return found;
            }
            pass = 2;
            continue;
        }
        // Repaired from the second copy, or found only there: its bytes are taken as they
        // are, without the checksum.
        return result;
    }
}

int tap_read_cbm_header(tap_t *tap)
{
    uint8_t buf[TAP_CBM_HEADER_BLOCK] = {};
    size_t length = 0;
    const int result = tap_read_cbm_block(tap, buf, sizeof buf, &length);
    if (result < 0) {
        return result;
    }
    if (buf[0] != TAPE_CBM_HEADER_PRG_RELOC && buf[0] != TAPE_CBM_HEADER_PRG && buf[0] != TAPE_CBM_HEADER_SEQ) {
        return TAP_ERROR;
    }
    fill_record(&tap->tap_file_record, buf[0], TAPE_ENCODING_CBM, buf + 1, buf + 5);
    return 0;
}

int tap_read_cbm_data(tap_t *tap)
{
    const int size = tap->tap_file_record.end_addr - tap->tap_file_record.start_addr;
    if (size < 0) {
        return -1;
    }
    std::vector<uint8_t> data(static_cast<size_t>(size) + 1, 0);
    const int found = tap_search_leader(tap, TAP_LEADER_CBM_ONLY);
    if (found < 0) {
        return found;
    }
    size_t length = 0;
    const int result = tap_read_cbm_block(tap, data.data(), data.size(), &length);
    if (result < 0) {
        return result;
    }
    data.resize(static_cast<size_t>(size));  // the checksum byte goes
    tap->current_file_data = std::move(data);
    return 0;
}

// ---- Turbo ----------------------------------------------------------------------------------

int tap_read_turbo_byte(tap_t *tap)
{
    int data = 0;
    for (int i = 0; i < 8; i++) {
        unsigned int p = 0;
        if (tap_read_pulse(tap, &p) < 0) {
            return TAP_END;
        }
        int bit;
        if (tap_pulse_is_turbo1(p)) {
            bit = 1;
        } else if (tap_pulse_is_turbo0(p)) {
            bit = 0;
        } else {
            return TAP_ERROR;
        }
        data = (data << 1) | bit;
    }
    return data;
}

int tap_skip_turbo_leader(tap_t *tap)
{
    for (;;) {
        const long start = tap_tell(tap);
        const int b = tap_read_turbo_byte(tap);
        if (b < 0) {
            return b;
        }
        if (b != 2) {
            tap_seek(tap, start);  // back to that byte's first pulse
            return 0;
        }
    }
}

int tap_read_turbo_block(tap_t *tap, int kind, uint8_t *buf, size_t length)
{
    const int leader = tap_skip_turbo_leader(tap);
    if (leader == TAP_END) {
        return TAP_END;
    }
    if (leader < 0) {
        return turbo_bad_leader;
    }
    for (int i = 0; i < countdown_length; i++) {
        const int b = tap_read_turbo_byte(tap);
        if (b == TAP_END) {
            return TAP_END;
        }
        if (b != countdown_length - i) {
            return turbo_bad_countdown;
        }
    }
    const int type = tap_read_turbo_byte(tap);
    if (type == TAP_END) {
        return TAP_END;
    }
    const bool type_ok = kind == TAP_TURBO_HEADER ? (type == 1 || type == 2) : type == 0;
    if (!type_ok) {
        return turbo_bad_type;
    }
    uint8_t checksum = 0;
    for (size_t i = 0; i < length; i++) {
        const int b = tap_read_turbo_byte(tap);
        if (b == TAP_END) {
            return TAP_END;
        }
        if (b < 0) {
            return turbo_bad_byte;
        }
        if (buf != nullptr) {
            buf[i] = static_cast<uint8_t>(b);
        }
        checksum ^= static_cast<uint8_t>(b);
    }
    if (kind == TAP_TURBO_HEADER) {
        return static_cast<int>(length);
    }
    const int b = tap_read_turbo_byte(tap);
    if (b == TAP_END) {
        return TAP_END;
    }
    if (buf != nullptr && (b < 0 || (checksum ^ static_cast<uint8_t>(b)) != 0)) {
        return turbo_bad_checksum;
    }
    return static_cast<int>(length);
}

int tap_read_turbo_header(tap_t *tap)
{
    uint8_t buf[TAP_TURBO_HEADER_SIZE] = {};
    const int result = tap_read_turbo_block(tap, TAP_TURBO_HEADER, buf, sizeof buf);
    if (result < 0) {
        return result;
    }
    fill_record(&tap->tap_file_record, 1, TAPE_ENCODING_TURBO, buf, buf + 5);
    return result;
}

long tap_turbo_data_length(const tap_t *tap)
{
    // Both addresses are 16 bits, so the length is at most 64 KB.
    const long start = tap->tap_file_record.start_addr;
    const long end = tap->tap_file_record.end_addr;
    return end < start ? -1 : end - start + 1;
}

bool tap_starts_turbo(tap_t *tap)
{
    if (tap->system == TAP_SYSTEM_C16) {
        return false;
    }
    return tap_read_turbo_byte(tap) == 2;
}

// ---- The next file --------------------------------------------------------------------------

int tap_search_next_header(tap_t *tap)
{
    for (;;) {
        const int kind = tap_search_leader(tap, TAP_LEADER_ANY);
        if (kind < 0) {
            return TAP_END;
        }
        const long pos = tap_tell(tap);
        if (kind == TAP_FOUND_CBM) {
            if (tap_read_cbm_header(tap) >= 0) {
                tap_seek(tap, pos);
                tap->current_file_data_pos = pos;
                return TAP_FOUND_CBM;
            }
            // Not a file header: pass over the rest of the leader.
            tap_seek(tap, pos);
            for (;;) {
                unsigned int first = 0;
                unsigned int second = 0;
                if (tap_read_pulse(tap, &first) < 0 || tap_read_pulse(tap, &second) < 0) {
                    break;
                }
                if (first < TAP_PULSE_SHORT_MIN || second > TAP_PULSE_SHORT_MAX) {
                    break;
                }
            }
        } else {
            if (tap_read_turbo_header(tap) >= 0) {
                tap_seek(tap, pos);
                tap->current_file_data_pos = pos;
                return TAP_FOUND_TURBO;
            }
            tap_seek(tap, pos);
            tap_skip_turbo_leader(tap);
        }
    }
}
