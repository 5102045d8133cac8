// VIC-II sprites through the raster engine: priority between sprites and against the
// graphics, expansion, multicolour, the collision latches, the sprite cut by its own fetch
// and the data of a sprite whose DMA starts on the line; then the sprite DMA counter and the
// mid-line register effects. Painted pixels are read from the draw buffer or, where the
// border covers them, from the sprite line buffer.
#include "test_vicii_draw_fixture.h"

using namespace vicii_fixture;

namespace {

constexpr int kLine = kRow25Start;  // a displayed graphics line (row counter 0)

class Sprites : public VicFixture {
protected:
    raster_sprite_status_t *st = nullptr;

    void SetUp() override
    {
        VicFixture::SetUp();
        st = vicii.raster.sprite_status;
        set_mode(VICII_STD_TEXT_MODE);
        charrom[8] = 0xf0;  // char 1, row 0: the left half set
        fetch_row(0);
        st->mc_sprite_color_1 = vicii.dtv_palette[5];   // $DB
        st->mc_sprite_color_2 = vicii.dtv_palette[13];  // $DF
    }

    // A sprite fetching on this line and the next, at screen position pos.
    raster_sprite_t *sprite(int n, int pos, uint32_t data, int color)
    {
        raster_sprite_t *sp = &st->sprites[n];
        sp->x = pos;
        sp->color = color;
        st->sprite_data[n] = data;
        st->dma_msk |= static_cast<uint8_t>(1 << n);
        st->new_dma_msk |= static_cast<uint8_t>(1 << n);
        return sp;
    }

    // The sprites that painted screen pixel x on the last line.
    int painted(int x) { return vicii_sprite_line_buffer()[x - kLeft + 136]; }

    void line(unsigned int l = kLine) { draw_line(l, static_cast<int>(l - kRow25Start) & 7); }
};

TEST_F(Sprites, LowerSpriteWinsAndBothLatchTheCollision)
{
    sprite(1, 100, 0xffffff, 0xff);
    sprite(0, 104, 0xffffff, 0x36);
    line();
    EXPECT_EQ(pixel(99, kLine), 0x86);
    EXPECT_EQ(pixel(100, kLine), 0xff) << "sprite 1 alone";
    EXPECT_EQ(pixel(104, kLine), 0x36) << "sprite 0 over sprite 1";
    EXPECT_EQ(pixel(123, kLine), 0x36);
    EXPECT_EQ(pixel(127, kLine), 0x36) << "sprite 0 alone";
    EXPECT_EQ(pixel(128, kLine), 0x86);
    EXPECT_EQ(vicii.sprite_sprite_collisions, 0x03);
    EXPECT_EQ(vicii.sprite_background_collisions, 0x00);
    EXPECT_EQ(painted(110), 0x03);

    // The latch keeps what earlier lines found.
    st->sprites[0].x = 300;
    line(kLine + 1);
    EXPECT_EQ(vicii.sprite_sprite_collisions, 0x03);
}

TEST_F(Sprites, PriorityAgainstGraphicsAndTheBackgroundCollision)
{
    // Column 9 (pixels 104-111) shows char 1: pixels 104-107 foreground.
    screen()[9] = 1;
    colour_mem[9] = 1;  // $0F
    struct {
        int mode;
        int behind;
        int at104;  // a foreground pixel under the sprite
        int at108;  // a background pixel under the sprite
    } cases[] = {
        {VICII_STD_TEXT_MODE, 0, 0x36, 0x36},
        {VICII_STD_TEXT_MODE, 1, 0x0f, 0x36},
        // The invalid modes draw black, yet their mask hides the sprite and collides.
        {VICII_INVALID_TEXT_MODE, 1, 0x00, 0x36},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode * 10 + c.behind);
        set_mode(c.mode);
        fetch_row(0);
        vicii.sprite_background_collisions = 0;
        sprite(0, 100, 0xffffff, 0x36)->in_background = c.behind;
        line();
        EXPECT_EQ(pixel(104, kLine), c.at104);
        EXPECT_EQ(pixel(108, kLine), c.at108);
        EXPECT_EQ(vicii.sprite_background_collisions, 0x01);
        EXPECT_EQ(painted(104), 0x01) << "marked though hidden";
    }
    // Over empty graphics nothing collides.
    vicii.sprite_background_collisions = 0;
    set_mode(VICII_STD_TEXT_MODE);
    sprite(0, 200, 0xffffff, 0x36)->in_background = 0;
    line();
    EXPECT_EQ(vicii.sprite_background_collisions, 0x00);
}

