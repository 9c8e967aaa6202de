/*
 * Drives the voice pool directly with modal voices and checks which index each note gets and how
 * stamps and held flags change. Nothing is rendered, so no voice decays to silence: its state
 * changes only through the calls a test makes, which keeps the choices predictable.
 */
#include "synth-core/synth/voice_pool/notes.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "synth-core/synth/piano/piano_synth.hpp"

namespace tarvel::synth {
namespace {

// The piano is a temporary that dies with this statement, so its pool is moved out. Building
// without a bank lets a repeated key take its own voice again.
VoicePool modal_pool(std::size_t voices) {
    return std::move(build_piano_synth(48000.0f, voices, std::nullopt, PianoModel{})->pool);
}

// A step of a scenario: a note-on (expecting a voice), a release of a key, or a release of all.
struct Step {
    // `ReleaseAll` ignores the key, and only `On` reads the expected voice.
    enum Kind { On, Release, ReleaseAll } kind;
    std::uint8_t key;
    std::size_t expected_voice = 0;
};

TEST(ChooseVoice, PicksVoicesWithTheFixedTieBreaks) {
    struct Case {
        const char* name;
        std::size_t voices;
        std::vector<Step> steps;
    };
    // clang-format off
    const Case cases[] = {
        {"a fresh pool takes voices in index order", 4, {{Step::On, 60, 0}, {Step::On, 62, 1}, {Step::On, 64, 2}}},
        {"a held key re-strikes its own voice", 4, {{Step::On, 60, 0}, {Step::On, 62, 1}, {Step::On, 60, 0}}},
        {"a releasing key re-strikes its own voice", 4,
         {{Step::On, 60, 0}, {Step::On, 62, 1}, {Step::Release, 60}, {Step::On, 60, 0}}},
        {"with all sounding the oldest is stolen", 3,
         {{Step::On, 60, 0}, {Step::On, 62, 1}, {Step::On, 64, 2}, {Step::On, 65, 0}, {Step::On, 67, 1}}},
        {"a releasing voice is stolen before older held ones", 3,
         {{Step::On, 60, 0}, {Step::On, 62, 1}, {Step::On, 64, 2}, {Step::Release, 64}, {Step::On, 65, 2}}},
        {"of releasing voices the one releasing longest goes first", 3,
         {{Step::On, 60, 0}, {Step::On, 62, 1}, {Step::On, 64, 2}, {Step::ReleaseAll, 0}, {Step::On, 70, 0},
          {Step::On, 71, 1}}},
        {"one voice always answers 0", 1, {{Step::On, 60, 0}, {Step::On, 62, 0}, {Step::On, 64, 0}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Each case gets a fresh pool, while its steps build on one another. In the three-voice
        // stealing case, key 65 takes voice 0 and gives it stamp 4, so voice 1 with stamp 2 is
        // then the oldest and goes to key 67.
        VoicePool pool = modal_pool(c.voices);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            if (s.kind == Step::On) {
                EXPECT_EQ(choose_voice(pool, s.key, 0.0f, 0.8f), s.expected_voice) << c.name << " step " << i;
            }
            if (s.kind == Step::Release) pool_release_key(pool, s.key);
            // All voices enter release together, so their start stamps decide: key 70 takes voice
            // 0 with stamp 1, then key 71 takes voice 1 with stamp 2.
            if (s.kind == Step::ReleaseAll) pool_release_all(pool);
        }
    }
}

TEST(ChooseVoice, ARestrikeGetsTheNewestStamp) {
    VoicePool pool = modal_pool(4);
    choose_voice(pool, 60, 0.0f, 0.8f);
    choose_voice(pool, 62, 0.0f, 0.8f);
    EXPECT_EQ(choose_voice(pool, 60, 0.0f, 0.8f), 0u);
    // The counter rises before it is stored, so the three starts give stamps 1, 2 and 3, and the
    // third replaces the 1 on voice 0.
    EXPECT_EQ(pool.stamps[0], 3u);
    EXPECT_EQ(pool.stamps[1], 2u);
    EXPECT_EQ(pool.start_counter, 3u);
}

TEST(PoolReleaseKey, ReleasesHeldVoicesOnceOnly) {
    VoicePool pool = modal_pool(4);
    choose_voice(pool, 60, 0.0f, 0.8f);
    pool_release_key(pool, 60);
    EXPECT_EQ(pool.held[0], 0u);
    EXPECT_TRUE(piano_voice_releasing(pool.voices[0]));
    // A copy is needed here, since a reference would show the state after the second release on
    // both sides.
    const PianoVoice before = pool.voices[0];
    pool_release_key(pool, 60);
    EXPECT_EQ(std::get<ModalVoice>(pool.voices[0].model).releasing, std::get<ModalVoice>(before.model).releasing);
    EXPECT_EQ(pool.held[0], 0u) << "a second release finds no held voice";
}

TEST(PoolFadeAll, FadesEverySoundingVoiceAndClearsHeldFlags) {
    VoicePool pool = modal_pool(4);
    choose_voice(pool, 60, 0.0f, 0.8f);
    choose_voice(pool, 64, 0.0f, 0.8f);
    pool_fade_all(pool);
    EXPECT_TRUE(pool.voices[0].fading && pool.voices[1].fading);
    EXPECT_FALSE(pool.voices[2].fading) << "idle voices are left alone";
    EXPECT_EQ(pool.held[0] + pool.held[1], 0u);
    // Fading voices still count as active. Voices 2 and 3 are idle and share stamp 0, so the lower
    // index wins.
    EXPECT_EQ(choose_voice(pool, 67, 0.0f, 0.8f), 2u) << "an idle voice still comes before a fading one";
}

}  // namespace
}  // namespace tarvel::synth
