#pragma once
// The headless acceptance run: without a window or an audio device it builds a player, lets the
// session worker compose and score the opening chart, renders four seconds of the drums offline at
// 48000 Hz, checks every sample and writes a raw preview and a JSON report into a folder.

#include <chrono>
#include <expected>
#include <iosfwd>
#include <span>
#include <string>

#include "tarvel/player/product_identity.hpp"
#include "tarvel/player/session_link.hpp"

namespace tarvel::player_kit {

// How long the worker may take over the opening take.
inline constexpr std::chrono::seconds opening_chart_timeout{45};

// The arguments after "--acceptance-smoke": exactly "--output-dir" and a non-empty folder (else 2,
// nothing printed). 0 with the report and a line break on `out`; 1 with the error and a line break
// on `err`.
[[nodiscard]] int run_acceptance_smoke(const shell::ProductIdentity& identity, std::span<const std::string> arguments,
                                       const shell::SessionStarter& start_session, std::ostream& out,
                                       std::ostream& err);

// One run into `output_dir`: the report text, or the run's error text.
[[nodiscard]] std::expected<std::string, std::string> render_smoke_report(const shell::ProductIdentity& identity,
                                                                          const std::string& output_dir,
                                                                          const shell::SessionStarter& start_session);

}  // namespace tarvel::player_kit
