// Feeds arbitrary bytes to the SF2 loader; a bank that loads then plays every key of every preset
// it can reach (bank 128 on the drum channel, bank 0 on channel 0) through a SoundFontSynth, with
// a short render after each preset. Nothing may crash or read outside the bank (run under ASan).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "synth-core/soundfont/file/load_bank.hpp"
#include "synth-core/soundfont/synth/soundfont_synth.hpp"

namespace {

void check(bool holds) {
    if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvel::synth;
    auto bank = load_soundfont_bank({data, size});
    if (!bank) return 0;
    auto synth = new_soundfont_synth(*bank, 48000, 16);
    check(synth.has_value());
    std::vector<float> left(128), right(128);
    for (const SoundFontPreset& preset : (*bank)->presets) {
        if (preset.preset > 127 || (preset.bank != 0 && preset.bank != 128)) continue;
        const std::uint8_t channel = preset.bank == 128 ? 9 : 0;
        for (unsigned key = 0; key < 128; ++key)
            soundfont_note_on(*synth, channel, static_cast<std::uint8_t>(preset.preset), static_cast<std::uint8_t>(key),
                              100);
        render_soundfont_synth(*synth, left, right);
        for (float s : left) check(!std::isnan(s));
        soundfont_notes_off(*synth, true);
    }
    return 0;
}