TEST_F(Sprites, ExpansionAndMulticolourPixels)
{
    struct {
        int xexp;
        int mc;
        uint32_t data;
        std::vector<int> expected;  // colour of pixels 0.. (-1: background)
    } cases[] = {
        // Hires $800001: pixels 0 and 23.
        {0, 0, 0x800001, {0x36, -1, -1}},
        {1, 0, 0x800001, {0x36, 0x36, -1, -1}},
        // Multicolour $1B1B1B: pairs 00 01 10 11.
        {0, 1, 0x1b1b1b, {-1, -1, 0xdb, 0xdb, 0x36, 0x36, 0xdf, 0xdf}},
        {1, 1, 0x1b1b1b, {-1, -1, -1, -1, 0xdb, 0xdb, 0xdb, 0xdb, 0x36, 0x36, 0x36, 0x36,
                          0xdf, 0xdf, 0xdf, 0xdf}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.xexp * 2 + c.mc);
        raster_sprite_t *sp = sprite(0, 120, c.data, 0x36);
        sp->x_expanded = c.xexp;
        sp->multicolor = c.mc;
        line();
        for (size_t p = 0; p < c.expected.size(); p++) {
            const int e = c.expected[p] < 0 ? 0x86 : c.expected[p];
            EXPECT_EQ(pixel(120 + static_cast<int>(p), kLine), e) << "pixel " << p;
        }
        const int width = c.xexp ? 48 : 24;
        if (!c.mc) {
            EXPECT_EQ(pixel(120 + width - 1, kLine), 0x36) << "last pixel";
        }
        EXPECT_EQ(pixel(120 + width, kLine), 0x86) << "first pixel after the sprite";
    }
}

TEST_F(Sprites, NothingHappensWithoutSpriteDma)
{
    st->sprite_data[0] = 0xffffff;
    st->sprites[0].x = 100;
    st->visible_msk = 0;
    line();
    EXPECT_EQ(pixel(100, kLine), 0x86);
    EXPECT_EQ(vicii.sprite_sprite_collisions, 0);
    EXPECT_EQ(vicii.sprite_background_collisions, 0);
    for (int i = 0; i < kWrap; i++) {
        ASSERT_EQ(vicii_sprite_line_buffer()[i], 0) << i;
    }
}

TEST_F(Sprites, CollisionsCountOnLinesOutsideTheDisplay)
{
    sprite(0, 100, 0xffffff, 0x36);
    sprite(1, 110, 0xffffff, 0xff);
    line(5);  // above the first displayed line: drawn into the off-screen line
    EXPECT_EQ(vicii.sprite_sprite_collisions, 0x03);
    EXPECT_EQ(vicii.sprite_background_collisions, 0x00);
}

TEST_F(Sprites, ScreenPositionOfTheXRegister)
{
    const int L = kLeft;
    struct {
        int x;
        int pos;
    } cases[] = {
        {0, L - 24}, {24, L}, {391, 399}, {392, 392 + L - 24 - kWrap}, {503, 503 + L - 24 - kWrap},
        {504, kWrap}, {511, kWrap},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(vicii_sprite_screen_x(c.x), c.pos) << c.x;
    }
    // A sprite wrapped to the line's start is drawn there.
    sprite(0, vicii_sprite_screen_x(500), 0xffffff, 0x36);
    line();
    EXPECT_EQ(painted(L - 24 + 500 - kWrap), 0x01);
    // One never drawn leaves nothing.
    st->sprites[0].x = vicii_sprite_screen_x(510);
    line();
    EXPECT_EQ(painted(100), 0x00);
    EXPECT_EQ(painted(L - 24 + 500 - kWrap), 0x00);
}

TEST_F(Sprites, SpriteCutByItsOwnFetchShowsATail)
{
    // Hires sprite 0 at L + 320, fetching on this line and the next: 11 pixels, then the
    // 11th repeated over 7 more.
    sprite(0, kLeft + 320, 0xaaaaaa, 0x36);
    line();
    const int x0 = kLeft + 320;
    for (int p = 0; p < 11; p++) {
        EXPECT_EQ(painted(x0 + p), (p & 1) ? 0 : 1) << "pixel " << p;
    }
    for (int p = 11; p < 18; p++) {
        EXPECT_EQ(painted(x0 + p), 1) << "tail pixel " << p;
    }
    EXPECT_EQ(painted(x0 + 18), 0);
    EXPECT_EQ(painted(x0 + 20), 0) << "uncut data would set it";
}

TEST_F(Sprites, DmaStartingOnTheLineShowsFfAndTheIdleByte)
{
    // Sprite 3, DMA only from this line, positioned between L + 332 and L + 16 * 3 + 342.
    const int n = 3;
    const int x0 = kLeft + 340;
    struct {
        int events;      // stores to $3FFF on this line
        uint8_t middle;  // the middle byte shown
    } cases[] = {{0, 0x81}, {1, 0x18}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.events);
        mem_ram[0x3fff] = 0x81;
        vicii.idle_store_count = 0;
        if (c.events) {
            // Only the store not after cycle (2n + 57) mod 63 = 0 of the line counts.
            vicii.idle_store_events[0] = {static_cast<CLOCK>(kLine) * 63, 0x18};
            vicii.idle_store_events[1] = {static_cast<CLOCK>(kLine) * 63 + 5, 0x42};
            vicii.idle_store_count = 2;
        }
        st->dma_msk = 0;
        st->new_dma_msk = static_cast<uint8_t>(1 << n);
        st->sprites[n].x = x0;
        st->sprite_data[n] = 0;
        line();
        for (int p = 0; p < 24; p++) {
            const uint32_t data = (0xffu << 16) | (static_cast<uint32_t>(c.middle) << 8) | 0xff;
            const int set = (data >> (23 - p)) & 1;
            EXPECT_EQ(painted(x0 + p), set ? (1 << n) : 0) << "pixel " << p;
        }
    }
    // Left of L + 332 a sprite whose DMA only starts is not drawn.
    st->dma_msk = 0;
    st->new_dma_msk = static_cast<uint8_t>(1 << n);
    st->sprites[n].x = kLeft + 300;
    line();
    EXPECT_EQ(painted(kLeft + 300), 0);
}

