// The printer outputs and each slot's choice among them: the setting names a registered
// output; every call of the slot goes to it.
#include "media/printer/output_select.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/cmdline.h"
#include "framework/lib.h"
#include "framework/resources.h"
#include "framework/translate_ids.h"
#include "framework/util.h"
#include "media/printer/interface_userport.h"
#include "media/printer/printer.h"

namespace {

// Only pointers are stored, so a registered record must outlive its place in the list. The search
// in set_output stops at the first match, so a second output with the same name would not be
// chosen.
std::vector<const printer_output_t *> outputs;  // in registration order

// Null until set_output finds a match for the slot. The forwarding calls read this pointer, while
// output_name holds the text of the setting.
const printer_output_t *slot_output[PRINTER_NUM_SLOTS];
char *output_name[PRINTER_NUM_SLOTS];

// An unknown name gives -1 and leaves the slot's earlier choice in place, so an output has to be
// registered before a setting can select it.
int set_output(const char *name, void *param)
{
    const auto slot = reinterpret_cast<intptr_t>(param);
    if (name == nullptr) {
        return -1;
    }
    for (const printer_output_t *output : outputs) {
        if (std::strcmp(output->name, name) == 0) {
            // Setting the same name again stops here, which spares an open userport printer a
            // needless close and reopen.
            if (output_name[slot] != nullptr && std::strcmp(output_name[slot], name) == 0) {
                return 0;
            }
            // This must come before slot_output changes, because closing the printer still goes
            // through the old output. For the unit 4 and 5 slots it returns false, and the later
            // call then does nothing.
            const bool reopen = printer_interface_userport_pipeline_changing(static_cast<unsigned int>(slot));
            slot_output[slot] = output;
            util_string_set(&output_name[slot], name);
            printer_interface_userport_pipeline_changed(reopen);
            return 0;
        }
    }
    return -1;
}

// The number itself travels in the pointer and set_output casts it back; it points at nothing.
#define SLOT(n) reinterpret_cast<void *>(static_cast<intptr_t>(n))

// In each row the output_name element and the SLOT number must agree, since set_output writes to
// the element the number selects.
const resource_string_t resources_string[] = {
    { "Printer4Output", "text", RESOURCE_EVENT_NONE, nullptr, &output_name[PRINTER_SLOT_UNIT4], set_output,
      SLOT(PRINTER_SLOT_UNIT4) },
    { "Printer5Output", "text", RESOURCE_EVENT_NONE, nullptr, &output_name[PRINTER_SLOT_UNIT5], set_output,
      SLOT(PRINTER_SLOT_UNIT5) },
    { "PrinterUserportOutput", "text", RESOURCE_EVENT_NONE, nullptr, &output_name[PRINTER_SLOT_USERPORT],
      set_output, SLOT(PRINTER_SLOT_USERPORT) },
    RESOURCE_STRING_LIST_END
};

const cmdline_option_t cmdline_options[] = {
    { "-pr4output", SET_RESOURCE, 1, nullptr, nullptr, "Printer4Output", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_NAME_OF_OUTPUT_DEVICE_FOR_DEVICE_4 },
    { "-pr5output", SET_RESOURCE, 1, nullptr, nullptr, "Printer5Output", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_NAME_OF_OUTPUT_DEVICE_FOR_DEVICE_5 },
    { "-pruseroutput", SET_RESOURCE, 1, nullptr, nullptr, "PrinterUserportOutput", nullptr, IDCLS_P_NAME,
      IDCLS_SPECIFY_NAME_OF_OUTPUT_DEVICE_FOR_THE_USERPORT_PRINTER },
    CMDLINE_LIST_END
};

// A slot number out of range and a slot without an output both yield null, so the callers need one
// test for both.
const printer_output_t *output_of(unsigned int prnr)
{
    return prnr < PRINTER_NUM_SLOTS ? slot_output[prnr] : nullptr;
}

} // namespace

void output_select_register(const printer_output_t *output)
{
    outputs.push_back(output);
}

int output_select_open(unsigned int prnr, const printer_output_params_t *params)
{
    const printer_output_t *o = output_of(prnr);
    // An output may leave a function null; the call then fails with -1, just as when the slot has
    // no output.
    return o != nullptr && o->open != nullptr ? o->open(prnr, params) : -1;
}

void output_select_close(unsigned int prnr)
{
    const printer_output_t *o = output_of(prnr);
    if (o != nullptr && o->close != nullptr) {
        o->close(prnr);
    }
}

int output_select_putc(unsigned int prnr, uint8_t b)
{
    const printer_output_t *o = output_of(prnr);
    return o != nullptr && o->putc != nullptr ? o->putc(prnr, b) : -1;
}

int output_select_getc(unsigned int prnr, uint8_t *b)
{
    const printer_output_t *o = output_of(prnr);
    return o != nullptr && o->getc != nullptr ? o->getc(prnr, b) : -1;
}

int output_select_flush(unsigned int prnr)
{
    const printer_output_t *o = output_of(prnr);
    return o != nullptr && o->flush != nullptr ? o->flush(prnr) : -1;
}

int output_select_resources_init(void)
{
    return resources_register_string(resources_string);
}

int output_select_cmdline_options_init(void)
{
    return cmdline_register_options(cmdline_options);
}

void output_select_resources_shutdown(void)
{
    // The loop takes references, so the null lands in the array and no freed name stays behind for
    // set_output to compare.
    for (char *&name : output_name) {
        lib_free(name);
        name = nullptr;
    }
}

void output_select_shutdown(void)
{
    outputs.clear();
    // The slots borrow their records from the list, so they are cleared with it; forwarded calls
    // then return -1, and close does nothing.
    for (const printer_output_t *&o : slot_output) {
        o = nullptr;
    }
}
