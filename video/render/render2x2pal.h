// PAL-emulating 2x2 renderers: the mixed palette and the PAL filter, doubled in both
// directions, with double scan or blank lines between.
#pragma once

#include <cstdint>

#include "video/render/render1x1pal.h"

void render_pal_2x2_8(RENDER_PAL_2X2_ARGS);
void render_pal_2x2_16(RENDER_PAL_2X2_ARGS);
void render_pal_2x2_24(RENDER_PAL_2X2_ARGS);
void render_pal_2x2_32(RENDER_PAL_2X2_ARGS);
void render_palfilter_2x2_16(RENDER_PAL_2X2_ARGS);
void render_palfilter_2x2_32(RENDER_PAL_2X2_ARGS);
