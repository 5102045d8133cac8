// Program entry on Linux: chooses the host (SDL windows unless "-console" is given or no
// display can be opened; the headless host otherwise) and its audio output (SDL's, with or
// without windows), and hands the argument list to the main program.
#include <cstring>

#include "app/main.h"
#include "system/host.h"
#ifdef HAVE_SDL2
#include "sdl/sdl_audio.h"
#include "sdl/sdl_host.h"
#endif

int main(int argc, char **argv)
{
    bool console = false;
    for (int i = 1; i < argc; i++) {
        if (argv[i] != nullptr && std::strcmp(argv[i], "-console") == 0) {
            console = true;
        }
    }
#ifdef HAVE_SDL2
    host_set_audio_hooks(sdl_audio());
    if (!console) {
        const host_backend_hooks_t *backend = sdl_host_open();
        if (backend != nullptr) {
            host_set_backend_hooks(backend);
        }
    }
#else
    (void)console;
#endif
    return main_program(argc, argv);
}
