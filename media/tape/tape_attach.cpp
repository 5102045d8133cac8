// The tape unit 1: attaching and detaching a tape image through the event layer and
// netplay. The attached image is held open until it is detached or the machine shuts down;
// with no tape port nothing reads it but listings and the user interface.
#include "framework/event.h"
#include "framework/lib.h"
#include "framework/log.h"
#include "framework/network.h"
#include "media/tape/tap.h"
#include "media/tape/tape.h"

namespace {

constexpr unsigned int tape_unit = 1;

log_t tape_log = LOG_ERR;
tape_image_t *attached = nullptr;  // the attached tape, NULL when none

log_t the_log(void)
{
    if (tape_log == LOG_ERR) {
        tape_log = log_open("Tape");
    }
    return tape_log;
}

int internal_detach(unsigned int unit)
{
    if (unit != tape_unit) {
        return -1;
    }
    if (attached == nullptr) {
        return 0;
    }
    log_message(the_log(), attached->type == TAPE_TYPE_T64 ? "Detaching T64 image `%s'." : "Detaching TAP image `%s'.",
                attached->name);
    tape_image_free(attached);
    attached = nullptr;
    const uint8_t data[2] = { static_cast<uint8_t>(tape_unit), 0 };
    event_record(EVENT_DETACHTAPE, data, sizeof data);
    return 0;
}

int internal_attach(unsigned int unit, const char *name)
{
    if (unit != tape_unit || name == nullptr || name[0] == '\0') {
        return -1;
    }
    tape_image_t *image = static_cast<tape_image_t *>(lib_calloc(1, sizeof(tape_image_t)));
    image->name = lib_strdup(name);
    image->read_only = 0;
    if (tape_image_open(image) < 0) {
        log_error(the_log(), "Cannot open file `%s'", name);
        lib_free(image->name);
        lib_free(image);
        return -1;
    }
    // The new tape replaces the one in the unit only once it has opened.
    internal_detach(tape_unit);
    attached = image;
    if (image->type == TAPE_TYPE_TAP) {
        const tap_t *tap = static_cast<const tap_t *>(image->data);
        log_message(the_log(), "TAP image '%s' attached.", name);
        log_message(the_log(), "TAP image version: %i, system: %i.", tap->version, tap->system);
    } else {
        log_message(the_log(), "T64 image '%s' attached.", name);
    }
    event_record_attach_image(tape_unit, name, image->read_only);
    return 0;
}

} // namespace

int tape_image_attach(unsigned int unit, const char *name)
{
    if (event_playback_active()) {
        return -1;
    }
    // A tape attach that reached the peer as another unit would attach a disk there.
    if (unit != tape_unit || name == nullptr || name[0] == '\0') {
        return -1;
    }
    if (network_connected()) {
        network_record_attach_image(unit, name);
        return 0;
    }
    return internal_attach(unit, name);
}

int tape_image_detach(unsigned int unit)
{
    if (unit != tape_unit) {
        return -1;
    }
    if (event_playback_active()) {
        return -1;
    }
    if (network_connected()) {
        uint8_t data[2] = { static_cast<uint8_t>(tape_unit), 0 };
        network_event_record(EVENT_DETACHTAPE, data, sizeof data);
        return 0;
    }
    return internal_detach(unit);
}

void tape_image_event_playback(unsigned int unit, const char *name)
{
    if (name != nullptr && name[0] != '\0') {
        internal_attach(unit, name);
    } else {
        internal_detach(unit);
    }
}

const tape_image_t *tape_image_attached(void)
{
    return attached;
}

void tape_shutdown(void)
{
    if (attached != nullptr) {
        tape_image_free(attached);
        attached = nullptr;
    }
}
