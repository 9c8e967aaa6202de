/*
 * Synthesizes a piano note as a bank of decaying partials plus a short hammer noise. modal_note
 * turns key, detune and velocity into rotation steps, decay factors and stage energies stored in
 * the voice, and the per-frame render then only advances that state. A strike on a sounding voice
 * adds to the energy still there, while a strike on an idle one starts from zero. Release just
 * sets a flag that makes the render switch decay factors; cutting silences the voice at once.
 */
#include "synth-core/synth/piano/modal.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarvel::synth {
namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;

double cents_ratio(double cents) {
    if (!std::isfinite(cents)) cents = 0.0;
    // 1200 cents double the frequency, so the clamp keeps the ratio between 1/256 and 256.
    return std::exp2(std::clamp(cents, -9600.0, 9600.0) / 1200.0);
}

void set_rotation(Oscillator& oscillator, double frequency, double sample_rate) {
    // The angle per frame is fixed here so that the render needs no sine or cosine for the
    // partials.
    const double theta = two_pi * frequency / sample_rate;
    oscillator.sin_step = std::sin(theta);
    oscillator.cos_step = std::cos(theta);
}

void silence_partial(ModalPartial& partial) {
    partial.string_a.sin_step = partial.string_b.sin_step = 0.0;
    // A step of sine 0 and cosine 1 is a rotation by nothing, so the phasor stands still.
    partial.string_a.cos_step = partial.string_b.cos_step = 1.0;
    partial.level = partial.first_stage = partial.second_stage = 0.0f;
}

// The strike's energy into each live partial, up to a fixed ceiling per partial.
void add_strike_energy(ModalVoice& v, double f0, double key01, double hardness) {
    const double vel = v.velocity;
    // Partials whose sine is near zero at this ratio are weakened, but the 0.24 floor below keeps
    // them present.
    const double beta = 0.13157895 - 0.026 * key01;
    const double width = std::clamp((0.58 * vel + 0.42) * v.model.brightness, 0.0, 1.0);
    const double spectral_width = std::max((0.55 * hardness + 0.45) * width * 12.5 + 3.2, 2.0);
    // A wider, brighter strike falls off more slowly with n: the exponent goes from 1.48 at width
    // 0 to 0.96 at width 1.
    const double roll_off = 1.48 - 0.52 * width;
    // Harder strikes put more into the fast first stage: 0.58 of the energy at velocity 0.5, 0.66
    // at velocity 1.
    const double first_share = 0.16 * vel + 0.5;
    for (unsigned i = 0; i < v.partial_count; ++i) {
        const double n = i + 1.0;
        const double spread = (n - 1.0) / spectral_width;
        double a = (std::fabs(std::sin(n * std::numbers::pi * beta)) * 0.76 + 0.24) * v.velocity_squared *
                   std::exp(-0.52 * spread * spread) / std::pow(n, roll_off);
        // The factor is 1 at 135 Hz, so there is no jump at the threshold; at 67.5 Hz it is 0.78.
        if (i == 0 && f0 < 135.0) a *= (f0 / 135.0) * 0.44 + 0.56;
        if ((i == 1 || i == 2) && f0 < 185.0) a *= 1.18;
        const double ceiling = 1.3 / std::pow(n, 1.02);
        ModalPartial& p = v.partials[i];
        const auto capped = [](double value, double cap) {
            // std::min would pass a NaN value through, and it would then stay in the stage for
            // good, so NaN becomes the cap.
            return static_cast<float>(std::isnan(value) ? cap : std::min(value, cap));
        };
        // Adding to the old stage makes restrikes build up. For the fundamental the caps are 0.68
        // * 1.3 = 0.884 and 0.52 * 1.3 = 0.676.
        p.first_stage = capped(p.first_stage + a * first_share, 0.68 * ceiling);
        p.second_stage = capped(p.second_stage + a * (1.0 - first_share), 0.52 * ceiling);
    }
}

void set_up_partials(ModalVoice& v, double f0, double key01) {
    const double sr = v.sample_rate;
    const double inharmonicity = std::pow(key01, 2.2) * 0.00046 + 0.000042;
    const double sustain = v.model.sustain_scale * 1.18 + 0.45;
    const double t1 = std::max(1.35 - 0.85 * key01, 0.28);
    const double t2 = std::max(9.2 - 6.3 * key01, 1.4);
    v.partial_count = 0;
    bool above_limit = false;
    for (unsigned i = 0; i < modal_partials; ++i) {
        ModalPartial& p = v.partials[i];
        const double n = i + 1.0;
        // Stiffness stretches the upper partials: for middle C the twentieth lies near 5367 Hz
        // instead of 5233 Hz.
        const double fn = std::sqrt(inharmonicity * n * n + 1.0) * f0 * n;
        if (above_limit || fn >= 0.45 * sr) {
            // Frequencies rise with n, so the live partials are always the first partial_count
            // entries, which is the range the render walks. The rest are silenced so that a later,
            // lower strike on the same voice does not pick up their old energy.
            above_limit = true;
            silence_partial(p);
            continue;
        }
        ++v.partial_count;
        // The two strings are tuned d cents down and 1.15 d cents up, so they beat slowly against
        // each other; a spread of 0 puts them in unison.
        const double d = (0.032 * n + 0.24 + 0.28 * key01) * v.model.spread;
        set_rotation(p.string_a, fn * cents_ratio(-d), sr);
        set_rotation(p.string_b, fn * cents_ratio(1.15 * d), sr);
        // Higher partials and higher keys decay faster. The sustain scale stretches the second
        // stage much more than the first.
        const double first_time = (0.45 * sustain + 0.65) * t1 / std::max(std::pow(n, 0.68), 1.0);
        const double second_time = t2 * sustain / std::max(std::pow(n, 0.46), 1.0);
        const double release_time = (v.model.release_ms / 1000.0) * (1.3 - 0.42 * key01) / (0.06 * (n - 1.0) + 1.0);
        p.first_factor = static_cast<float>(decay_factor(first_time, sr));
        p.second_factor = static_cast<float>(decay_factor(second_time, sr));
        p.release_factor = static_cast<float>(decay_factor(release_time, sr));
    }
}

}  // namespace

