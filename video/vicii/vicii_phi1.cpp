// The byte the VIC-II DTV puts on the bus in the first half of each cycle (sprite pointers,
// memory refresh, graphics fetches, idle fetches), which the CPU port stores into RAM
// $00/$01.
#include "video/vicii/vicii.h"
#include "video/vicii/vicii_types.h"

namespace {

// Masking the offset to 14 bits keeps the read inside the 16 KB bank, and the outer mask wraps the
// sum within the 64 KB view.
inline uint8_t bank_byte(unsigned int offset)
{
    return vicii.ram_base_phi2[((unsigned int)vicii.vbank_phi2 + (offset & 0x3fff)) & 0xffff];
}

// The graphics fetch of column k in the current mode.
uint8_t gfx_fetch(int k)
{
    // k must be 0 to 39 because it indexes vbuf; the caller passes cycle - 15 for cycles 15 to 54.
    const int mode = vicii.raster.video_mode;
    const int ycounter = vicii.raster.ycounter;
    const bool idle = vicii.idle_state != 0;
    switch (mode) {
        case VICII_STD_TEXT_MODE:
        case VICII_MC_TEXT_MODE:
            if (idle) {
                return bank_byte(0x3fff);
            }
            return vicii.chargen_ptr[vicii.vbuf[k] * 8 + ycounter];
        case VICII_EXT_TEXT_MODE:
        case VICII_INVALID_TEXT_MODE:
            if (idle) {
                return bank_byte(0x39ff);
            }
            // Only the low six bits of the code pick a character here: code 0xC1 with ycounter 3
            // reads byte 1 * 8 + 3 = 11.
            return vicii.chargen_ptr[(vicii.vbuf[k] & 0x3f) * 8 + ycounter];
        case VICII_HIRES_BITMAP_MODE:
        case VICII_MC_BITMAP_MODE:
        case VICII_INVALID_BITMAP1_MODE:
        case VICII_INVALID_BITMAP2_MODE: {
            // This test relies on both invalid bitmap modes being numbered after the two valid
            // ones.
            const bool ecm = mode >= VICII_INVALID_BITMAP1_MODE;
            if (idle) {
                return bank_byte(ecm ? 0x39ff : 0x3fff);
            }
            // Bit 12 selects the 4 KB half and the rest is the index in it. With memptr 600,
            // column 0 and ycounter 2, a is 4802 (0x12C2), so byte 0x2C2 of the high half is read.
            const unsigned int a = (unsigned int)ycounter + 8u * vicii.memptr + 8u * (unsigned int)k;
            const uint8_t *base = (a & 0x1000) ? vicii.bitmap_high_ptr : vicii.bitmap_low_ptr;
            return base[a & (ecm ? 0x9ffu : 0xfffu)];
        }
        default:
            return bank_byte(0x3fff);
    }
}

}  // namespace

uint8_t vicii_read_phi1(void)
{
    if (!vicii.initialized) {
        return 0xff;
    }
    const int cycle = vicii_raster_cycle();
    // A register value of 0x14 gives 0x400, which puts the sprite pointers at 0x7F8 to 0x7FF in
    // the bank.
    const unsigned int s = ((unsigned int)vicii.regs[0x18] & 0xf0u) << 6;

    if (cycle <= 9) {
        if (cycle & 1) {
            return bank_byte(0x3fff);
        }
        // Sprite pointers 3-7.
        const unsigned int n = 3u + (unsigned int)cycle / 2;
        return vicii.ram_base_phi2[((unsigned int)vicii.vbank_phi2 + s + 0x3f8u + n) & 0xffff];
    }
    if (cycle <= 14) {
        const int line = vicii_raster_line();
        return bank_byte(0x3f00u + (255u - (unsigned int)((5 * line + cycle - 10) & 255)));
    }
    if (cycle <= 54) {
        return gfx_fetch(cycle - 15);
    }
    if (cycle <= 56) {
        return bank_byte(0x3fff);
    }
    if (cycle <= 62) {
        if (cycle & 1) {
            // Sprite pointers 0-2 in cycles 57, 59, 61.
            const unsigned int n = (unsigned int)(cycle - 57) / 2;
            return vicii.ram_base_phi2[((unsigned int)vicii.vbank_phi2 + s + 0x3f8u + n) & 0xffff];
        }
        return bank_byte(0x3fff);
    }
    return 0x40;
}

uint8_t vicii_read_phi1_caught_up(void)
{
    // vicii_read_phi1 uses the chip state as it stands, so due alarms must run before it.
    vicii_handle_pending_alarms(0);
    return vicii_read_phi1();
}
