// The 1571's second side and its WD1770 on the GCR head: VIA1 port A bit 2 turns the head
// to the same track of the other side of the track store, and the controller's head
// commands move the GCR head with its track row.
#include "drive1541_fixture.h"

#include "drive/wd1770.h"

using namespace drive1541_test;

namespace {

class Drive1571 : public Drive1541 {
protected:
    void SetUp() override
    {
        Drive1541::SetUp();
        drive->type = DRIVE_TYPE_1571;
        drive->side = 0;
        wd1770_reset(drv);
    }

    uint8_t *row_of(int half_track) { return drive->gcr->data + (half_track / 2 - 1) * GCR_MAX_TRACK_SIZE; }
};

TEST_F(Drive1571, Via1PortABit2SwitchesTheSide)
{
    viacore_store(drv->via1d1541, 3, 0x04);  // DDRA: bit 2 out
    struct Case {
        int half_track_before;
        uint8_t pa;
        int side, half_track_after;
    } cases[] = {
        { 36, 0x04, 1, 106 },   // track 18 of side 1
        { 106, 0x00, 0, 36 },   // and back
        { 2, 0x04, 1, 72 },
        { 140, 0x00, 0, 70 },
    };
    for (const auto &c : cases) {
        drive_set_half_track(c.half_track_before, drive);
        viacore_store(drv->via1d1541, 1, c.pa);
        EXPECT_EQ(drive->side, c.side) << c.half_track_before;
        EXPECT_EQ(drive->half_track, c.half_track_after) << c.half_track_before;
        EXPECT_EQ(drive->gcr_track, row_of(c.half_track_after)) << c.half_track_before;
    }
}

TEST_F(Drive1571, TheControllersHeadCommandsMoveTheGcrHead)
{
    drive_set_half_track(36, drive);
    wd1770_store(drv, 0x2003, 30);  // data: the track to seek
    wd1770_store(drv, 0x2000, 0x10);
    EXPECT_EQ(drive->half_track, 62);
    EXPECT_EQ(drive->gcr_track, row_of(62));
    wd1770_store(drv, 0x2000, 0x00);  // restore
    EXPECT_EQ(drive->half_track, 2);
    EXPECT_EQ(drive->gcr_track, row_of(2));
    // Beyond the 1571's last half-track the head stops at it.
    wd1770_store(drv, 0x2003, 79);
    wd1770_store(drv, 0x2000, 0x10);
    EXPECT_EQ(drive->half_track, 140);
    EXPECT_EQ(drive->gcr_track, row_of(140));
}

} // namespace