TEST_F(Sprites, DmaRunsTwentyOneOrFortyTwoLines)
{
    for (int yexp : {0, 1}) {
        SCOPED_TRACE(yexp);
        raster_sprite_t *sp = &st->sprites[2];
        *sp = raster_sprite_t{};
        sp->y = 100;
        sp->y_expanded = yexp;
        st->visible_msk = 0x04;
        st->dma_msk = st->new_dma_msk = 0;
        int lines = 0;
        for (unsigned int l = 90; l < 200; l++) {
            vicii_sprites_check_dma(l);
            if (st->new_dma_msk & 0x04) {
                lines++;
                EXPECT_GE(l, 100u);
            }
            st->dma_msk = st->new_dma_msk;
        }
        EXPECT_EQ(lines, yexp ? 42 : 21);
    }
}

TEST_F(Sprites, ClearingYExpansionCrunchesTheCounter)
{
    struct {
        int cycle;
        int inc;
    } cases[] = {{15, 8}, {14, 3}, {20, 0}};  // data counter 13 -> sprite_crunch_inc 8
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cycle);
        raster_sprite_t *sp = &st->sprites[0];
        vicii.regs[0x17] = 0x01;
        sp->y_expanded = 1;
        sp->exp_flag = 0;
        sp->data_ptr = 13;
        sp->data_ptr_inc = 0;
        vicii_sprites_set_y_expand(0x00, c.cycle);
        EXPECT_EQ(sp->data_ptr_inc, c.inc);
        EXPECT_EQ(sp->exp_flag, 1);
        EXPECT_EQ(sp->y_expanded, 0);
        EXPECT_EQ(vicii.regs[0x17], 0);
    }
}

TEST_F(Sprites, XExpansionSwitchedOnInsideTheSprite)
{
    // Sprite 0 at 100, unexpanded; expansion on in cycle 26, at pixel L - 130 + 208 = 110:
    // the 10 pixels drawn stay, the remaining data bits continue doubled.
    sprite(0, 100, 0xaaaaaa, 0x36);
    vicii_sprites_set_x_expand(0x01, 26);
    line();
    for (int p = 0; p < 10; p++) {
        EXPECT_EQ(painted(100 + p), (p & 1) ? 0 : 1) << "pixel " << p;
    }
    // Data bit 13 (set) at 110-111, bit 12 (clear) at 112-113, ..., bit 0 (clear) at 136-137.
    for (int q = 0; q < 28; q++) {
        const int bit = 13 - q / 2;
        EXPECT_EQ(painted(110 + q), (bit & 1) ? 1 : 0) << "pixel " << 110 + q;
    }
    EXPECT_EQ(painted(138), 0);
    EXPECT_EQ(vicii.regs[0x1d], 0x01);
}

TEST_F(Sprites, XPositionChangesBeforeAndAfterTheBeam)
{
    // beam b = P + L - 24; a move takes effect at once when the sprite is not reached yet.
    struct {
        int old_pos;
        int new_x;  // X register value (screen position new_x + L - 24)
        int beam;
        int now;
    } cases[] = {
        {200, 92, 50, 100},     // left, before both: at once
        {200, 92, 250, 200},    // left, both passed: next line
        {200, 92, 150, kWrap},  // left, between: gone for the rest of the line
        {100, 192, 50, 200},    // right, before: at once
        {100, 192, 150, 100},   // right, sprite passed: next line
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.beam);
        raster_sprite_t *sp = &st->sprites[0];
        sp->x = c.old_pos;
        vicii_sprite_set_x(0, c.new_x, c.beam);
        EXPECT_EQ(sp->x, c.now);
        raster_change_list_apply_all(&vicii.raster.changes->sprites);
        raster_change_list_apply_all(&vicii.raster.changes->next_line);
        vicii.raster.changes->have_on_this_line = 0;
        EXPECT_EQ(sp->x, c.new_x + kLeft - 24) << "next line";
    }
}

TEST_F(Sprites, PriorityChangeAfterTheSpriteWaitsForTheNextLine)
{
    raster_sprite_t *sp = &st->sprites[0];
    sp->x = 100;
    vicii_sprites_set_priority(0x01, 50);
    EXPECT_EQ(sp->in_background, 1) << "before the sprite: at once";
    vicii_sprites_set_priority(0x00, 150);
    EXPECT_EQ(sp->in_background, 1) << "after it: next line";
    raster_change_list_apply_all(&vicii.raster.changes->next_line);
    EXPECT_EQ(sp->in_background, 0);
    EXPECT_EQ(vicii.regs[0x1b], 0x00);
}

}  // namespace
