#pragma once
// The child programs probe tests start: the program's own child modes (vst3-probe-child) and the
// scripted stand-in (vst3-probe-script). Children that finish get a time-out no loaded machine
// reaches; a test of a child that never finishes sets a short one of its own.

#include <chrono>

#include "vst3-host-core/discovery/probe_process.hpp"

namespace tarvel::vst3fixture {

inline constexpr std::chrono::milliseconds test_probe_timeout{10'000};

inline const vst3host::ProbeSettings probe_child{TARVEL_VST3_PROBE_CHILD, test_probe_timeout};
inline const vst3host::ProbeSettings scripted_child{TARVEL_VST3_PROBE_SCRIPT, test_probe_timeout};

}  // namespace tarvel::vst3fixture