double decay_factor(double seconds, double sample_rate) {
    // exp(-11.512925) is 0.00001, so a value multiplied by this factor each frame falls to that
    // fraction after the given seconds. The one-millisecond minimum avoids a division by zero.
    return std::exp(-11.512925 / (std::max(seconds, 0.001) * sample_rate));
}

ModalVoice new_modal_voice(float sample_rate, const PianoModel& model) {
    ModalVoice v;
    v.sample_rate = sample_rate;
    v.model = model;
    // This is a starting value; each strike replaces it with one that depends on hardness.
    v.attack_coefficient = static_cast<float>(1.0 - std::exp(-1.0 / (0.0014 * sample_rate)));
    v.noise_coefficient_420 = static_cast<float>(1.0 - std::exp(-2638.938 / sample_rate));
    v.noise_coefficient_75 = static_cast<float>(1.0 - std::exp(-471.23892 / sample_rate));
    return v;
}

void modal_note(ModalVoice& v, std::uint8_t key, float detune_cents, float velocity) {
    const float vel = finite_clamped(velocity, 0.0f, 0.0f, 1.0f);
    // Testing the square also catches velocities so small that the square underflows to zero. Such
    // a strike would have no energy, so it counts as a release.
    if (vel * vel == 0.0f) {
        release_modal_voice(v);
        return;
    }
    // A sounding voice keeps its phases, levels and filter state, which avoids a jump in the
    // output when it is struck again.
    if (!v.active) {
        for (ModalPartial& p : v.partials) {
            p.string_a.x = p.string_b.x = 0.0;
            p.string_a.y = p.string_b.y = 1.0;
            p.level = p.first_stage = p.second_stage = 0.0f;
        }
        v.tone_left = v.tone_right = 0.0f;
    }
    v.key = std::min<std::uint8_t>(key, 127);
    v.detune = finite_clamped(detune_cents, 0.0f, -1200.0f, 1200.0f);
    v.velocity = vel;
    v.velocity_squared = vel * vel;
    v.active = true;
    v.releasing = false;

    const double sr = v.sample_rate;
    const double key01 = std::min(v.key / 127.0, 1.0);
    // The key is in semitones, so cents are divided by 100: key 60 with 50 cents of detune becomes
    // 60.5.
    double m = v.key + v.detune / 100.0 + v.model.tuning_cents / 100.0;
    m = std::isfinite(m) ? std::clamp(m, -150.0, 150.0) : 69.0;
    const double f0 = 440.0 * std::exp2((m - 69.0) / 12.0);

    // Key 62 sits in the centre, lower keys lean left and higher keys right. The floor of 0.1
    // under the roots keeps their arguments positive.
    const double pan = (static_cast<int>(v.key) - 62) / 64.0 * 0.36 * v.model.spread;
    v.gain_left = static_cast<float>(std::sqrt(std::max(1.0 - pan, 0.1)));
    v.gain_right = static_cast<float>(std::sqrt(std::max(1.0 + pan, 0.1)));
    const double cutoff = std::min((0.55 * vel + 0.45) * v.model.brightness * 9200.0 + 3400.0, 0.42 * sr);
    v.tone_coefficient = static_cast<float>(1.0 - std::exp(-two_pi * cutoff / sr));

    // This must come before the strike energy, which reads partial_count and adds to stages that
    // may have just been silenced.
    set_up_partials(v, f0, key01);
    const double hardness = std::clamp(0.52 * v.model.hardness + 0.48 * vel, 0.0, 1.0);
    const double attack_time = std::clamp(0.0034 - 0.0026 * hardness, 0.00065, 0.004);
    v.attack_coefficient = static_cast<float>(1.0 - std::exp(-1.0 / (attack_time * sr)));
    if (v.partial_count != 0) add_strike_energy(v, f0, key01, hardness);

    v.strike_count += 1;
    // The strike count gives repeated strikes of one key different noise.
    v.noise_seed = (v.strike_count * 0xC2B2AE35u) ^ (std::uint32_t{v.key} * 0x85EBCA6Bu) ^ 0x9E3779B9u;
    v.noise_position = 0;
    // The burst lasts from 8.5 ms at hardness 1 to 13 ms at hardness 0, and at least one frame.
    v.noise_length = static_cast<std::uint32_t>(std::max(std::lround(((1.0 - hardness) * 0.0045 + 0.0085) * sr), 1L));
    v.noise_low_1 = v.noise_low_2 = v.noise_high = 0.0f;
}

void release_modal_voice(ModalVoice& v) {
    // An idle voice is left alone, so the flag is not set on a voice with nothing to release.
    if (v.active) v.releasing = true;
}

// The phasors keep their position, because modal_note resets them when it strikes an inactive
// voice. The strike count also survives, so the next noise seed still differs.
void cut_modal_voice(ModalVoice& v) {
    v.active = v.releasing = false;
    v.partial_count = 0;
    v.velocity = v.velocity_squared = 0.0f;
    v.tone_left = v.tone_right = 0.0f;
    v.noise_position = v.noise_length = 0;
    v.noise_low_1 = v.noise_low_2 = v.noise_high = 0.0f;
    for (ModalPartial& p : v.partials) p.level = p.first_stage = p.second_stage = 0.0f;
}

}  // namespace tarvel::synth
