#pragma once
// Four f32 lanes, one per channel: the interpolated colours. Every operation is one single-precision
// operation per lane, so that scalar and vector code agree to the bit.

#include "raster-kit/surface/pixel.hpp"

namespace tarvel::raster {

struct Lanes4 {
    float lane[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

[[nodiscard]] inline Lanes4 operator+(Lanes4 a, Lanes4 b) {
    return {{a.lane[0] + b.lane[0], a.lane[1] + b.lane[1], a.lane[2] + b.lane[2], a.lane[3] + b.lane[3]}};
}
[[nodiscard]] inline Lanes4 operator-(Lanes4 a, Lanes4 b) {
    return {{a.lane[0] - b.lane[0], a.lane[1] - b.lane[1], a.lane[2] - b.lane[2], a.lane[3] - b.lane[3]}};
}
[[nodiscard]] inline Lanes4 operator*(Lanes4 a, float s) {
    return {{a.lane[0] * s, a.lane[1] * s, a.lane[2] * s, a.lane[3] * s}};
}

[[nodiscard]] inline Lanes4 unit_lanes(Pixel p) {
    return {{unit_from_byte(channel(p, 0)), unit_from_byte(channel(p, 1)), unit_from_byte(channel(p, 2)),
             unit_from_byte(channel(p, 3))}};
}

[[nodiscard]] inline Pixel quantise_lanes(Lanes4 c) {
    return pack_pixel(quantise_unit(c.lane[0]), quantise_unit(c.lane[1]), quantise_unit(c.lane[2]),
                      quantise_unit(c.lane[3]));
}

// The colour walk of a gradient run: the value at the next pixel and its per-pixel step. A run writes
// the value after its last pixel back, so the next run of the row continues the ramp.
struct GradientState {
    Lanes4 step;
    Lanes4 current;
};

}  // namespace tarvel::raster
