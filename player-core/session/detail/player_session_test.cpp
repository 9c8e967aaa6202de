/*
 * Exercises sessions through their public calls, with a fake composer whose gate, failures and
 * call counter let a test hold the worker at a chosen point, and with racks that count their
 * builds. The usual path is to start, wait for the outcome, poll it, then post edits and check the
 * report, the generation numbers and the settings left standing. One case runs the product's own
 * services instead, and the last drives the worker directly, without a session.
 */
#include "player-core/session/player_session.hpp"
#include "player-core/session/product_services.hpp"

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <new>

#include <gtest/gtest.h>

#include "base-core/invariant.hpp"
#include "test-support/session/fake_composer.hpp"
#include "test-support/test_instruments/test_instruments.hpp"

namespace tarvel::player {
namespace {

using namespace std::chrono_literals;
using test_support::FakeComposer;

// Only the part differs from the drum profile, which is enough to bring in patch changes where
// drums have a kit mix.
constexpr PartProfile bass_profile{
    .scenes = drum_part_profile.scenes,
    .default_chart = drum_part_profile.default_chart,
    .default_bpm = drum_part_profile.default_bpm,
    .part = PartRole::Bass,
};

// Builds real racks over the test sources and counts them; can be told to throw.
struct CountingRacks {
    // Shared and atomic, because the copies held by the builder are used during preparation on the
    // worker's thread while the test reads or sets them on its own.
    std::shared_ptr<std::atomic<int>> builds = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<bool>> throw_invariant = std::make_shared<std::atomic<bool>>(false);

    RackBuilder builder() const {
        // The captures copy the shared pointers and not `this`, so the builder keeps working after
        // its CountingRacks is gone, as happens with the temporary in the last test.
        return [builds = builds, fault = throw_invariant](
                   PartRole part, std::uint32_t rate,
                   const Sound& sound) -> std::expected<std::unique_ptr<InstrumentRack>, std::string> {
            // Tested before the count goes up, so a build that throws is not counted.
            if (fault->load()) base::invariant_failure("rack invariant");
            ++*builds;
            auto log = std::make_shared<test_support::CallLog>();
            return build_instrument_rack(part, rate, sound, test_support::test_instrument_sources(log));
        };
    }
};

class Session : public ::testing::Test {
protected:
    void start(const PartProfile& profile = drum_part_profile) {
        auto started = start_session(profile, repaint, {fake.composer(), racks.builder()});
        ASSERT_TRUE(started);
        session.emplace(std::move(*started));
    }

    // The next report, waiting for the worker.
    PrepareReport next_report() {
        // EXPECT and not ASSERT, because ASSERT can only leave a function that returns void. The
        // fallback report below lets the test go on after the failure is recorded.
        EXPECT_TRUE(wait_for_session_outcome(*session, 5s));
        auto reports = poll_session_result(*session);
        EXPECT_EQ(reports.size(), 1u);
        return reports.empty() ? PrepareReport{prepare_report::Failed{"no report", 0}} : reports.front();
    }

    // Edits a copy of the session's current settings, which may still be waiting for their
    // outcome, and sends the whole set. Successive calls therefore build on each other.
    SessionSnapshot replace(const std::function<void(Settings&)>& change) {
        Settings settings = session->settings;
        change(settings);
        auto snapshot = apply_settings_edit(*session, session_edit::Replace{settings});
        EXPECT_TRUE(snapshot);
        return snapshot.value_or(SessionSnapshot{});
    }

