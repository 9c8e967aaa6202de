#pragma once
// A player session whose worker is the test: every posted edit waits until the test answers it
// (or is answered at once in automatic mode), so the player's rules can be driven through exact
// outcome sequences. Edits follow the real session's rules: validation, no repost of unchanged
// settings, a newer post replacing an untaken one and dropping an untaken outcome. With a render
// engine attached, a prepared outcome publishes a rack of test instruments and the score.

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "tarvel/player/player.hpp"
#include "tarvel/player/session_link.hpp"

namespace tarvel::test_support {

// Builds the score a prepared edit gets; the default is one kick on every beat of a 4-beat loop.
using ScoreMaker = std::function<player::PreparedScore(const player::Settings& settings)>;

// How the scripted worker answers an edit.
enum class ScriptedAnswer : std::uint8_t { prepared, unchanged, failed };
[[nodiscard]] player::PreparedScore kick_on_every_beat(const player::Settings& settings);

class ScriptedSession final : public shell::SessionLink {
public:
    explicit ScriptedSession(ScoreMaker make_score = kick_on_every_beat);

    // The worker answers the edit in flight; nothing happens without one.
    void answer(ScriptedAnswer kind);
    // Every later post is answered at once with `kind` (none: the test answers).
    std::optional<ScriptedAnswer> automatic;
    // Take requests are refused with "Select complete beats" while set.
    bool refuse_takes = false;

    std::vector<player::Settings> posted;  // the settings of every edit that reached the worker
    const player::Settings& submitted() const { return submitted_; }

    std::expected<player::SessionSnapshot, player::CodedError> apply_settings_edit(
        const player::SessionEdit& edit) override;
    std::vector<player::PrepareReport> poll_results() override;
    bool wait_for_outcome(std::chrono::milliseconds timeout) override;
    bool busy() const override { return busy_; }
    const player::Settings& confirmed_settings() const override { return confirmed_; }
    std::shared_ptr<const player::PreparedScore> score() const override { return score_; }
    const player::AudioPort* audio_port() const override { return port_ ? &*port_ : nullptr; }
    // As the real session reports it: the score's generation is the edit that made it.
    player::SessionSnapshot status() const override {
        player::SessionSnapshot now = accepted();
        now.score_generation = scored_edit_;
        return now;
    }
    std::expected<player::RenderEngine, player::CodedError> create_render_engine(std::uint32_t sample_rate) override;
    void attach_audio_port(player::AudioPort port) override;
    const player::InstrumentSources& instrument_sources() const override { return sources_; }

private:
    struct Answer {
        player::PrepareReport report;
        player::Settings settings;
    };
    std::expected<player::SessionSnapshot, player::CodedError> post(player::Settings settings);
    player::SessionSnapshot accepted() const;
    void publish(const player::Settings& settings);

    ScoreMaker make_score_;
    player::InstrumentSources sources_;
    player::Settings submitted_;
    player::Settings confirmed_;
    std::shared_ptr<const player::PreparedScore> score_;
    std::optional<player::AudioPort> port_;
    std::optional<player::Settings> in_flight_;
    std::deque<Answer> answers_;
    std::uint64_t edit_generation_ = 0;
    std::uint64_t score_generation_ = 0;
    std::uint64_t scored_edit_ = 0;  // the edit generation of the current score
    bool busy_ = false;
};

// A player over a scripted session whose opening edit has been prepared and polled.
struct ScriptedPlayer {
    shell::Player player;
    ScriptedSession* session = nullptr;  // owned by the player
};
[[nodiscard]] ScriptedPlayer new_scripted_player(std::uint8_t mode, shell::FileJobServices file_services = {});

}  // namespace tarvel::test_support
