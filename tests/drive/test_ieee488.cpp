// The IEEE-488 bus: each control line low while any participant pulls it (wired AND), the
// data bus the AND of the drives' bytes, and the device side, which waits for ATN whatever
// the other lines do.
#include <gtest/gtest.h>

#include <cstdint>

#include "drive/ieee/ieee488.h"

namespace {

class Ieee488Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ieee488_reset();
        ieee488_set_emulation(0);
    }
};

struct line_t {
    const char *name;
    void (*set)(uint8_t);
    void (*clr)(uint8_t);
    uint8_t ieee488_lines_t::*field;
};

const line_t lines[] = {
    { "DAV", set_dav, clr_dav, &ieee488_lines_t::dav },
    { "NRFD", set_nrfd, clr_nrfd, &ieee488_lines_t::nrfd },
    { "NDAC", set_ndac, clr_ndac, &ieee488_lines_t::ndac },
    { "EOI", set_eoi, clr_eoi, &ieee488_lines_t::eoi },
};

} // namespace

// A line pulled by both drives stays low until the last one lets go, whichever order they
// release in; a release by one participant never touches another's pull.
TEST_F(Ieee488Test, LinesAreWiredAnd)
{
    for (const line_t &l : lines) {
        SCOPED_TRACE(l.name);
        for (bool drive0_first : { true, false }) {
            ieee488_reset();
            l.set(IEEE488_DRV0);
            l.set(IEEE488_DRV1);
            EXPECT_EQ(ieee488_lines.*l.field, IEEE488_DRV0 | IEEE488_DRV1);
            const uint8_t first = drive0_first ? IEEE488_DRV0 : IEEE488_DRV1;
            const uint8_t second = drive0_first ? IEEE488_DRV1 : IEEE488_DRV0;
            l.clr(static_cast<uint8_t>(~first));
            EXPECT_EQ(ieee488_lines.*l.field, second) << "released by the first, still low";
            l.clr(static_cast<uint8_t>(~first));
            EXPECT_EQ(ieee488_lines.*l.field, second) << "a second release by the same one";
            l.clr(static_cast<uint8_t>(~second));
            EXPECT_EQ(ieee488_lines.*l.field, 0) << "released by both";
        }
    }
    // The lines are independent of each other.
    ieee488_reset();
    set_nrfd(IEEE488_DRV0);
    EXPECT_EQ(ieee488_lines.dav | ieee488_lines.ndac | ieee488_lines.eoi | ieee488_lines.atn, 0);
}

TEST_F(Ieee488Test, DataBusIsTheAndOfTheDrivesBytes)
{
    EXPECT_EQ(ieee488_bus, 0xff);
    drv0_set_bus(0x0f);
    EXPECT_EQ(ieee488_bus, 0x0f);
    drv1_set_bus(0xf3);
    EXPECT_EQ(ieee488_bus, 0x03);
    drv0_set_bus(0xff);
    EXPECT_EQ(ieee488_bus, 0xf3) << "drive 0 released";
    drv1_set_bus(0xff);
    EXPECT_EQ(ieee488_bus, 0xff);
}

// Nothing on this machine pulls ATN, so the device side ignores every handshake event; the
// virtual-devices switch changes no line and no bus byte.
TEST_F(Ieee488Test, DeviceSideWaitsForAtnAndTheSwitchChangesNoLine)
{
    set_nrfd(IEEE488_DRV0);
    set_dav(IEEE488_DRV1);
    drv0_set_bus(0x5a);
    const ieee488_lines_t before = ieee488_lines;
    for (unsigned int flag : { 1u, 0u, 1u }) {
        ieee488_set_emulation(flag);
        EXPECT_EQ(ieee488_lines.nrfd, before.nrfd);
        EXPECT_EQ(ieee488_lines.dav, before.dav);
        EXPECT_EQ(ieee488_bus, 0x5a);
    }
    for (const line_t &l : lines) {
        l.set(IEEE488_DRV0);
        l.clr(static_cast<uint8_t>(~IEEE488_DRV0));
        l.set(IEEE488_DRV1);
    }
    EXPECT_EQ(ieee488_device_state(), IEEE488_WAIT_ATN);
}
