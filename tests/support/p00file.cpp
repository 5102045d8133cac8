// P00 files for tests.
#include "support/p00file.h"

std::vector<uint8_t> p00_file(const std::string &name, const std::vector<uint8_t> &data)
{
    // The header takes 26 bytes: 8 for the signature with its zero, 16 for the name, then 2 zeros.
    // Longer names are cut.
    std::vector<uint8_t> bytes = { 'C', '6', '4', 'F', 'i', 'l', 'e', 0 };
    for (size_t i = 0; i < 16; i++) {
        bytes.push_back(i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
    }
    bytes.push_back(0);
    bytes.push_back(0);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}
