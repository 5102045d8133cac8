// A HardSID library of the tests' own: the six entry points the driver looks up, one card
// (or none, or without SetDebug, by the variant it is built as), every write kept in a log
// the test reads through FakeHardSIDLog, and reads answering register ^ 0x5a.
#include <cstdint>

namespace {
uint32_t writes[4096];  // device << 16 | register << 8 | value
int count = 0;
} // namespace

extern "C" {

#ifdef FAKE_HARDSID_nocard
uint8_t GetHardSIDCount(void) { return 0; }
#else
uint8_t GetHardSIDCount(void) { return 1; }
#endif
void InitHardSID_Mapper(void) {}
void MuteHardSID_Line(int) {}
uint8_t ReadFromHardSID(uint8_t, uint8_t reg) { return static_cast<uint8_t>(reg ^ 0x5a); }
#ifndef FAKE_HARDSID_incomplete
void SetDebug(int) {}
#endif
void WriteToHardSID(uint8_t device, uint8_t reg, uint8_t data)
{
    if (count < 4096) {
        writes[count++] = static_cast<uint32_t>(device) << 16 | static_cast<uint32_t>(reg) << 8 | data;
    }
}

// For the test: the writes so far.
int FakeHardSIDLog(const uint32_t **log)
{
    *log = writes;
    return count;
}
}
