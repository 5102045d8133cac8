// The VIC-II DTV's colour description: 16 chroma angles times 16 luminances, from which the
// canvas's 256-entry palette is generated.
#include "video/vicii/vicii_types.h"
#include "video/video_color.h"

namespace {

// Indexed by the low four bits of a colour number, on a scale of 0 to 256. Both tables need 16
// entries in rising order of that index.
constexpr float luminances_new[16] = {
    0.0f,       16.836426f, 33.67285f,  50.94097f,  68.20911f,  85.04552f,
    102.31365f, 119.15007f, 136.8499f,  154.11804f, 170.95445f, 188.22258f,
    205.05899f, 222.32712f, 239.59528f, 256.0f};

constexpr float luminances_old[16] = {
    0.0f,       4.16261f,   13.528467f, 17.691061f, 49.951225f, 54.113823f,
    62.95936f,  67.64229f,  188.35771f, 193.04065f, 201.88618f, 206.0488f,
    238.30894f, 242.47156f, 251.3171f,  255.99998f};

const char *const chroma_names[16] = {"Chroma0", "Chroma1", "Chroma2", "Chroma3",
                                      "Chroma4", "Chroma5", "Chroma6", "Chroma7",
                                      "Chroma8", "Chroma9", "ChromaA", "ChromaB",
                                      "ChromaC", "ChromaD", "ChromaE", "ChromaF"};

video_color_entry_t vicii_colors[256];

video_color_desc_t vicii_palette = {256, vicii_colors, 48.0f, -4.5f};

}  // namespace

// Rebuilds all 256 entries from the current new_luminances setting, so it has to run again after
// that setting changes. The high nibble picks the angle and the low nibble the luminance.
int vicii_color_update_palette(video_canvas_t *canvas)
{
    const float *lum = vicii.new_luminances ? luminances_new : luminances_old;
    for (int c = 0; c < 256; c++) {
        const int chroma = c >> 4;
        float angle = 180.0f - 22.5f * (float)chroma;
        // Keeps the angle within 0 to 360 degrees: chroma 9 gives 180 - 202.5 = -22.5, which
        // becomes 337.5, while chroma 8 lands exactly on 0.
        if (angle < 0.0f) {
            angle += 360.0f;
        }
        vicii_colors[c].luminance = lum[c & 15];
        vicii_colors[c].angle = angle;
        vicii_colors[c].direction = chroma == 0 ? 0 : 1;
        vicii_colors[c].name = chroma_names[chroma];
    }
    video_color_set_description(canvas, &vicii_palette);
    return video_color_update_palette(canvas);
}
