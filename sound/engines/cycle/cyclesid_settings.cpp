// The SID settings applied to the cycle-based chip.

#include "sound/engines/cycle/cyclesid_settings.h"

#include <cstdio>

#include "framework/log.h"
#include "sound/engines/cycle/cyclesid_sid.h"

// Turns numeric settings into calls on the chip: first the model with its external input level,
// then both filter switches, then the sampling set-up, which alone can fail. A refused set-up
// returns 0 after the model and filters have already been changed, so the chip is then only partly
// reconfigured. Model and sampling values without a case of their own fall back to the 6581 and to
// fast sampling.
int cyclesid_apply_settings(cyclesid_sid_t *sid, const cyclesid_settings_t &settings,
                            int sample_rate, int cycles_per_second)
{
    // Dividing by 200 takes the percentage and the half rate in one step: 44100 Hz with a pass
    // band of 90 gives 19845 Hz.
    const double pass_freq = static_cast<double>(sample_rate) * settings.passband / 200.0;
    const double gain = settings.gain / 100.0;
    bool filters = settings.filters != 0;
    const char *model_name;

    switch (settings.model) {
    case 1:
        sid->set_chip_model(CYCLESID_MOS8580);
        sid->input(0);
        model_name = "MOS8580";
        break;
    case 2:
        sid->set_chip_model(CYCLESID_MOS8580);
        // A constant full negative level stands at the external input; the other models set it to
        // 0, so switching away from this one removes it.
        sid->input(-32768);
        model_name = "MOS8580 + digi boost";
        break;
    case 4:
        sid->set_chip_model(CYCLESID_DTV);
        sid->input(0);
        // The DTV runs with both filters off whatever the setting says, and the log line then
        // reports "off" too.
        filters = false;
        model_name = "DTVSID";
        break;
    default:
        sid->set_chip_model(CYCLESID_MOS6581);
        sid->input(0);
        model_name = "MOS6581";
        break;
    }

    sid->enable_filter(filters);
    sid->enable_external_filter(filters);

    int method;
    char method_text[64];
    switch (settings.sampling) {
    case 1:
        method = CYCLESID_SAMPLE_INTERPOLATE;
        std::snprintf(method_text, sizeof method_text, "interpolating");
        break;
    case 2:
    case 3:
        method = settings.sampling == 2 ? CYCLESID_SAMPLE_RESAMPLE_INTERPOLATE
                                        : CYCLESID_SAMPLE_RESAMPLE_FAST;
        std::snprintf(method_text, sizeof method_text, "resampling, pass to %dHz",
                      static_cast<int>(pass_freq));
        break;
    default:
        method = CYCLESID_SAMPLE_FAST;
        std::snprintf(method_text, sizeof method_text, "fast");
        break;
    }

    if (!sid->set_sampling_parameters(cycles_per_second, method, sample_rate, pass_freq, gain)) {
        log_warning(LOG_DEFAULT, "Cycle SID: Out of spec, increase sampling rate or decrease maximum speed");
        return 0;
    }
    log_message(LOG_DEFAULT, "Cycle SID: %s, filter %s, sampling rate %dHz - %s", model_name,
                filters ? "on" : "off", sample_rate, method_text);
    return 1;
}