    FakeComposer fake;
    CountingRacks racks;
    sync::RepaintNotifier repaint;
    // Declared last and so destroyed first, while the composer, racks and notifier it was started
    // with still exist. The optional lets a test prepare those before calling start().
    std::optional<PlayerSession> session;
};

// Returns a reference into the report, or to a static default when the kind is wrong, so the
// caller can read on after the failure is recorded. The report must outlive that reference.
template <typename T>
const T& as(const PrepareReport& report) {
    static const T none{};
    EXPECT_TRUE(std::holds_alternative<T>(report)) << "report kind " << report.index();
    return std::holds_alternative<T>(report) ? std::get<T>(report) : none;
}

TEST_F(Session, StartsComposingAtOnceAndInstallsTheScore) {
    std::atomic<int> repaints = 0;
    // Installed before the start, or the wake-up for the first outcome could be missed.
    repaint.install([&] { ++repaints; });
    start();
    EXPECT_TRUE(session->awaiting);
    EXPECT_EQ(session->edit_generation, 1u);
    // Kept in a named variable because `prepared` refers into it.
    const PrepareReport report = next_report();
    const auto& prepared = as<prepare_report::Prepared>(report);
    EXPECT_EQ(prepared.generation, 1u);
    ASSERT_TRUE(session->score);
    EXPECT_EQ(prepared.event_count, session->score->events.size());
    EXPECT_FALSE(session->awaiting);
    EXPECT_EQ(session->score_generation, 1u);
    // An outcome can be taken only once; a second poll finds nothing.
    EXPECT_TRUE(poll_session_result(*session).empty());
    // The UI is woken right after the outcome is stored.
    for (int spin = 0; spin < 2000 && repaints.load() == 0; ++spin) std::this_thread::sleep_for(1ms);
    // The loop above allows at least two seconds for the wake-up, since the outcome can be polled
    // before the notifier runs.
    EXPECT_EQ(repaints.load(), 1);
}

TEST_F(Session, EditsReturnAtOnceAndTheNewestSupersedes) {
    // Closed before the start, so the first composition hangs at the gate and both edits arrive
    // behind it.
    fake.close_gate();
    start();
    // Makes sure generation 1 is really being composed; otherwise the edits might replace it
    // before the worker had picked it up.
    ASSERT_TRUE(fake.wait_for_calls(1));
    replace([](Settings& s) { s.bpm = 100; });
    const SessionSnapshot snapshot = replace([](Settings& s) { s.bpm = 101; });
    // The start took 1, the tempo of 100 took 2 and the tempo of 101 took 3.
    EXPECT_EQ(snapshot.edit_generation, 3u);
    EXPECT_TRUE(snapshot.awaiting);
    EXPECT_FALSE(snapshot.has_score);
    EXPECT_TRUE(poll_session_result(*session).empty()) << "polls return at once while composing";
    fake.open_gate();
    EXPECT_EQ(as<prepare_report::Prepared>(next_report()).generation, 3u);
    EXPECT_EQ(session->settings.bpm, 101);
    // The wait has to time out: generations 1 and 2 must not leave outcomes of their own.
    EXPECT_FALSE(wait_for_session_outcome(*session, 50ms)) << "one outcome, for the newest edit";
}

TEST_F(Session, EqualSettingsPostNothingOnceAScoreExists) {
    start();
    next_report();
    const std::uint64_t before = session->edit_generation;
    EXPECT_EQ(replace([](Settings&) {}).edit_generation, before);
    Settings invalid = session->settings;
    invalid.shaping.ring = std::nanf("");
    EXPECT_FALSE(apply_settings_edit(*session, session_edit::Replace{invalid}));
    EXPECT_EQ(session->edit_generation, before) << "invalid settings change nothing";
}

TEST_F(Session, EqualSettingsPostAgainWithoutAScoreOrAnEditInFlight) {
    // The failed first composition leaves neither a score nor an edit in flight, which is the one
    // state where equal settings are posted again, here as generation 2.
    fake.fail_with("Unknown scene");
    start();
    as<prepare_report::Failed>(next_report());
    fake.fail_with(std::nullopt);
    EXPECT_EQ(replace([](Settings&) {}).edit_generation, 2u);
    as<prepare_report::Prepared>(next_report());
}

TEST_F(Session, RefusedEditsHaveTheirTexts) {
    start();
    next_report();
    Settings bad = session->settings;
    bad.bpm = 0;
    const auto refused = apply_settings_edit(*session, session_edit::Replace{bad});
    EXPECT_EQ(refused.error(), (CodedError{"invalid_argument", "Invalid performance settings"}));
    // From 5 to 5 is an empty range, so there is no whole beat to vary.
    const auto region = apply_settings_edit(*session, session_edit::NewRegionTake{{5, 5}});
    EXPECT_EQ(region.error(), (CodedError{"invalid_argument", "Select complete beats"}));
    // Both refusals come before the generation is raised, so it is still the 1 of the start.
    EXPECT_EQ(session->edit_generation, 1u);
}

TEST_F(Session, ATakeThatNeverDiffersIsUnchangedAfterFourAttempts) {
    fake.same_music_for_every_take(true);
    start();
    next_report();
    // The start has already used the composer, so attempts are counted as a difference from here.
    const int before = fake.calls();
    ASSERT_TRUE(apply_settings_edit(*session, session_edit::NewTake{}));
    // The take number moves as soon as the edit is accepted, before the outcome is known.
    EXPECT_EQ(session->settings.take, 1u);
    EXPECT_EQ(as<prepare_report::Unchanged>(next_report()).generation, 2u);
    EXPECT_EQ(fake.calls() - before, max_take_attempts);
    // An unchanged outcome brings no score, so the poll restores the applied settings, whose take
    // is still 0.
    EXPECT_EQ(session->settings.take, 0u) << "back to the delivered settings";
}

TEST_F(Session, ANewTakeStopsAtTheFirstDifference) {
    start();
    next_report();
    // This shared pointer keeps the old score alive for the comparison after the session has let
    // go of it.
    const auto playing = session->score;
    ASSERT_TRUE(apply_settings_edit(*session, session_edit::NewRegionTake{{0, 8}}));
    as<prepare_report::Prepared>(next_report());
    EXPECT_TRUE(score_differs_in_range(*session->score, *playing, Beats{0, 8}));
    ASSERT_EQ(session->settings.variations.size(), 1u);
    EXPECT_EQ(session->applied, session->settings);
}

TEST_F(Session, ATakeBeforeAnyScorePreparesOnce) {
    fake.same_music_for_every_take(true);
    fake.close_gate();
    start();
    ASSERT_TRUE(fake.wait_for_calls(1));
    // With every take sounding the same, a comparison would end in Unchanged. No score exists yet,
    // so the reference is null and the first result is accepted.
    ASSERT_TRUE(apply_settings_edit(*session, session_edit::NewTake{}));
    fake.open_gate();
    EXPECT_EQ(as<prepare_report::Prepared>(next_report()).generation, 2u);
}

TEST_F(Session, ANewerEditAbandonsATakeRequestAtItsRetry) {
    fake.same_music_for_every_take(true);
    start();
    next_report();
    fake.close_gate();
    const int before = fake.calls();
    ASSERT_TRUE(apply_settings_edit(*session, session_edit::NewTake{}));
    // The worker is now inside the take's first attempt, so the tempo edit arrives before the
    // retry where it is noticed.
    ASSERT_TRUE(fake.wait_for_calls(before + 1));
    replace([](Settings& s) { s.bpm = 120; });
    fake.open_gate();
    EXPECT_EQ(as<prepare_report::Prepared>(next_report()).generation, 3u);
    // Without the abandonment there would be up to max_take_attempts compositions before the tempo
    // edit got its own.
    EXPECT_EQ(fake.calls() - before, 2) << "the take's first attempt, then the newer edit";
}

TEST_F(Session, FailuresKeepTheScoreAndRestoreTheDeliveredSettings) {
    start();
    next_report();
    const auto playing = session->score;
    const Settings applied = session->applied;
    // Holds the engine beyond the lambda that creates it: publishing needs the receiving side
    // open, and a closed one would give a different message.
    std::vector<RenderEngine> engines;
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* message;
    };
    const Case cases[] = {
        {"a failing composition", [&] { fake.fail_with("Unknown scene"); }, "Unknown scene"},
        {"a fault in the rack build",
         [&] {
             // Clears the first row's failure, so that preparation gets past the composer and
             // reaches the rack build.
             fake.fail_with(std::nullopt);
             racks.throw_invariant->store(true);
             // A fresh port plays no patch yet, so this edit must build a rack.
             engines.push_back(std::move(create_render_engine(*session, 48000).value()));
         },
         "rack invariant"},
    };
    for (const Case& c : cases) {
        c.arrange();
        replace([](Settings& s) { s.bpm = static_cast<std::uint16_t>(s.bpm + 1); });
        EXPECT_EQ(as<prepare_report::Failed>(next_report()).message, c.message) << c.name;
        EXPECT_EQ(session->score, playing) << c.name;
        EXPECT_EQ(session->settings, applied) << c.name;
    }
    // The earlier failures must not have ended the worker, so a normal edit has to succeed again.
    racks.throw_invariant->store(false);
    replace([](Settings& s) { s.bpm = 90; });
    as<prepare_report::Prepared>(next_report());  // the worker goes on
}

TEST_F(Session, AnExhaustedHeapFailsTheEditNotTheWorker) {
    // Throws during preparation on the worker's thread, where an exception that escaped would end
    // the whole process. It has to come back as a failed report.
    const ChartComposer throwing = [](const PartProfile&,
                                      const Settings&) -> std::expected<ComposedChart, std::string> {
        throw std::bad_alloc();
    };
    auto started = start_session(drum_part_profile, repaint, {throwing, racks.builder()});
    ASSERT_TRUE(started);
    session.emplace(std::move(*started));
    // The text of bad_alloc differs between standard libraries, so it is read from a fresh one.
    EXPECT_EQ(as<prepare_report::Failed>(next_report()).message, std::bad_alloc().what());
}

// Renders a few blocks of the engine; true when every sample is finite and some are not zero.
bool renders_sound(RenderEngine& engine) {
    std::vector<float> left(512), right(512);
    bool sounding = false;
    // Eight blocks of 512 frames are 4096 frames, about 85 ms at 48 kHz, so a hit near the start
    // is enough to be heard.
    for (int block = 0; block < 8; ++block) {
        render_engine_block(engine, {std::nullopt, std::nullopt, true}, left.data(), left.size(), right.data(),
                            right.size(), false, nullptr, InsertMode::none);
        for (std::size_t i = 0; i < left.size(); ++i) {
            if (!std::isfinite(left[i]) || !std::isfinite(right[i])) return false;
            sounding = sounding || left[i] != 0.0f || right[i] != 0.0f;
        }
    }
    return sounding;
}

TEST_F(Session, AKitChangePublishesAHandoffWithoutARack) {
    start();
    next_report();
    auto engine = create_render_engine(*session, 48000);
    ASSERT_TRUE(engine);
    // Attaching the engine's port posted an edit of its own, whose report has to be collected
    // before the checks.
    as<prepare_report::Prepared>(next_report());
    EXPECT_EQ(racks.builds->load(), 1) << "a new port plays no patch yet";
    EXPECT_TRUE(renders_sound(*engine));
    EXPECT_EQ(engine->status->generation.load(), session->edit_generation);

    replace([](Settings& s) { s.sound.kit.channels[1].db = -12; });
    as<prepare_report::Prepared>(next_report());
    // Still the one rack from the attach: a kit level travels with the score and needs no new
    // instruments.
    EXPECT_EQ(racks.builds->load(), 1);
    // Called for its effect, not its result: rendering is what makes the engine take up the new
    // handoff.
    renders_sound(*engine);
    ASSERT_FALSE(engine->score.empty());
    EXPECT_EQ(engine->score->channels[1].db, -12);
    EXPECT_EQ(engine->score->generation, session->edit_generation);
}

// The product's own services: the chart composer for the default chart in every scene, and the
// built-in instruments at 48 kHz.
TEST_F(Session, TheProductComposesEverySceneAndPlaysIt) {
    auto started = start_session(drum_part_profile, repaint);
    ASSERT_TRUE(started);
    session.emplace(std::move(*started));
    auto engine = create_render_engine(*session, 48000);
    ASSERT_TRUE(engine);
    for (std::uint8_t scene = 0; scene < 3; ++scene) {
        // The first round posts nothing, because the start and the attach have already asked for a
        // score.
        if (scene > 0) replace([scene](Settings& s) { s.scene = scene; });
        const PrepareReport report = next_report();
        ASSERT_TRUE(std::holds_alternative<prepare_report::Prepared>(report))
            << int{scene} << ": "
            << (std::holds_alternative<prepare_report::Failed>(report)
                    ? std::get<prepare_report::Failed>(report).message
                    : "unchanged");
        ASSERT_FALSE(session->score->events.empty()) << int{scene};
        for (const NoteEvent& event : session->score->events) {
            EXPECT_TRUE(event.note >= 35 && event.note <= 81) << int{scene} << " note " << int{event.note};
        }
        EXPECT_TRUE(renders_sound(*engine)) << int{scene};
    }
}

TEST_F(Session, APatchChangeBuildsARackFirst) {
    start(bass_profile);
    next_report();
    auto engine = create_render_engine(*session, 44100);
    ASSERT_TRUE(engine);
    as<prepare_report::Prepared>(next_report());
    replace([](Settings& s) { s.sound.patch = FactoryPatch{"Warm"}; });
    as<prepare_report::Prepared>(next_report());
    // One rack was built for the newly attached port and a second for "Warm"; the preparation
    // before the attach had no port and built none.
    EXPECT_EQ(racks.builds->load(), 2);
    replace([](Settings& s) { s.sound.bypass = true; });
    as<prepare_report::Prepared>(next_report());
    EXPECT_EQ(racks.builds->load(), 3) << "bypassing a factory patch plays the direct one";
    auto& shared = session->port->shared();
    // The patch record is shared with the worker, so it is read under its mutex.
    std::lock_guard lock(shared.patch_mutex);
    EXPECT_EQ(shared.patch, std::optional<SoundPatch>(DirectPatch{}));
}

TEST_F(Session, AClosedPortFailsThePublication) {
    start();
    next_report();
    auto [port, engine] = new_render_engine(PartRole::Drums, 48000);
    engine.racks = {};  // the rack side is gone, the score side still open
    // The session gets a copy of the port, so the local engine must stay in scope with its score
    // side open.
    attach_audio_port(*session, port);
    EXPECT_EQ(as<prepare_report::Failed>(next_report()).message, "Audio port closed");
    ASSERT_TRUE(session->score) << "the earlier score stays";
}

TEST_F(Session, WrongPartsAndSoundsAreRefused) {
    start();
    next_report();
    // Delivered before the bass port arrives, so the kit mix belongs to the applied settings and
    // is still there after the failure restores them.
    replace([](Settings& s) { s.sound.kit.channels[0].db = -6; });
    next_report();
    auto [port, engine] = new_render_engine(PartRole::Bass, 48000);
    attach_audio_port(*session, port);
    EXPECT_EQ(as<prepare_report::Failed>(next_report()).message, "Incompatible instrument settings")
        << "a drum kit mix on a bass port";
    port.shared().default_sound = 1;
    // Attaching again posts a new edit. The kit mix is still in the settings, yet the message is
    // now about the part.
    attach_audio_port(*session, port);
    EXPECT_EQ(as<prepare_report::Failed>(next_report()).message, "Incorrect part for this instrument");
}

TEST_F(Session, RenderEngineClockRange) {
    start();
    struct Case {
        std::uint32_t rate;
        bool ok;
    };
    // Each limit is tried from both sides, which shows that 16000 and 192000 themselves are
    // accepted.
    for (const Case c : {Case{15999, false}, Case{16000, true}, Case{192000, true}, Case{192001, false}}) {
        const std::uint64_t before = session->edit_generation;
        auto engine = create_render_engine(*session, c.rate);
        EXPECT_EQ(engine.has_value(), c.ok) << c.rate;
        if (!c.ok) {
            EXPECT_EQ(engine.error(), (CodedError{"invalid_argument", "Unsupported audio clock"}));
            EXPECT_EQ(session->edit_generation, before);
        } else {
            EXPECT_EQ(session->port->sample_rate(), c.rate);
        }
    }
}

TEST_F(Session, TheWorkerThreadIsNamed) {
    start();
    // Once a report has arrived, the worker has certainly started and has had time to take its
    // name.
    next_report();
    bool found = false;
    // Linux lists each thread of the process here, with its name in `comm`. Names are cut at 15
    // characters, and "instrument-prep" is exactly that long, so a longer one would not match.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        found = found || name == "instrument-prep";
    }
    EXPECT_TRUE(found);
}

