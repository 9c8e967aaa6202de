#pragma once
// The per-part walker over a plan's performed sections. Every section has its own two part seeds
// and the part's variation memory restarts at every section change, so a section sounds the same
// wherever it is scored from while consecutive hits inside it still avoid repeating a sample.

#include <array>
#include <cstdint>
#include <vector>

#include "arranger-core/plan/section_arrangement/accompaniment_plan.hpp"
#include "player-core/document/document.hpp"

namespace tarvel::player {

inline constexpr std::uint16_t no_layer_key = 0xFFFF;
inline constexpr std::uint8_t no_choice = 0xFF;
inline constexpr std::size_t drum_articulation_classes = 6;

// The drum sample layers last chosen, so a drum never repeats a layer on consecutive hits.
struct DrumVariantMemory {
    std::array<std::uint16_t, 128 * drum_articulation_classes> last_slot_key{};
    std::array<std::uint16_t, 128> last_note_key{};
    std::array<std::uint8_t, 128> last_note_variant{};
};

// A string's last round-robin choice; `used` is 0 until the string has sounded in the section.
struct StringChoice {
    std::uint8_t used = 0;
    std::uint8_t last = 0;
};

// The variation memory of each part: drums, the bass's ten pitch bands, the guitar's six strings.
struct TakeState {
    DrumVariantMemory drums;
    std::array<std::uint8_t, 10> bass{};
    std::array<StringChoice, 6> guitar{};
};

// A performed section as the cursor walks it.
struct CursorSection {
    std::string source_key;
    std::uint64_t performance_start = 0;
    std::uint64_t performance_end = 0;
};

struct TakeCursor {
    const arranger::AccompanimentPlan* plan = nullptr;
    std::vector<CursorSection> sections;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint64_t seed_a = 0;  // the bass seed
    std::uint64_t seed_b = 0;  // the drum seed
    PartRole part = PartRole::Drums;
    TakeState state;
};

// A cursor before the first section: the plan's whole-plan seeds, fresh memory.
[[nodiscard]] TakeCursor new_take_cursor(const arranger::AccompanimentPlan& plan, PartRole part);

// Moves to the section holding the tick; a new section resets the part's memory and takes the
// section's seeds. A tick past the last section keeps everything.
void seek(TakeCursor& cursor, std::uint64_t tick);

}  // namespace tarvel::player
