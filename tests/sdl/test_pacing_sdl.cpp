// The SDL host and the frame timing: its renderers present without waiting for the display,
// so even a display that says it runs at 50 Hz offers no vertical-blank wait, and a PAL
// machine paces itself by the timer at its own 50.125 Hz, not at the display's rate (nor at
// 8/7 of it, as a wait that ends at 7/8 of each period would).
#include <gtest/gtest.h>

#include <cstdlib>

#include "system/host.h"
#include "video/video_canvas.h"
#include "support/fakeclock.h"

#ifdef HAVE_SDL2
#include <SDL.h>

#include "sdl/sdl_host.h"
#endif

TEST(SdlPacing, WithoutAVsyncedRendererTheTimerPaces)
{
#ifndef HAVE_SDL2
    GTEST_SKIP() << "built without SDL";
#else
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    const host_backend_hooks_t *sdl = sdl_host_open();
    ASSERT_NE(sdl, nullptr) << SDL_GetError();
    host_set_backend_hooks(sdl);
    const host_window_spec_t spec = {"pacing", -1, -1, 384, 272};
    host_window_t *window = host_window_create(&spec);
    ASSERT_NE(window, nullptr) << SDL_GetError();

    // The display claims 50 Hz.
    SDL_Window *sdl_window = nullptr;
    for (Uint32 id = 1; id < 64 && sdl_window == nullptr; id++) {
        sdl_window = SDL_GetWindowFromID(id);
    }
    ASSERT_NE(sdl_window, nullptr);
    SDL_DisplayMode mode;
    ASSERT_EQ(SDL_GetWindowDisplayMode(sdl_window, &mode), 0) << SDL_GetError();
    mode.refresh_rate = 50;
    SDL_SetWindowDisplayMode(sdl_window, &mode);
    if (SDL_GetWindowDisplayMode(sdl_window, &mode) != 0 || mode.refresh_rate != 50) {
        host_window_destroy(window);
        host_set_backend_hooks(nullptr);
        GTEST_SKIP() << "SDL's dummy display cannot claim 50 Hz";
    }

    // What the canvas measures when it is made, then 100 frames on an injected clock.
    video_canvas_t canvas{};
    canvas.refreshrate = host_window_refresh_rate(window);
    {
        FakeHostClock clock(1000000000u);
        EXPECT_NEAR(frame_timing_seconds(&canvas, 50.12454212, 100, 0.004), 100 / 50.12454212, 0.002);
    }
    host_window_destroy(window);
    host_set_backend_hooks(nullptr);
#endif
}
