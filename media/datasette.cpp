// The datasette's control entry point; there is no datasette emulation on this machine,
// so applying a command acts on no tape.
#include "media/datasette.h"

#include "framework/event.h"
#include "framework/network.h"
#include "framework/util.h"

namespace {

int applied = 0;

void apply_command(int command)
{
    (void)command;  // the datasette holds no tape
    applied++;
}

} // namespace

void datasette_control(int command)
{
    if (event_playback_active()) {
        return;
    }
    uint8_t data[4];
    util_int_to_le_buf4(data, command);
    if (network_connected()) {
        network_event_record(EVENT_DATASETTE, data, sizeof data);
        return;
    }
    event_record(EVENT_DATASETTE, data, sizeof data);
    apply_command(command);
}

void datasette_event_playback(uint32_t offset, void *data)
{
    (void)offset;
    apply_command(util_le_buf4_to_int(static_cast<const uint8_t *>(data)));
}

int datasette_commands_applied(void)
{
    return applied;
}
