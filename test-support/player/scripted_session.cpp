/*
 * A player session whose outcomes the test decides. An edit is posted, stays in flight until
 * answer() queues an outcome for it, and takes effect at the next poll_results(). A prepared
 * outcome confirms the settings, makes a score and, with an audio port attached, publishes a rack
 * and that score; other outcomes go back to the last confirmed settings. new_scripted_player puts
 * such a session behind a player and answers its first edit.
 */
#include "test-support/player/scripted_session.hpp"

#include "test-support/scores/test_scores.hpp"
#include "test-support/test_instruments/test_instruments.hpp"

namespace tarvel::test_support {

// The settings are ignored: kicks always start at ticks 0, 480, 960 and 1440 and last 120 ticks.
player::PreparedScore kick_on_every_beat(const player::Settings&) {
    std::vector<player::NoteEvent> kicks;
    for (std::uint64_t beat = 0; beat < 4; ++beat) kicks.push_back(note_event(beat * 480, beat * 480 + 120, 36));
    return finalized_score(player::PartRole::Drums, std::move(kicks));
}

ScriptedSession::ScriptedSession(ScoreMaker make_score)
    : make_score_(std::move(make_score)),
      sources_(test_instrument_sources(std::make_shared<CallLog>())),
      submitted_(player::new_default_settings(player::drum_part_profile)),
      confirmed_(submitted_) {
    // The session's first edit: the default settings, posted at start.
    in_flight_ = submitted_;
    // Unlike post(), the constructor leaves edit_generation_ alone, so the first answer carries
    // its starting value.
    busy_ = true;
    posted.emplace_back(submitted_);
}

// The settings reported are the submitted ones, even before an outcome has confirmed them.
player::SessionSnapshot ScriptedSession::accepted() const {
    return {.has_score = score_ != nullptr,
            .score_generation = score_generation_,
            .settings = submitted_,
            .edit_generation = edit_generation_,
            .awaiting = busy_,
            .part = static_cast<std::uint8_t>(player::PartRole::Drums)};
}

std::expected<player::SessionSnapshot, player::CodedError> ScriptedSession::post(player::Settings settings) {
    submitted_ = settings;
    in_flight_ = std::move(settings);
    answers_.clear();  // a newer post drops an outcome nobody took
    busy_ = true;
    ++edit_generation_;
    posted.emplace_back(submitted_);
    // The outcome is queued at once, yet the snapshot returned still says awaiting, because busy_
    // is cleared only in poll_results().
    if (automatic) answer(*automatic);
    return accepted();
}

std::expected<player::SessionSnapshot, player::CodedError> ScriptedSession::apply_settings_edit(
    const player::SessionEdit& edit) {
    if (auto* replace = std::get_if<player::session_edit::Replace>(&edit)) {
        if (!player::settings_valid(replace->settings, player::drum_part_profile)) {
            return std::unexpected(player::CodedError{"invalid_argument", "Invalid performance settings"});
        }
        // Repeating the submitted settings is no new edit while a score exists or an edit is
        // pending. After a failed first edit neither holds, so the same settings can be posted
        // again.
        if (replace->settings == submitted_ && (score_ != nullptr || busy_)) return accepted();
        return post(replace->settings);
    }
    if (std::holds_alternative<player::session_edit::Reset>(edit)) {
        return post(player::new_default_settings(player::drum_part_profile));
    }
    if (refuse_takes) return std::unexpected(player::CodedError{"invalid_argument", "Select complete beats"});
    // The take is applied to a copy, so a refused request leaves the submitted settings as they
    // were.
    player::Settings next = submitted_;
    std::optional<player::Beats> range;
    // Other kinds of take pass on an empty range.
    if (auto* region = std::get_if<player::session_edit::NewRegionTake>(&edit)) range = region->beats;
    if (auto taken = player::apply_take_request(next, range); !taken) {
        return std::unexpected(player::CodedError{"invalid_argument", taken.error()});
    }
    return post(std::move(next));
}

// Answers the edit in flight and empties its slot, so a second call before another post does
// nothing.
void ScriptedSession::answer(ScriptedAnswer kind) {
    if (!in_flight_) return;
    player::PrepareReport report = player::prepare_report::Prepared{.generation = edit_generation_};
    if (kind == ScriptedAnswer::unchanged) report = player::prepare_report::Unchanged{.generation = edit_generation_};
    if (kind == ScriptedAnswer::failed) report = player::prepare_report::Failed{"worker failed", edit_generation_};
    answers_.push_back({std::move(report), std::move(*in_flight_)});
    in_flight_.reset();
}

std::vector<player::PrepareReport> ScriptedSession::poll_results() {
    std::vector<player::PrepareReport> outcomes;
    for (Answer& answer : answers_) {
        if (auto* prepared = std::get_if<player::prepare_report::Prepared>(&answer.report)) {
            scored_edit_ = prepared->generation;
            confirmed_ = answer.settings;
            submitted_ = answer.settings;
            // The score is made here, at polling time, from the settings stored with the answer,
            // and before publish(), which hands over score_ and its generation.
            score_ = std::make_shared<const player::PreparedScore>(make_score_(answer.settings));
            ++score_generation_;
            if (port_) publish(answer.settings);
        } else {
            submitted_ = confirmed_;
        }
        // The report is moved out last because `prepared` points into it.
        outcomes.push_back(std::move(answer.report));
    }
    answers_.clear();
    // A poll that finds no answers leaves the session busy, as does an edit still in flight.
    if (!outcomes.empty() && !in_flight_) busy_ = false;
    return outcomes;
}

// Returns at once whatever the timeout, since only the test can bring an outcome.
bool ScriptedSession::wait_for_outcome(std::chrono::milliseconds) { return !answers_.empty(); }

void ScriptedSession::publish(const player::Settings& settings) {
    player::AudioPort::Shared& shared = port_->shared();
    // The rack is built at the attached engine's own sample rate, so publish() needs a port;
    // poll_results() checks for one first.
    auto rack = player::build_instrument_rack(player::PartRole::Drums, shared.sample_rate, settings.sound, sources_);
    if (!rack) std::abort();
    shared.racks.reclaim_parked();
    shared.racks.publish(std::move(*rack));
    auto handoff = std::make_unique<player::ScoreHandoff>();
    handoff->channels = settings.sound.kit.channels;
    handoff->score = score_;
    handoff->generation = score_generation_;
    shared.scores.reclaim_parked();
    shared.scores.publish(std::move(handoff));
}

std::expected<player::RenderEngine, player::CodedError> ScriptedSession::create_render_engine(
    std::uint32_t sample_rate) {
    if (sample_rate < 16000 || sample_rate > 192000) {
        return std::unexpected(player::CodedError{"invalid_argument", "Unsupported audio clock"});
    }
    // The session keeps the port and the caller gets the engine, which has nothing published to it
    // until the edit posted by the attachment is answered and polled.
    auto [port, engine] = player::new_render_engine(player::PartRole::Drums, sample_rate);
    attach_audio_port(std::move(port));
    return std::move(engine);
}

void ScriptedSession::attach_audio_port(player::AudioPort port) {
    port_ = std::move(port);
    player::Settings again = submitted_;
    // Goes straight to post(), since apply_settings_edit() would take the same settings for no
    // change and publish nothing.
    post(std::move(again));  // the new engine needs a rack and a score of its own
}

ScriptedPlayer new_scripted_player(std::uint8_t mode, shell::FileJobServices file_services) {
    ScriptedSession* session = nullptr;
    std::expected<shell::Player, std::string> made = shell::new_player(
        shell::tarvel_identity, mode, sync::RepaintNotifier(),
        [&session](sync::RepaintNotifier) {
            auto scripted = std::make_unique<ScriptedSession>();
            // Ownership moves to the player; this raw pointer lets the test reach the session and
            // is good only while the player keeps it alive.
            session = scripted.get();
            return std::expected<std::unique_ptr<shell::SessionLink>, std::string>(std::move(scripted));
        },
        std::move(file_services));
    if (!made) std::abort();
    // The answer comes before the poll, so the first outcome is already queued when the workers
    // are polled.
    session->answer(ScriptedAnswer::prepared);
    shell::poll_player_workers(*made);
    return {std::move(*made), session};
}

}  // namespace tarvel::test_support
