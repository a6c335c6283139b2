// A rig through hamlib (libhamlib): any model hamlib knows, 2 being a rigctld reached at host:port.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/hosts/rig_host.h"

namespace platform {

struct RigSpec {
    int model = 0;       // hamlib's model number (rigctl -l)
    std::string device;  // serial device, or host:port for model 2; empty: hamlib's default
};

// "MODEL[,DEVICE]"; nullopt, with the reason in `why`, for anything else.
std::optional<RigSpec> parseRigSpec(const std::string& text, std::string* why);

// Opens the rig; nullptr with hamlib's reason in `why` when it cannot be had.
std::unique_ptr<RigHost> openHamlibRig(const RigSpec& spec, std::string* why);

}  // namespace platform
