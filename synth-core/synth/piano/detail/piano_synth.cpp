/*
 * Assembles a complete piano: cleaned settings first, then the voices, then the pool that owns
 * them. With a sample bank the voices are all sampled ones, without it they are all modal. The
 * allocation happens here, so that playing and rendering later need none.
 */
#include "synth-core/synth/piano/piano_synth.hpp"

#include <algorithm>

namespace tarvel::synth {

std::unique_ptr<PianoSynth> build_piano_synth(float sample_rate, std::size_t voice_count,
                                              std::optional<PianoSampleBank> bank, const PianoModel& model) {
    auto piano = std::make_unique<PianoSynth>();
    piano->sample_rate = normalized_piano_rate(sample_rate);
    // The voices receive this cleaned copy, because their constructors do not range-check the
    // model.
    piano->model = normalized_piano_model(model);
    piano->output_level = piano->model.output_level;
    // At least one voice is built even when zero are asked for.
    const std::size_t count = std::clamp<std::size_t>(voice_count, 1, most_piano_voices);
    std::vector<PianoVoice> voices;
    voices.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        PianoVoice voice{bank ? decltype(PianoVoice::model)(new_sampled_voice(piano->sample_rate, *bank, piano->model))
                              : decltype(PianoVoice::model)(new_modal_voice(piano->sample_rate, piano->model))};
        // The factor depends only on the rate, so it is computed once here and not at each fade.
        voice.fade_factor = piano_fade_factor(piano->sample_rate);
        voices.push_back(std::move(voice));
    }
    piano->pool = new_voice_pool(std::move(voices), bank.has_value());
    piano->bank = std::move(bank);
    return piano;
}

std::unique_ptr<PianoSynth> new_piano_synth(float sample_rate, std::size_t voice_count) {
    return build_piano_synth(sample_rate, voice_count, std::nullopt, PianoModel{});
}

}  // namespace tarvel::synth
