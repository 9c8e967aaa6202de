/*
 * Checks a piano sample bank before it is built and maps a key and velocity to a slot of its layer
 * table. Each layer entry is an index into the recordings. Because make_piano_sample_bank rejects
 * bad tables, the sampled voice can look up a layer and then its recording without range checks of
 * its own.
 */
#include "synth-core/synth/piano/layers.hpp"

#include <algorithm>

#include "synth-core/synth/piano/piano_model.hpp"

namespace tarvel::synth {

SampleBuffer::SampleBuffer(std::vector<float> left_samples, std::vector<float> right_samples, std::uint32_t rate,
                           std::optional<dsp::SynthesisReservation> held)
    : left(std::move(left_samples)), right(std::move(right_samples)), reservation(std::move(held)), sample_rate(rate) {}

SampleBuffer::~SampleBuffer() {
    // A held reservation goes back when the buffer is destroyed; a buffer built without one has
    // nothing to release.
    if (reservation) dsp::release_synthesis_reservation(*reservation);
}

std::string display(PianoBankError error) {
    switch (error) {
        case PianoBankError::NoRecordings:
            return "The piano sample bank has no recordings.";
        case PianoBankError::ShortLayerTable:
            return "The piano sample bank's layer table does not cover every key and velocity.";
        case PianoBankError::LayerPastRecordings:
            return "The piano sample bank's layer table names a missing recording.";
    }
    return "The piano sample bank is invalid.";
}

std::expected<PianoSampleBank, PianoBankError> make_piano_sample_bank(std::vector<PianoSample> samples,
                                                                      std::vector<std::uint16_t> layers) {
    if (samples.empty()) return std::unexpected(PianoBankError::NoRecordings);
    if (layers.size() < piano_layer_entries) return std::unexpected(PianoBankError::ShortLayerTable);
    // Entries beyond the needed table length are checked too.
    if (std::ranges::any_of(layers, [&](std::uint16_t entry) { return entry >= samples.size(); }))
        return std::unexpected(PianoBankError::LayerPastRecordings);
    // The render dereferences the chosen recording's buffer without a null test, so a single
    // missing buffer rejects the bank.
    if (std::ranges::any_of(samples, [](const PianoSample& s) { return !s.buffer; }))
        return std::unexpected(PianoBankError::NoRecordings);
    return PianoSampleBank(std::make_shared<const std::vector<PianoSample>>(std::move(samples)),
                           std::make_shared<const std::vector<std::uint16_t>>(std::move(layers)));
}

std::size_t layer_index(std::uint8_t key, float velocity) {
    // Each key owns 128 slots, one per velocity byte: key 60 at velocity 0.5 gives 60 * 128 + 64 =
    // 7744.
    return std::size_t{std::min<std::uint8_t>(key, 127)} * 128 + velocity_byte(velocity);
}

}  // namespace tarvel::synth
