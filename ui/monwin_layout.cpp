// The MonitorDimensions text: groups of four characters from "?" to "~", each carrying three
// bytes (six low bits in each of the first three characters, the three pairs of high bits in
// the fourth). The first group holds the payload's length and a check byte, the payload's
// groups follow; the last group fills the bytes it lacks with 0, and a text whose filling is
// not 0 counts as damaged.
#include "ui/monwin.h"

#include <cstring>

namespace {

const int FIRST = 63;  // "?"
const int LAST = 126;  // "~"

void put_group(std::string *text, uint8_t b0, uint8_t b1, uint8_t b2)
{
    *text += static_cast<char>((b0 & 63) + FIRST);
    *text += static_cast<char>((b1 & 63) + FIRST);
    *text += static_cast<char>((b2 & 63) + FIRST);
    *text += static_cast<char>(((b0 >> 6) | ((b1 >> 6) << 2) | ((b2 >> 6) << 4)) + FIRST);
}

bool get_group(const char *group, uint8_t bytes[3])
{
    int v[4];
    for (int i = 0; i < 4; i++) {
        const int c = static_cast<unsigned char>(group[i]);
        if (c < FIRST || c > LAST) {
            return false;
        }
        v[i] = c - FIRST;
    }
    bytes[0] = static_cast<uint8_t>(v[0] | ((v[3] & 3) << 6));
    bytes[1] = static_cast<uint8_t>(v[1] | (((v[3] >> 2) & 3) << 6));
    bytes[2] = static_cast<uint8_t>(v[2] | (((v[3] >> 4) & 3) << 6));
    return true;
}

void put32(std::vector<uint8_t> *out, int32_t value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; i++) {
        out->push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

int32_t get32(const uint8_t *p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8)
                                | (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

}  // namespace

void monwin_placement_put(std::vector<uint8_t> *payload, const monwin_placement_t &p)
{
    for (int32_t v : {p.length, p.flags, p.show, p.min_x, p.min_y, p.max_x, p.max_y, p.left, p.top, p.right, p.bottom}) {
        put32(payload, v);
    }
}

monwin_placement_t monwin_placement_get(const uint8_t *bytes)
{
    monwin_placement_t p;
    int32_t *fields[] = {&p.length, &p.flags, &p.show, &p.min_x, &p.min_y, &p.max_x,
                         &p.max_y, &p.left, &p.top, &p.right, &p.bottom};
    for (int i = 0; i < 11; i++) {
        *fields[i] = get32(bytes + 4 * i);
    }
    return p;
}

std::string monwin_layout_encode(const std::vector<uint8_t> &payload)
{
    std::string text;
    const size_t length = payload.size() > 0xffff ? 0xffff : payload.size();
    uint8_t check = static_cast<uint8_t>(length & 0xff) ^ static_cast<uint8_t>(length >> 8);
    for (size_t i = 0; i < length; i++) {
        check ^= payload[i];
    }
    put_group(&text, static_cast<uint8_t>(length & 0xff), static_cast<uint8_t>(length >> 8), check);
    for (size_t i = 0; i < length; i += 3) {
        const uint8_t b1 = i + 1 < length ? payload[i + 1] : 0;
        const uint8_t b2 = i + 2 < length ? payload[i + 2] : 0;
        put_group(&text, payload[i], b1, b2);
    }
    return text;
}

bool monwin_layout_decode(const char *text, std::vector<uint8_t> *payload)
{
    payload->clear();
    if (text == nullptr) {
        return false;
    }
    const size_t size = std::strlen(text);
    uint8_t header[3];
    if (size < 4 || !get_group(text, header)) {
        return false;
    }
    const size_t length = header[0] | (static_cast<size_t>(header[1]) << 8);
    const size_t groups = (length + 2) / 3;
    // Exactly the groups the length asks for: a text cut short or with more behind it is
    // damaged.
    if (size != 4 * (1 + groups)) {
        return false;
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(groups * 3);
    for (size_t g = 0; g < groups; g++) {
        uint8_t b[3];
        if (!get_group(text + 4 * (1 + g), b)) {
            return false;
        }
        bytes.insert(bytes.end(), b, b + 3);
    }
    // The last group's filling is 0 as it was written.
    for (size_t i = length; i < bytes.size(); i++) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    bytes.resize(length);
    uint8_t check = header[0] ^ header[1] ^ header[2];
    for (uint8_t b : bytes) {
        check ^= b;
    }
    if (check != 0 || length < MONWIN_PLACEMENT_SIZE) {
        return false;
    }
    payload->swap(bytes);
    return true;
}
