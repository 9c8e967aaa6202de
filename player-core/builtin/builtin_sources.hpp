#pragma once
// The product's sound sources for the part instruments: SoundFont synthesizers on the embedded
// recorded banks and the built-in piano, behind the interfaces the engine plays.

#include <thread>

#include "player-core/stream/kit/part_instrument.hpp"

namespace tarvel::player {

[[nodiscard]] InstrumentSources builtin_instrument_sources();

// Unpacks the embedded drum bank on a thread of its own from construction on, so that a session
// composing its opening take meanwhile finds the bank ready (or half done) when it builds the
// kit; the bank's once-only load is shared, so the kit waits for this one rather than starting a
// second. Beside it, another thread starts FluidSynth, which the kit's first synthesizer would
// otherwise wait for. Joined on destruction; a failure is the kit's to report when it asks for the
// bank or builds.
class DrumBankPreload {
public:
    DrumBankPreload();
    DrumBankPreload(const DrumBankPreload&) = delete;
    DrumBankPreload& operator=(const DrumBankPreload&) = delete;
    ~DrumBankPreload();

private:
    std::thread thread_;
    std::thread synth_start_;
};

}  // namespace tarvel::player
