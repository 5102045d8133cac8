// Stand-in until the datasette is built: there is no tape drive to command; the commands
// that arrive are only counted.
#include "media/datasette.h"

namespace {

int played = 0;

} // namespace

void datasette_event_playback(uint32_t, void *)
{
    played++;
}

int datasette_event_playback_count(void)
{
    return played;
}
