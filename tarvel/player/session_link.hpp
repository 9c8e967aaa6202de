#pragma once
// What the player asks of its session: settings edits and take requests posted to the worker that
// composes and scores them, the worker's outcomes polled once per frame, and the engine attachment.
// The player holds its session behind this link so that its own rules (adoption, history, status)
// can be driven by scripted outcome sequences as well as by the real worker.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "player-core/parts/score/prepared_score.hpp"
#include "player-core/session/document/document.hpp"
#include "player-core/stream/kit/part_instrument.hpp"
#include "player-core/stream/render/render_engine.hpp"
#include "sync-core/notify/repaint_notifier.hpp"

namespace tarvel::shell {

// A new take of the whole chart.
struct WholeChartTake {
    bool operator==(const WholeChartTake&) const = default;
};
// A new take of the beats first..end (exclusive).
struct RegionTake {
    std::uint16_t first_beat = 0;
    std::uint16_t end_beat = 0;
    bool operator==(const RegionTake&) const = default;
};
// Full settings, a new take of the chart or of a region.
using SettingsEdit = std::variant<player::Settings, WholeChartTake, RegionTake>;

// An edit the session took: whether a score exists, the submitted settings and whether the worker
// now has an edit in flight.
struct EditAccepted {
    bool score_exists = false;
    std::uint64_t score_generation = 0;
    player::Settings submitted;
    std::uint64_t edit_generation = 0;
    bool busy = false;
};
// An edit the session refused, with its code and message.
struct EditRefused {
    std::string code;
    std::string message;
};

enum class OutcomeKind : std::uint8_t { prepared, unchanged, failed };
// One answer of the worker: a new score, a take that could not be made different, or a failure.
struct SessionOutcome {
    OutcomeKind kind = OutcomeKind::prepared;
    std::string message;  // the failure's text
};

class SessionLink {
public:
    virtual ~SessionLink() = default;  // stops and joins the worker

    // Validates and posts the edit; unchanged settings are not posted again.
    virtual std::expected<EditAccepted, EditRefused> apply_settings_edit(SettingsEdit edit) = 0;
    // Takes the worker's outcomes without waiting; updates the confirmed settings and score.
    virtual std::vector<SessionOutcome> poll_results() = 0;
    // Waits at most `timeout` until an outcome waits (true) or the worker stops; takes nothing.
    virtual bool wait_for_outcome(std::chrono::milliseconds timeout) = 0;

    // An edit is posted and the worker has not answered yet.
    [[nodiscard]] virtual bool busy() const = 0;
    // The settings of the current score.
    [[nodiscard]] virtual const player::Settings& confirmed_settings() const = 0;
    [[nodiscard]] virtual std::shared_ptr<const player::PreparedScore> score() const = 0;
    // The attached engine's port; null before an output or a render engine is attached.
    [[nodiscard]] virtual const player::AudioPort* audio_port() const = 0;

    // Builds an engine at the rate, attaches its port and posts the submitted settings again.
    virtual std::expected<player::RenderEngine, std::string> create_render_engine(std::uint32_t sample_rate) = 0;
    // Attaches a running output's port and posts the submitted settings again.
    virtual void attach_audio_port(player::AudioPort port) = 0;
    // The built-in instruments the worker builds racks from; file jobs render with them too.
    [[nodiscard]] virtual const player::InstrumentSources& instrument_sources() const = 0;
};

// Starts a session from the product's starting values; its worker calls `repaint` after each outcome.
using SessionStarter =
    std::function<std::expected<std::unique_ptr<SessionLink>, std::string>(sync::RepaintNotifier repaint)>;

}  // namespace tarvel::shell
