// The text output of the printers: the bytes a driver writes go unchanged into the file of
// the slot's text device, opened (new or emptied) on the first open of any slot that uses
// it and closed by the close of any of them.
#include "media/printer/output_text.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/resources.h"
#include "framework/translate_ids.h"
#include "framework/util.h"
#include "media/printer/interface_userport.h"
#include "media/printer/output_select.h"
#include "media/printer/printer.h"

namespace {

// Devices are counted apart from slots: several slots may select the same device and then share
// its one file.
constexpr int NUM_DEVICES = 3;

char *device_name[NUM_DEVICES];
// Indexed by text device, not by slot; null means closed.
FILE *device_file[NUM_DEVICES];
int slot_device[PRINTER_NUM_SLOTS];  // 0-2: text device 1-3

// A file already open stays open under its old name, but for the userport printer's: that
// printer is open for as long as it is on, so it takes the new name at once.
int set_device_name(const char *name, void *param)
{
    const auto d = reinterpret_cast<intptr_t>(param);
    // A null name is stored as an empty string, which output_text_open refuses.
    const char *text = name != nullptr ? name : "";
    if (device_name[d] != nullptr && std::strcmp(device_name[d], text) == 0) {
        return 0;
    }
    // The order of the two tests matters, because the second one closes the printer. With the
    // userport slot on device 0, renaming device 1 compares 0 with 1, stops there and leaves the
    // printer open.
    const bool reopen = slot_device[PRINTER_SLOT_USERPORT] == d &&
                        printer_interface_userport_pipeline_changing(PRINTER_SLOT_USERPORT);
    // The rename sits between close and reopen: the close finds its file through device_file, and
    // the reopen reads the new name.
    util_string_set(&device_name[d], text);
    printer_interface_userport_pipeline_changed(reopen);
    return 0;
}

int set_slot_device(int value, void *param)
{
    if (value < 0 || value >= NUM_DEVICES) {
        return -1;
    }
    const auto slot = reinterpret_cast<intptr_t>(param);
    if (slot_device[slot] == value) {
        return 0;
    }
    // The close looks up its file through slot_device, so the old number must still be there. When
    // the userport slot goes from 0 to 1 with the text output, device_file[0] is closed first and
    // device_file[1] is opened afterwards.
    const bool reopen = printer_interface_userport_pipeline_changing(static_cast<unsigned int>(slot));
    slot_device[slot] = value;
    printer_interface_userport_pipeline_changed(reopen);
    return 0;
}

// The number means a text device in the string table below, but a printer slot in the integer
// table.
#define INDEX(n) reinterpret_cast<void *>(static_cast<intptr_t>(n))

const resource_string_t resources_string[] = {
    { "PrinterTextDevice1", "kelpprnt.out", RESOURCE_EVENT_NONE, nullptr, &device_name[0], set_device_name, INDEX(0) },
    { "PrinterTextDevice2", "LPT1:", RESOURCE_EVENT_NONE, nullptr, &device_name[1], set_device_name, INDEX(1) },
    { "PrinterTextDevice3", "LPT2:", RESOURCE_EVENT_NONE, nullptr, &device_name[2], set_device_name, INDEX(2) },
    RESOURCE_STRING_LIST_END
};

const resource_int_t resources_int[] = {
    { "Printer4TextDevice", 0, RESOURCE_EVENT_NONE, 0, &slot_device[PRINTER_SLOT_UNIT4], set_slot_device,
      INDEX(PRINTER_SLOT_UNIT4) },
    { "Printer5TextDevice", 0, RESOURCE_EVENT_NONE, 0, &slot_device[PRINTER_SLOT_UNIT5], set_slot_device,
      INDEX(PRINTER_SLOT_UNIT5) },
    { "PrinterUserportTextDevice", 0, RESOURCE_EVENT_NONE, 0, &slot_device[PRINTER_SLOT_USERPORT], set_slot_device,
      INDEX(PRINTER_SLOT_USERPORT) },
    RESOURCE_INT_LIST_END
};

const cmdline_option_t cmdline_options[] = {
    { "-prtxtdev1", SET_RESOURCE, 1, nullptr, nullptr, "PrinterTextDevice1", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_NAME_OF_PRINTER_TEXT_DEVICE_OR_DUMP_FILE },
    { "-prtxtdev2", SET_RESOURCE, 1, nullptr, nullptr, "PrinterTextDevice2", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_NAME_OF_PRINTER_TEXT_DEVICE_OR_DUMP_FILE },
    { "-prtxtdev3", SET_RESOURCE, 1, nullptr, nullptr, "PrinterTextDevice3", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_NAME_OF_PRINTER_TEXT_DEVICE_OR_DUMP_FILE },
    { "-pr4txtdev", SET_RESOURCE, 1, nullptr, nullptr, "Printer4TextDevice", nullptr, IDCLS_P_0_2,
      IDCLS_SPECIFY_PRINTER_TEXT_OUTPUT_DEVICE_FOR_IEC_PRINTER_4 },
    { "-pr5txtdev", SET_RESOURCE, 1, nullptr, nullptr, "Printer5TextDevice", nullptr, IDCLS_P_0_2,
      IDCLS_SPECIFY_PRINTER_TEXT_OUTPUT_DEVICE_FOR_IEC_PRINTER_5 },
    { "-prusertxtdev", SET_RESOURCE, 1, nullptr, nullptr, "PrinterUserportTextDevice", nullptr, IDCLS_P_0_2,
      IDCLS_SPECIFY_PRINTER_TEXT_OUTPUT_DEVICE_FOR_USERPORT_PRINTER },
    CMDLINE_LIST_END
};

// The slot's text device 0-2, or -1.
int device_of(unsigned int prnr)
{
    if (prnr >= PRINTER_NUM_SLOTS) {
        return -1;
    }
    const int d = slot_device[prnr];
    return d >= 0 && d < NUM_DEVICES ? d : -1;
}

FILE *file_of(unsigned int prnr)
{
    const int d = device_of(prnr);
    return d >= 0 ? device_file[d] : nullptr;
}

int output_text_open(unsigned int prnr, const printer_output_params_t *params)
{
    (void)params;
    const int d = device_of(prnr);
    if (d < 0 || device_name[d] == nullptr || device_name[d][0] == '\0') {
        return -1;
    }
    // Another slot has already opened this device. Succeeding without a second fopen keeps what
    // was written, and the bytes of both slots follow one another in the same file.
    if (device_file[d] != nullptr) {
        return 0;
    }
    // The mode allows reading as well, which output_text_getc needs. It also empties an existing
    // file, so opening again after a close starts from nothing.
    device_file[d] = std::fopen(device_name[d], "w+");
    return device_file[d] != nullptr ? 0 : -1;
}

// No count of users is kept. If units 4 and 5 share device 0 and one closes it, output_text_putc
// returns -1 for the other until the device is opened again. Setting the pointer to null lets a
// second close pass harmlessly.
void output_text_close(unsigned int prnr)
{
    const int d = device_of(prnr);
    if (d >= 0 && device_file[d] != nullptr) {
        std::fclose(device_file[d]);
        device_file[d] = nullptr;
    }
}

int output_text_putc(unsigned int prnr, uint8_t b)
{
    FILE *f = file_of(prnr);
    // The byte may still sit in the C library's buffer when this reports 0, so a write error can
    // show up later, at the flush.
    return f != nullptr && std::fputc(b, f) != EOF ? 0 : -1;
}

int output_text_getc(unsigned int prnr, uint8_t *b)
{
    FILE *f = file_of(prnr);
    if (f == nullptr) {
        return -1;
    }
    std::fflush(f);  // a read may not follow a write directly
    // The result stays an int until EOF is ruled out: a byte of 255 comes back as 255, while EOF
    // is negative. Narrowing it first would blur the two.
    const int c = std::fgetc(f);
    if (c == EOF) {
        return -1;
    }
    *b = static_cast<uint8_t>(c);
    return 0;
}

int output_text_flush(unsigned int prnr)
{
    FILE *f = file_of(prnr);
    // Having no open file counts as a failure here too, not as nothing to flush.
    return f != nullptr && std::fflush(f) == 0 ? 0 : -1;
}

const printer_output_t text_output = {
    .name = "text",
    .open = output_text_open,
    .close = output_text_close,
    .putc = output_text_putc,
    .getc = output_text_getc,
    .flush = output_text_flush,
};

} // namespace

void output_text_init(void)
{
    output_select_register(&text_output);
}

int output_text_resources_init(void)
{
    // The names are registered first; if that fails, the slots' device settings are not registered
    // at all.
    if (resources_register_string(resources_string) < 0) {
        return -1;
    }
    return resources_register_int(resources_int);
}

int output_text_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

void output_text_resources_shutdown(void)
{
    for (char *&name : device_name) {
        lib_free(name);
        name = nullptr;
    }
}

void output_text_shutdown(void)
{
    // This walks the devices rather than the slots, so it also closes a file whose device no slot
    // selects any more.
    for (FILE *&f : device_file) {
        if (f != nullptr) {
            std::fclose(f);
            f = nullptr;
        }
    }
}

// The string still belongs to this module and may be replaced when the setting changes, so a
// caller that keeps it should copy it, as output_graphics_open does. It can be null or empty, and
// that caller then falls back to its own name.
const char *output_text_device_name(unsigned int prnr)
{
    const int d = device_of(prnr);
    return d >= 0 ? device_name[d] : nullptr;
}
