// The tape image layer: one interface to T64 and TAP images, dispatching on the type.
#include <cstring>

#include "framework/lib.h"
#include "framework/log.h"
#include "media/tape/t64.h"
#include "media/tape/tap.h"
#include "media/tape/tape.h"

namespace {

tape_file_record_t shared_record;

// The cast is unchecked, since a void pointer carries no type of its own. Test is_open with the
// matching type first, as the callers here do, or one format's code would work on the other's
// record.
t64_t *t64_of(const tape_image_t *image) { return static_cast<t64_t *>(image->data); }
tap_t *tap_of(const tape_image_t *image) { return static_cast<tap_t *>(image->data); }

// The type alone proves nothing: TAPE_TYPE_T64 is 0, so a zero-filled record that was never opened
// already looks like a T64. Only the data pointer tells the two apart.
bool is_open(const tape_image_t *image, unsigned int type)
{
    return image != nullptr && image->data != nullptr && image->type == type;
}

} // namespace

int tape_image_open(tape_image_t *image)
{
    if (image == nullptr || image->name == nullptr) {
        return -1;
    }
    // t64_open gets a pointer to the flag and may change it before it turns the file down, so the
    // caller's wish is kept for the TAP attempt.
    const unsigned int asked_read_only = image->read_only;
    t64_t *t64 = t64_open(image->name, &image->read_only);
    if (t64 != nullptr) {
        image->type = TAPE_TYPE_T64;
        image->data = t64;
        return 0;
    }
    image->read_only = asked_read_only;
    tap_t *tap = tap_open(image->name, &image->read_only);
    if (tap != nullptr) {
        image->type = TAPE_TYPE_TAP;
        image->data = tap;
        return 0;
    }
    // A failed open leaves the name with the caller, who still has to free it.
    return -1;
}

int tape_image_close(tape_image_t *image)
{
    if (image == nullptr) {
        return -1;
    }
    // Stays -1 when no format is open, but the name is released even then.
    int result = -1;
    if (is_open(image, TAPE_TYPE_T64)) {
        result = t64_close(t64_of(image));
    } else if (is_open(image, TAPE_TYPE_TAP)) {
        result = tap_close(tap_of(image));
    }
    // With data cleared is_open fails, so a later seek or read returns -1 and does not reach the
    // closed record.
    image->data = nullptr;
    lib_free(image->name);
    image->name = nullptr;
    return result;
}

void tape_image_get_header(const tape_image_t *image, uint8_t *name)
{
    // An image that is not open thus gives 16 zero bytes. There is no room for a terminator, so
    // the result is not a C string.
    std::memset(name, 0, 16);
    if (is_open(image, TAPE_TYPE_T64)) {
        t64_get_header(t64_of(image), name);
    } else if (is_open(image, TAPE_TYPE_TAP)) {
        tap_get_header(tap_of(image), name);
    }
}

tape_file_record_t *tape_image_current_file_record(tape_image_t *image)
{
    if (is_open(image, TAPE_TYPE_T64)) {
        const t64_file_record_t *rec = t64_current_entry(t64_of(image));
        if (rec == nullptr) {
            return nullptr;
        }
        std::memcpy(shared_record.name, rec->cbm_name, 16);
        // The name fills indexes 0 to 15 and the terminator takes the seventeenth byte.
        shared_record.name[16] = 0;
        shared_record.type = rec->entry_type != 0 ? 1 : 0;
        shared_record.encoding = TAPE_ENCODING_NONE;
        shared_record.start_addr = rec->start_addr;
        shared_record.end_addr = rec->end_addr;
        return &shared_record;
    }
    if (is_open(image, TAPE_TYPE_TAP)) {
        shared_record = *tap_current_file_record(tap_of(image));
        return &shared_record;
    }
    return nullptr;
}

int tape_image_rewind(tape_image_t *image)
{
    if (is_open(image, TAPE_TYPE_T64)) {
        return t64_seek_to_file(t64_of(image), 0);
    }
    if (is_open(image, TAPE_TYPE_TAP)) {
        return tap_rewind(tap_of(image));
    }
    return -1;
}

int tape_image_seek_to_file(tape_image_t *image, unsigned int file_number)
{
    if (is_open(image, TAPE_TYPE_T64)) {
        // The T64 call takes an int: 0x7fffffff is the largest number passed on, while 0x80000000
        // would turn negative in the cast and is refused here.
        return file_number > 0x7fffffffu ? -1 : t64_seek_to_file(t64_of(image), static_cast<int>(file_number));
    }
    if (is_open(image, TAPE_TYPE_TAP)) {
        return tap_seek_to_file(tap_of(image), file_number);
    }
    return -1;
}

int tape_image_seek_next(tape_image_t *image, unsigned int allow_rewind)
{
    if (is_open(image, TAPE_TYPE_T64)) {
        return t64_seek_next(t64_of(image), allow_rewind);
    }
    if (is_open(image, TAPE_TYPE_TAP)) {
        return tap_seek_next(tap_of(image), allow_rewind);
    }
    return -1;
}

// The format's result goes through unchanged, so a loop that reads to the end must stop at 0 as
// well as at -1.
int tape_image_read(tape_image_t *image, uint8_t *buf, size_t size)
{
    if (is_open(image, TAPE_TYPE_T64)) {
        return t64_read(t64_of(image), buf, size);
    }
    if (is_open(image, TAPE_TYPE_TAP)) {
        return tap_read(tap_of(image), buf, size);
    }
    return -1;
}

tape_image_t *tape_image_new(const char *name, unsigned int read_only)
{
    if (name == nullptr) {
        return nullptr;
    }
    tape_image_t *image = static_cast<tape_image_t *>(lib_calloc(1, sizeof(tape_image_t)));
    image->name = lib_strdup(name);
    image->read_only = read_only;
    if (tape_image_open(image) < 0) {
        log_error(LOG_DEFAULT, "Cannot open file `%s'", name);
        // The open failed, so there is no format record to close, only the name and the image.
        lib_free(image->name);
        lib_free(image);
        return nullptr;
    }
    return image;
}

int tape_image_free(tape_image_t *image)
{
    if (image == nullptr) {
        return -1;
    }
    // A failed close has closed the file all the same: the record goes in either case.
    const int result = tape_image_close(image);
    // The close has already freed the name, so just the record is left.
    lib_free(image);
    return result < 0 ? -1 : 0;
}

int tape_image_create(const char *name)
{
    return tap_create(name);
}
