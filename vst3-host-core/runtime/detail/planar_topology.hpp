#pragma once
// Preparing the planar layout: the caller's chosen buses of each direction, each with the speaker
// arrangement it asks for (or the plug-in's own), agreed with the plug-in and verified before and
// after activation, so that a plug-in which quietly changes its buses fails preparation.

#include <expected>

#include "vst3-host-core/error.hpp"
#include "vst3-host-core/runtime/buses.hpp"

namespace tarvel::vst3host {

class Vst3Instance;

// Reads and checks the buses, resolves the bindings (writing the chosen arrangement back into the
// instance's layout) and asks the plug-in for them.
[[nodiscard]] std::expected<void, Vst3HostError> agree_planar_topology(Vst3Instance& instance);
// Switches on every bound bus.
[[nodiscard]] std::expected<void, Vst3HostError> activate_planar_buses(Vst3Instance& instance);
// After activation: the buses must still be what was agreed; every bus keeps its channels, bound
// buses are active.
[[nodiscard]] std::expected<BusShapes, Vst3HostError> verify_planar_topology(Vst3Instance& instance);

}  // namespace tarvel::vst3host
