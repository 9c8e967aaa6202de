#pragma once
// What one preparation of the session worker leaves for the UI, and what one poll reports: a new
// score, a take that never differed, or a failure with its text, each for an edit's generation.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "player-core/document/document.hpp"
#include "player-core/parts/score/prepared_score.hpp"
#include "player-core/stream/render/render_engine.hpp"

namespace tarvel::player {

namespace prepare_report {
// A new score was delivered: its note count and how long the preparation took.
struct Prepared {
    std::uint64_t generation = 0;
    std::uint64_t event_count = 0;
    std::uint64_t elapsed_us = 0;
    bool operator==(const Prepared&) const = default;
};
// A new take that never differed from the one playing.
struct Unchanged {
    std::uint64_t generation = 0;
    bool operator==(const Unchanged&) const = default;
};
// The preparation, sound check, instrument build or publication failed.
struct Failed {
    std::string message;
    std::uint64_t generation = 0;
    bool operator==(const Failed&) const = default;
};
}  // namespace prepare_report

using PrepareReport = std::variant<prepare_report::Prepared, prepare_report::Unchanged, prepare_report::Failed>;

// One edit for the worker: the settings, the port it publishes to (none without an engine), the
// edit's generation and, for a take request, the score the new take must differ from.
struct PendingEdit {
    Settings settings;
    std::optional<AudioPort> port;
    std::uint64_t generation = 0;
    std::shared_ptr<const PreparedScore> reference;
};

// The worker's result for the UI; the score is present exactly with Prepared.
struct PrepareOutcome {
    Settings settings;
    PrepareReport result;
    std::shared_ptr<const PreparedScore> score;
};

}  // namespace tarvel::player
