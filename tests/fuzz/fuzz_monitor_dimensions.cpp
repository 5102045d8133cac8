// The setting MonitorDimensions read when the monitor's windows open: the frame's place and
// the windows it names, each opened and placed; the windows are closed again after.
#include "harness.h"

#include <string>

#include "framework/resources.h"
#include "ui/monwin.h"

namespace {

void init(void)
{
    monwin_set_windowed(1);
}

void seeds(void)
{
    resources_set_string("MonitorDimensions", "");
    monwin_open();
    monwin_open_disassembly();
    monwin_open_registers();
    monwin_close();
    const char *text = nullptr;
    resources_get_string("MonitorDimensions", &text);
    const std::string layout = text != nullptr ? text : "";
    fuzz_seed("three-windows", std::vector<uint8_t>(layout.begin(), layout.end()));
    monwin_open();
    monwin_toggle_console(0);
    monwin_close();
    resources_get_string("MonitorDimensions", &text);
    const std::string frame_only = text != nullptr ? text : "";
    fuzz_seed("frame-only", std::vector<uint8_t>(frame_only.begin(), frame_only.end()));
}

void one(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    resources_set_string("MonitorDimensions", text.c_str());
    monwin_open();
    monwin_close();
}

} // namespace

const fuzz_target_t fuzz_target = { "monitor_dimensions", 0, 0, seeds, one, init };
