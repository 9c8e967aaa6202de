#pragma once
// The piano sample bank: recordings, and a velocity-layer table naming the recording for every key
// and velocity byte. The sampled voice reads both without checking, so a bank can only be made
// through `make_piano_sample_bank`, which checks what the voice relies on.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dsp-core/memory/resources.hpp"

namespace tarvel::synth {

// One recording; its reservation, if any, goes back to its budget when the last holder drops it.
struct SampleBuffer {
    std::vector<float> left;
    std::vector<float> right;
    std::optional<dsp::SynthesisReservation> reservation;
    std::uint32_t sample_rate = 48000;

    SampleBuffer() = default;
    SampleBuffer(std::vector<float> left_samples, std::vector<float> right_samples, std::uint32_t rate,
                 std::optional<dsp::SynthesisReservation> held = std::nullopt);
    SampleBuffer(const SampleBuffer&) = delete;
    SampleBuffer& operator=(const SampleBuffer&) = delete;
    ~SampleBuffer();
};

// One entry of the sample list: a recording with its tuning, gain and root key.
struct PianoSample {
    std::shared_ptr<const SampleBuffer> buffer;
    float fine_tune_cents = 0.0f;
    float gain = 1.0f;
    std::uint8_t root_key = 60;
};

inline constexpr std::size_t piano_layer_entries = 128 * 128;  // keys 0..127 by velocity bytes 0..127

// Why a bank was refused.
enum class PianoBankError : std::uint8_t { NoRecordings, ShortLayerTable, LayerPastRecordings };
// The text of a refused bank, for whoever supplied it.
[[nodiscard]] std::string display(PianoBankError error);

// A checked bank: at least one recording, a layer entry for every key and velocity byte, and every
// entry naming an existing recording. Members are shared and immutable.
class PianoSampleBank {
public:
    [[nodiscard]] const std::vector<PianoSample>& samples() const { return *samples_; }
    [[nodiscard]] const std::vector<std::uint16_t>& layers() const { return *layers_; }

private:
    friend std::expected<PianoSampleBank, PianoBankError> make_piano_sample_bank(std::vector<PianoSample>,
                                                                                 std::vector<std::uint16_t>);
    PianoSampleBank(std::shared_ptr<const std::vector<PianoSample>> samples,
                    std::shared_ptr<const std::vector<std::uint16_t>> layers)
        : samples_(std::move(samples)), layers_(std::move(layers)) {}
    std::shared_ptr<const std::vector<PianoSample>> samples_;
    std::shared_ptr<const std::vector<std::uint16_t>> layers_;
};

// The only way to a bank: checks the invariants above and shares the members.
[[nodiscard]] std::expected<PianoSampleBank, PianoBankError> make_piano_sample_bank(std::vector<PianoSample> samples,
                                                                                    std::vector<std::uint16_t> layers);

// The layer-table entry of a key and a velocity 0..1 (key × 128 + velocity byte).
[[nodiscard]] std::size_t layer_index(std::uint8_t key, float velocity);

}  // namespace tarvel::synth
