#pragma once
// Where everything on the bass or guitar neck lies: the role's instrument (strings, tuning, sizes,
// colours), the strings, the frets by the equal-tempered rule, the marker positions, and which string
// and fret a pointer is over. Plain values, no toolkit: the stage drawing and its tests share them.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "player-core/parts/score/prepared_score.hpp"
#include "sync-core/channel/spsc/audition_note.hpp"
#include "ui-toolkit/geometry.hpp"

namespace tarvel::player_kit {

// What differs between the bass and the guitar drawing; role 1 takes the bass, any other the guitar.
struct NeckVariant {
    std::uint8_t strings = 0;
    std::array<std::uint8_t, 6> default_tuning{};  // open-string pitches, lowest string first
    float width_ratio = 0.0f;                      // neck width as a share of the drawing's height
    float body_start = 0.0f;                       // the body begins at x0 + (0.735 − this) W
    std::uint8_t body_finish = 0;
    std::uint8_t fretboard_finish = 0;
    bool pickguard = false;
    ui::Color32 inlay{};
    ui::Color32 lit{};
    float bridge_half_width = 0.0f;
    bool bridge_plate = false;
    bool saddle_offsets = false;
    std::uint16_t audition_ms = 0;
    bool shows_unplaced = false;  // marks a sounding note that has no fretboard position
};

inline constexpr NeckVariant bass_neck{4,
                                       {28, 33, 38, 43, 0, 0},
                                       0.62f,
                                       0.143f,
                                       3,
                                       1,
                                       true,
                                       ui::rgb(0x372922),
                                       ui::rgb(0x59F4CE),
                                       14.5f,
                                       false,
                                       false,
                                       540,
                                       true};
inline constexpr NeckVariant guitar_neck{6,
                                         {40, 45, 50, 55, 59, 64},
                                         0.68f,
                                         0.123f,
                                         2,
                                         0,
                                         false,
                                         ui::rgb(0xE4D9C2),
                                         ui::rgb(0xFFBB5C),
                                         16.5f,
                                         true,
                                         true,
                                         740,
                                         false};

[[nodiscard]] constexpr const NeckVariant& neck_variant(std::uint8_t role) {
    return role == 1 ? bass_neck : guitar_neck;
}

// A string's drawn thickness, lowest string 0; the bass strings also shrink with a narrow neck.
[[nodiscard]] float string_thickness(const NeckVariant& variant, int string, float pitch);
[[nodiscard]] ui::Color32 string_colour(const NeckVariant& variant, int string);

// The frets the neck shows: the highest placed fret of the score, kept within 12..24.
[[nodiscard]] std::uint8_t neck_fret_count(const player::PreparedScore* score);

// The neck laid into a drawing rectangle (points).
struct NeckGeometry {
    ui::Rect rect{};
    int strings = 0;
    std::uint8_t frets = 12;  // N: fret N lies at the neck end
    float centre_y = 0.0f;
    float neck_width = 0.0f;
    float string_pitch = 0.0f;
    float neck_top = 0.0f;
    float neck_bottom = 0.0f;
    float nut_x = 0.0f;
    float end_x = 0.0f;
    float bridge_x = 0.0f;

    // String 0 is the lowest and lies at the bottom.
    [[nodiscard]] float string_y(int string) const;
    // The equal-tempered place of any fret number, so a fret beyond N lands past the neck end.
    [[nodiscard]] float fret_x(int fret) const;
    // Where a note at a fret is marked: left of the nut for 0, else midway between its frets.
    [[nodiscard]] float marker_x(int fret) const;
    [[nodiscard]] ui::Rect label_band() const;
    [[nodiscard]] float ghost_radius() const;
    [[nodiscard]] float grip_radius() const;
    [[nodiscard]] float lit_radius() const;
};

[[nodiscard]] NeckGeometry neck_geometry(ui::Rect rect, const NeckVariant& variant, std::uint8_t frets);

// The string under a pointer height: the first from the lowest within 0.51 string pitches.
[[nodiscard]] std::optional<int> string_at(const NeckGeometry& neck, float y);
// The fret under a pointer over the neck (x at most the neck end): the first fret at or right of x.
[[nodiscard]] std::uint8_t fret_at(const NeckGeometry& neck, float x);

// The audition a press at `pointer` asks for. `open` holds the open pitches, lowest first; over the
// body, `body_fret` gives the fret a string sounds there (none: that string yields no hit).
[[nodiscard]] std::optional<sync::AuditionNote> neck_hit(const NeckGeometry& neck, const NeckVariant& variant,
                                                         std::span<const std::uint8_t> open, ui::Vec2 pointer,
                                                         float effort,
                                                         std::span<const std::optional<std::uint8_t>> body_fret);

// round(28 + 56·effort + 42·depth), kept to 1..127: the louder the further into the instrument.
[[nodiscard]] std::int8_t audition_velocity(float effort, float depth);

}  // namespace tarvel::player_kit
