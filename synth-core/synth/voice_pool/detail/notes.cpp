/*
 * Assigns notes to piano voices and moves those voices into release or fade. `choose_voice`
 * records key, start stamp and held flag under the same index as the voice it starts, and the
 * release and fade functions later read or clear these records. Stamps come from one rising
 * counter, so comparing them orders voices by their last start.
 */
#include "synth-core/synth/voice_pool/notes.hpp"

#include <optional>

namespace tarvel::synth {
namespace {

// Such voices are preferred for stealing and are not released a second time.
bool releasing_or_fading(const PianoVoice& voice) { return voice.fading || piano_voice_releasing(voice); }

// The candidate with the smallest (or, for `greatest`, largest) stamp; ties keep the lower index.
struct Candidate {
    std::optional<std::size_t> index;
    void offer(std::size_t i, const std::vector<std::uint64_t>& stamps, bool greatest) {
        if (!index || (greatest ? stamps[i] > stamps[*index] : stamps[i] < stamps[*index])) index = i;
    }
};

}  // namespace

VoicePool new_voice_pool(std::vector<PianoVoice> voices, bool bank_present) {
    // The count is taken before the move, because the initialisers run in order and `voices` is
    // moved from in the first.
    const std::size_t count = voices.size();
    return {std::move(voices),
            std::vector<std::uint8_t>(count, 0),
            std::vector<std::uint64_t>(count, 0),
            std::vector<std::uint8_t>(count, 0),
            0,
            bank_present};
}

std::size_t choose_voice(VoicePool& pool, std::uint8_t key, float detune_cents, float velocity) {
    Candidate same_key, idle, releasing, oldest;
    for (std::size_t i = 0; i < pool.voices.size(); ++i) {
        const PianoVoice& voice = pool.voices[i];
        if (!piano_voice_active(voice)) {
            // Skipping the rest keeps an idle voice from matching on the key it last played, or on
            // the initial key 0.
            idle.offer(i, pool.stamps, false);
            continue;
        }
        if (!pool.bank_present && pool.keys[i] == key) same_key.offer(i, pool.stamps, true);
        // Stamps mark starts, not releases, so among these voices the one started earliest wins.
        if (releasing_or_fading(voice)) releasing.offer(i, pool.stamps, false);
        oldest.offer(i, pool.stamps, false);
    }
    // Each voice is either idle or a candidate for oldest, so the final 0 is not needed as long as
    // the pool has a voice.
    const std::size_t chosen =
        same_key.index.value_or(idle.index.value_or(releasing.index.value_or(oldest.index.value_or(0))));
    pool.start_counter += 1;
    pool.stamps[chosen] = pool.start_counter;
    pool.keys[chosen] = key;
    pool.held[chosen] = 1;
    start_piano_voice(pool.voices[chosen], key, detune_cents, velocity);
    return chosen;
}

void pool_release_key(VoicePool& pool, std::uint8_t key) {
    for (std::size_t i = 0; i < pool.voices.size(); ++i) {
        PianoVoice& voice = pool.voices[i];
        // A voice that ended by itself is skipped with its held flag still set, so the flag alone
        // does not prove that it sounds.
        if (pool.keys[i] != key || !pool.held[i] || !piano_voice_active(voice) || releasing_or_fading(voice)) continue;
        pool.held[i] = 0;
        release_piano_voice(voice);
    }
}

void pool_release_all(VoicePool& pool) {
    for (std::size_t i = 0; i < pool.voices.size(); ++i) {
        pool.held[i] = 0;
        PianoVoice& voice = pool.voices[i];
        if (piano_voice_active(voice) && !releasing_or_fading(voice)) release_piano_voice(voice);
    }
}

void pool_fade_all(VoicePool& pool) {
    for (std::size_t i = 0; i < pool.voices.size(); ++i) {
        pool.held[i] = 0;
        // Unlike a release, the fade also takes voices that are already releasing.
        if (piano_voice_active(pool.voices[i])) fade_piano_voice(pool.voices[i]);
    }
}

}  // namespace tarvel::synth