TEST(SessionWorker, StoppingMidPreparationLeavesNoOutcome) {
    FakeComposer fake;
    fake.close_gate();
    auto worker = start_session_worker(drum_part_profile, {}, {fake.composer(), CountingRacks{}.builder()});
    ASSERT_TRUE(worker);
    // A bare worker has nothing to do until an edit is posted; with a session, start_session does
    // this.
    post_pending_edit(*worker, PendingEdit{new_default_settings(drum_part_profile), std::nullopt, 1, nullptr});
    ASSERT_TRUE(fake.wait_for_calls(1));
    // Stopping has to wait for a preparation that hangs at the gate, so another thread must open
    // it. It does so only once shutdown is set; opened earlier, the preparation could finish and
    // leave an outcome.
    std::jthread opener([&] {
        while (true) {
            {
                // The inner braces release the lock before the yield, so the stopping thread can
                // get in to set the flag.
                std::lock_guard lock(worker->shared()->mutex);
                if (worker->shared()->shutdown) break;
            }
            std::this_thread::yield();
        }
        fake.open_gate();
    });
    stop_session_worker(*worker);
    EXPECT_FALSE(take_prepare_outcome(*worker));
    EXPECT_TRUE(wait_for_outcome(*worker, 1s)) << "no running worker: at once";
}

}  // namespace
}  // namespace tarvel::player
