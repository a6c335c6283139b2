/*
 * Keys and queries a radio through hamlib behind the RigHost interface. The option's text becomes
 * a RigSpec, opening turns that into a live handle, and the host object then owns the handle until
 * it is destroyed. Each command goes to the current VFO and reports a failure as hamlib's message,
 * an empty string meaning that there is nothing to report. The frequency query answers with an
 * optional instead.
 */
#include "platform/hosts/hamlib_rig.h"

#include <hamlib/rig.h>

#include <algorithm>
#include <cctype>

namespace platform {

namespace {

// hamlib's message for an error code, without the trace of its last calls that it appends.
std::string message(int code) {
    const std::string text = rigerror(code);
    // Keeps only the last line that has text: for "x\nIO error\n" end is 9 and start is 1, so
    // eight characters from index 2 remain. Text of nothing but blanks and line ends comes back
    // whole.
    size_t end = text.find_last_not_of("\r\n ");
    if (end == std::string::npos) return text;
    const size_t start = text.find_last_of('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1, end + 1 - (start == std::string::npos ? 0 : start + 1));
}

std::string failure(int code) { return code == RIG_OK ? std::string() : message(code); }

class HamlibRig final : public RigHost {
public:
    HamlibRig(RIG* rig, std::string description) : rig_(rig), description_(std::move(description)) {}
    ~HamlibRig() override {
        // Closing needs the handle that cleanup frees, so this order must stay.
        rig_close(rig_);
        rig_cleanup(rig_);
    }

    std::string setPtt(bool on) override { return failure(rig_set_ptt(rig_, RIG_VFO_CURR, on ? RIG_PTT_ON : RIG_PTT_OFF)); }
    std::string sendMorse(std::string_view text) override {
        // A string_view need not end in a zero byte; the copy gives c_str() one.
        const std::string t(text);
        return failure(rig_send_morse(rig_, RIG_VFO_CURR, t.c_str()));
    }
    std::string stopMorse() override {
        // Many rigs and rigctld cannot stop their keyer: the text then ends as it ends.
        const int r = rig_stop_morse(rig_, RIG_VFO_CURR);
        return r == -RIG_ENAVAIL || r == RIG_ENAVAIL ? std::string() : failure(r);
    }
    std::string setKeySpeed(int wpm) override {
        value_t v{};
        v.i = wpm;
        return failure(rig_set_level(rig_, RIG_VFO_CURR, RIG_LEVEL_KEYSPD, v));
    }
    std::optional<double> frequencyHz() override {
        freq_t f = 0;
        // A failed read gives no value, so the caller does not take the initial 0 for a frequency.
        if (rig_get_freq(rig_, RIG_VFO_CURR, &f) != RIG_OK) return std::nullopt;
        return static_cast<double>(f);
    }
    std::string describe() const override { return description_; }

private:
    RIG* rig_;
    std::string description_;
};

}  // namespace

std::optional<RigSpec> parseRigSpec(const std::string& text, std::string* why) {
    RigSpec spec;
    const size_t comma = text.find(',');
    const std::string model = text.substr(0, comma);
    // At most six digits, so the largest value, 999999, fits an int and stoi below cannot throw.
    if (model.empty() || model.size() > 6 ||
        !std::all_of(model.begin(), model.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        *why = "'" + model + "' is not a hamlib model number (rigctl -l lists them)";
        return std::nullopt;
    }
    spec.model = std::stoi(model);
    if (comma != std::string::npos) spec.device = text.substr(comma + 1);
    if (comma != std::string::npos && spec.device.empty()) {
        *why = "the device after the comma is empty";
        return std::nullopt;
    }
    return spec;
}

std::unique_ptr<RigHost> openHamlibRig(const RigSpec& spec, std::string* why) {
    rig_set_debug(RIG_DEBUG_NONE);
    RIG* rig = rig_init(static_cast<rig_model_t>(spec.model));
    if (!rig) {
        *why = "hamlib knows no model " + std::to_string(spec.model) + " (rigctl -l lists them)";
        return nullptr;
    }
    if (!spec.device.empty()) {
        // The path has to be set before rig_open, which uses it.
        const int r = rig_set_conf(rig, rig_token_lookup(rig, "rig_pathname"), spec.device.c_str());
        if (r != RIG_OK) {
            *why = spec.device + ": " + message(r);
            rig_cleanup(rig);
            return nullptr;
        }
    }
    const int r = rig_open(rig);
    if (r != RIG_OK) {
        *why = std::string(rig->caps->model_name) + (spec.device.empty() ? "" : " on " + spec.device) + ": " + message(r);
        // Only after the message is built, since that reads the model's name through the handle.
        rig_cleanup(rig);
        return nullptr;
    }
    std::string description = std::string(rig->caps->mfg_name) + " " + rig->caps->model_name;
    if (!spec.device.empty()) description += " on " + spec.device;
    return std::make_unique<HamlibRig>(rig, description);
}

}  // namespace platform
