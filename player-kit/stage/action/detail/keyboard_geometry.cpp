/*
 * Turns the stage rectangle into bands, the bands into key rectangles, and a pointer position into
 * an audition. The three steps are pure functions to be called in that order with the same
 * geometry; drawing and hit testing then agree on where each key is.
 */
#include "player-kit/stage/action/detail/keyboard_geometry.hpp"

#include <algorithm>
#include <cmath>

#include "player-kit/stage/neck/neck_geometry.hpp"

namespace tarvel::player_kit {
namespace {

// Semitones of the seven white keys above C, and where each black key sits after its white key
// (a share of the key width; the note names C♯ D♯ – F♯ G♯ A♯ –).
constexpr std::array<int, 7> white_steps{0, 2, 4, 5, 7, 9, 11};
constexpr std::array<std::optional<float>, 7> black_offsets{-0.08f, 0.08f, std::nullopt, -0.12f,
                                                            0.0f,   0.12f, std::nullopt};

}  // namespace

// Bands stack downward from the top, while `white_bottom` is measured from the lower edge. The
// rectangle must be taller than about 33 points for the keys to have any height.
KeyboardGeometry keyboard_geometry(ui::Rect rect) {
    KeyboardGeometry g;
    const float height = rect.height();
    g.left = rect.min.x + 14.0f;
    g.right = rect.max.x - 14.0f;
    g.key_width = (g.right - g.left) / static_cast<float>(white_key_count);
    g.board_top = rect.min.y + 7.0f;
    // The build never fuses floating-point operations on its own; the board's depth is one fused step.
    g.board_bottom = g.board_top + std::fma(0.09f, height - 14.0f, 7.0f);
    g.board_centre = (g.board_top + g.board_bottom) / 2.0f;
    g.keys_top = g.board_bottom + 5.0f;
    g.white_bottom = rect.max.y - 12.0f;
    g.black_bottom = g.keys_top + 0.638f * (g.white_bottom - g.keys_top);
    return g;
}

std::array<KeyShape, white_key_count + black_key_count> keyboard_keys(const KeyboardGeometry& g) {
    std::array<KeyShape, white_key_count + black_key_count> keys{};
    std::size_t black = white_key_count;
    for (int k = 0; k < white_key_count; ++k) {
        const int octave = k / 7;
        const int step = k % 7;
        const float u = g.left + static_cast<float>(k) * g.key_width;
        // Each key gives up 0.6 points on both sides, so a pointer in the 1.2-point gap strikes
        // neither neighbour. For k = 16, octave 2 and step 2 give 36 + 24 + 4 = 64.
        keys[k] = {{{u + 0.6f, g.keys_top}, {u + 0.6f + g.key_width - 1.2f, g.white_bottom}},
                   static_cast<std::uint8_t>(36 + 12 * octave + white_steps[step]),
                   false};
        // E and B have no black key after them, nor has the final C. Four octaves of five fill
        // exactly the 20 places behind the white keys; changing either count without the other
        // breaks this.
        if (k + 1 < white_key_count && black_offsets[step]) {
            // For the first C♯ in a 900-point stage: 14 + (0.7 − 0.08) × 30.07 = 32.64.
            const float bu = u + (0.7f + *black_offsets[step]) * g.key_width;
            keys[black++] = {{{bu, g.keys_top}, {bu + 0.59f * g.key_width, g.black_bottom}},
                             static_cast<std::uint8_t>(37 + 12 * octave + white_steps[step]),
                             true};
        }
    }
    return keys;
}

std::optional<sync::AuditionNote> key_strike(const KeyShape& key, const KeyboardGeometry& g, ui::Vec2 pointer,
                                             float effort) {
    const ui::Rect& r = key.rect;
    // Written as a negated test, so a NaN coordinate also counts as a miss.
    if (!(pointer.x >= r.min.x && pointer.x <= r.max.x && pointer.y >= r.min.y && pointer.y <= r.max.y)) {
        return std::nullopt;
    }
    // Depth is relative to the key's own length: at the lower edge of a black key it is 1, while
    // the white key beneath has only 0.638 at the same height.
    const float depth = std::clamp((pointer.y - g.keys_top) / (r.max.y - g.keys_top), 0.0f, 1.0f);
    return sync::AuditionNote{keyboard_audition_ms, key.pitch, 0, audition_velocity(effort, depth), 0};
}

}  // namespace tarvel::player_kit
