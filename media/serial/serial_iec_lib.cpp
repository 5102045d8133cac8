// The bus library. Every exchange is the one the KERNAL sends: OPEN is LISTEN, $Fx, the
// name and UNLISTEN; reading is TALK, $6x and the bytes; CLOSE is LISTEN and $Ex. The
// statuses of an exchange are gathered, so that a failure anywhere in it is reported.
#include "media/serial/serial_iec_lib.h"

#include <cstring>
#include <string>

#include "framework/lib.h"
#include "framework/util.h"
#include "media/serial/serial.h"

namespace {

uint8_t last_status;
bool listening;
bool talking;
unsigned int talk_unit, talk_channel;  // whom the open TALK addresses

void set_status(uint8_t status)
{
    last_status = static_cast<uint8_t>(last_status | status);
}

uint8_t secondary(uint8_t command, unsigned int channel)
{
    return static_cast<uint8_t>(command | (channel & 0x0fu));
}

void end_transfer(unsigned int unit, unsigned int channel)
{
    if (listening) {
        serial_bus_unlisten(unit, secondary(0x60, channel), set_status);
        listening = false;
    }
    if (talking) {
        serial_bus_untalk(talk_unit, secondary(0x60, talk_channel), set_status);
        talking = false;
    }
}

// The error channel's text up to its end.
std::string error_channel(unsigned int unit)
{
    std::string text;
    uint8_t byte = 0;
    for (int n = 0; n < 256; n++) {
        const int status = serial_iec_lib_read(unit, 15, &byte);
        if (status & ~SERIAL_ST_EOF) {
            break;
        }
        text += static_cast<char>(byte);
        if (status & SERIAL_ST_EOF) {
            break;
        }
    }
    return text;
}

} // namespace

int serial_iec_lib_open(unsigned int unit, unsigned int channel, const char *name, unsigned int length)
{
    end_transfer(unit, channel);
    last_status = 0;
    const uint8_t sa = secondary(0xf0, channel);
    serial_bus_open(unit, sa, set_status);
    for (unsigned int i = 0; i < length; i++) {
        serial_bus_write(unit, sa, static_cast<uint8_t>(name[i]), set_status);
    }
    serial_bus_unlisten(unit, sa, set_status);
    return last_status;
}

int serial_iec_lib_close(unsigned int unit, unsigned int channel)
{
    last_status = 0;
    end_transfer(unit, channel);
    serial_bus_close(unit, secondary(0xe0, channel), set_status);
    return last_status;
}

int serial_iec_lib_read(unsigned int unit, unsigned int channel, uint8_t *data)
{
    last_status = 0;
    if (listening) {
        serial_bus_unlisten(unit, secondary(0x60, channel), set_status);
        listening = false;
    }
    if (talking && (talk_unit != unit || talk_channel != (channel & 0x0fu))) {
        serial_bus_untalk(talk_unit, secondary(0x60, talk_channel), set_status);
        talking = false;
    }
    if (!talking) {
        serial_bus_talk(unit | 0x40u, secondary(0x60, channel), set_status);
        talking = true;
        talk_unit = unit;
        talk_channel = channel & 0x0fu;
    }
    *data = serial_bus_read(unit | 0x40u, secondary(0x60, channel), set_status);
    return last_status;
}

int serial_iec_lib_directory(unsigned int unit, const char *name, uint8_t **text)
{
    *text = nullptr;
    if (serial_iec_lib_open(unit, 0, name, static_cast<unsigned int>(std::strlen(name))) != 0) {
        serial_iec_lib_close(unit, 0);
        return -1;
    }
    uint8_t *buffer = nullptr;
    size_t used = 0;
    size_t capacity = 0;
    int status = 0;
    do {
        uint8_t byte = 0;
        status = serial_iec_lib_read(unit, 0, &byte);
        buffer = util_buffer_append(buffer, &used, &capacity, &byte, 1);
    } while (status == 0);
    serial_iec_lib_close(unit, 0);
    *text = buffer;
    return static_cast<int>(used);
}

int serial_iec_lib_read_sector(unsigned int unit, unsigned int track, unsigned int sector, uint8_t *buffer)
{
    bool ok = serial_iec_lib_open(unit, 2, "#", 1) == 0;
    if (ok) {
        char *command = string_format("U1 2 0 %u %u", track, sector);
        ok = serial_iec_lib_open(unit, 15, command, static_cast<unsigned int>(std::strlen(command))) == 0;
        lib_free(command);
        // The drive says on its error channel whether the block was read.
        ok = ok && error_channel(unit).compare(0, 2, "00") == 0;
    }
    for (unsigned int i = 0; ok && i < 256; i++) {
        const int status = serial_iec_lib_read(unit, 2, &buffer[i]);
        // The end of the buffer may come with its last byte, never before.
        ok = status == 0 || (status == SERIAL_ST_EOF && i == 255);
    }
    serial_iec_lib_close(unit, 15);
    serial_iec_lib_close(unit, 2);
    return ok ? 0 : -1;
}
