/*
 * Settles which speaker arrangement each audio bus uses and confirms that the plug-in agrees. The
 * work runs over the PlanarLayout held in instance.layout, which must be the active layout in all
 * three public functions. agree_planar_topology comes first: it writes the chosen arrangements
 * into the bindings, and the later comparison in verify_planar_topology relies on them.
 * activate_planar_buses switches on the bound buses, and verify_planar_topology reads the plug-in
 * again and returns the shape of every bus. Failures come back as Vst3HostError values.
 */
#include "vst3-host-core/runtime/detail/planar_topology.hpp"

#include <algorithm>
#include <bit>

#include <fmt/format.h>

#include "vst3-host-core/com/text_fields.hpp"
#include "vst3-host-core/runtime/instance.hpp"

namespace tarvel::vst3host {
namespace {

using vst3::kResultOk;

// Bounds on what a plug-in may report, checked before the numbers drive a loop or a conversion. A
// 64-bit speaker mask cannot name more than 64 channels anyway.
constexpr std::int32_t max_planar_buses = 16;
constexpr std::int32_t max_planar_channels = 64;

// Keeps together the three forms of one direction: the value for plug-in calls, the enum for typed
// errors and the word for messages.
struct Direction {
    vst3::BusDirection value;
    BusDirection named;
    const char* word;
};
constexpr Direction input_direction{vst3::kInput, BusDirection::Input, "Input"};
constexpr Direction output_direction{vst3::kOutput, BusDirection::Output, "Output"};

// Returns a bare unexpected, which converts to whichever expected type the calling function
// returns.
std::unexpected<Vst3HostError> invalid(std::string text) {
    return std::unexpected(Vst3HostError(host_error::InvalidAudioConfig{std::move(text)}));
}

// Writes the mask in hexadecimal without a prefix, so 0x3f becomes "Some(3f)" and a missing one
// "None".
std::string optional_mask(const std::optional<std::uint64_t>& mask) {
    return mask ? fmt::format("Some({:x})", *mask) : std::string("None");
}

// Reads all audio buses of one direction and stops at the first bad answer. Entry i of the result
// describes bus i, and the other functions use that to index the list with a binding's bus number.
std::expected<std::vector<AudioBusInfo>, Vst3HostError> read_buses(Vst3Instance& instance, const Direction& dir) {
    const std::int32_t count = instance.component->getBusCount(vst3::kAudio, dir.value);
    if (count < 0 || count > max_planar_buses) {
        return invalid(fmt::format("plugin reported {} {} buses (max {})", count, dir.word, max_planar_buses));
    }
    std::vector<AudioBusInfo> buses;
    for (std::int32_t i = 0; i < count; ++i) {
        vst3::BusInfo info{};
        const vst3::tresult read = instance.component->getBusInfo(vst3::kAudio, dir.value, i, info);
        if (read != kResultOk) return std::unexpected(Vst3HostError(host_error::AbiCall{"getBusInfo(audio)", read}));
        // The plug-in must repeat the media type and direction it was asked about. A bus with 0
        // channels is accepted.
        if (info.mediaType != vst3::kAudio || info.direction != dir.value || info.channelCount < 0 ||
            info.channelCount > max_planar_channels) {
            return invalid(fmt::format("invalid BusInfo for {} bus {}", dir.word, i));
        }
        // Just the two types 0 and 1 are known, which also makes the narrowing to eight bits below
        // lossless.
        if (info.busType < 0 || info.busType > 1) {
            return invalid(fmt::format("unknown bus type {} for {} bus {}", info.busType, dir.word, i));
        }
        AudioBusInfo bus{.name = text_from_string128(info.name),
                         .channels = info.channelCount,
                         .bus = std::uint32_t(i),
                         .bus_type = std::uint8_t(info.busType),
                         .default_active = (info.flags & vst3::kDefaultActive) != 0,
                         .control_voltage = (info.flags & vst3::kIsControlVoltage) != 0};
        vst3::SpeakerArrangement arrangement = 0;
        // A plug-in that does not answer here is not an error: the arrangement stays empty, and a
        // binding on that bus must then bring its own.
        if (instance.processor->getBusArrangement(dir.value, i, arrangement) == kResultOk) {
            // Each set bit stands for one speaker, so the bit count must equal the channel count.
            // Mask 0x3 has two bits and fits 2 channels; with 1 channel it is refused.
            if (std::popcount(arrangement) != info.channelCount) {
                return invalid(fmt::format("{} bus {} reports {} channels but its speaker mask is 0x{:x}", dir.word, i,
                                           info.channelCount, arrangement));
            }
            bus.arrangement = arrangement;
        }
        buses.push_back(std::move(bus));
    }
    return buses;
}

// Fills in the arrangement of each binding in place. The caller's own choice wins, and the
// plug-in's reported one is the fallback. If neither exists or the result is 0, the call fails,
// and bindings handled before that keep what was written.
std::expected<void, Vst3HostError> resolve(std::vector<AudioBusBinding>& bindings,
                                           const std::vector<AudioBusInfo>& buses, const Direction& dir) {
    std::vector<bool> bound(buses.size(), false);
    for (AudioBusBinding& binding : bindings) {
        // This range check has to come before the lookups below, which index by the bus number.
        // With two buses, numbers 0 and 1 pass and 2 is refused.
        if (binding.bus >= buses.size()) {
            return std::unexpected(Vst3HostError(host_error::AudioBusUnavailable{dir.named, binding.bus}));
        }
        if (bound[binding.bus])
            return std::unexpected(Vst3HostError(host_error::AudioBusRepeated{dir.named, binding.bus}));
        bound[binding.bus] = true;
        const std::optional<std::uint64_t> arrangement =
            binding.arrangement ? binding.arrangement : buses[binding.bus].arrangement;
        if (!arrangement || *arrangement == 0) {
            return invalid(fmt::format("{} bus {} needs a nonempty speaker arrangement", dir.word, binding.bus));
        }
        binding.arrangement = arrangement;
    }
    return {};
}

// Builds one entry per bus, starting from what the plug-in reports and overwriting the bound ones.
// After resolve, an entry can be empty only for an unbound bus whose arrangement the plug-in did
// not report. It needs resolve's range check, as it indexes without its own.
std::vector<std::optional<std::uint64_t>> desired(const std::vector<AudioBusInfo>& buses,
                                                  const std::vector<AudioBusBinding>& bindings) {
    std::vector<std::optional<std::uint64_t>> list;
    for (const AudioBusInfo& bus : buses) list.push_back(bus.arrangement);
    for (const AudioBusBinding& binding : bindings) list[binding.bus] = binding.arrangement;
    return list;
}

// setBusArrangements takes a mask for every bus and has no way to leave one out, so a single
// unknown entry ends the attempt, even if no binding uses that bus.
std::expected<std::vector<vst3::SpeakerArrangement>, Vst3HostError> complete_list(
    const std::vector<std::optional<std::uint64_t>>& list, const Direction& dir) {
    std::vector<vst3::SpeakerArrangement> masks;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!list[i]) return invalid(fmt::format("plugin omitted the speaker arrangement for {} bus {}", dir.word, i));
        masks.push_back(*list[i]);
    }
    return masks;
}

// Reads the plug-in afresh instead of relying on an earlier answer, then compares the bound buses.
// An unbound bus may have changed its arrangement without failing here.
std::expected<void, Vst3HostError> verify(Vst3Instance& instance, const PlanarLayout& layout, std::size_t inputs,
                                          std::size_t outputs) {
    auto in = read_buses(instance, input_direction);
    if (!in) return std::unexpected(std::move(in.error()));
    auto out = read_buses(instance, output_direction);
    if (!out) return std::unexpected(std::move(out.error()));
    // Must precede the comparison, which indexes the new lists by bus number. With equal counts, a
    // number valid in the caller's list is valid here too.
    if (in->size() != inputs || out->size() != outputs) {
        return invalid("plugin changed its audio bus counts during preparation");
    }
    const auto check = [](const std::vector<AudioBusBinding>& bindings, const std::vector<AudioBusInfo>& buses,
                          const Direction& dir) -> std::expected<void, Vst3HostError> {
        for (const AudioBusBinding& binding : bindings) {
            // Compares optionals, so a bus that no longer reports an arrangement also differs, for
            // example "requested speaker arrangement Some(3), plugin reports None".
            if (buses[binding.bus].arrangement != binding.arrangement) {
                return invalid(fmt::format("{} bus {} requested speaker arrangement {}, plugin reports {}", dir.word,
                                           binding.bus, optional_mask(binding.arrangement),
                                           optional_mask(buses[binding.bus].arrangement)));
            }
        }
        return {};
    };
    if (auto checked = check(layout.inputs, *in, input_direction); !checked) return checked;
    return check(layout.outputs, *out, output_direction);
}

}  // namespace

std::expected<void, Vst3HostError> agree_planar_topology(Vst3Instance& instance) {
    PlanarLayout& layout = std::get<PlanarLayout>(instance.layout);
    auto in = read_buses(instance, input_direction);
    if (!in) return std::unexpected(std::move(in.error()));
    auto out = read_buses(instance, output_direction);
    if (!out) return std::unexpected(std::move(out.error()));
    if (auto resolved = resolve(layout.inputs, *in, input_direction); !resolved) return resolved;
    if (auto resolved = resolve(layout.outputs, *out, output_direction); !resolved) return resolved;

    const auto wanted_in = desired(*in, layout.inputs);
    const auto wanted_out = desired(*out, layout.outputs);
    // Unbound buses match by construction, so a difference means that a binding asks for something
    // other than the plug-in's current arrangement.
    const auto unchanged = [](const std::vector<AudioBusInfo>& buses,
                              const std::vector<std::optional<std::uint64_t>>& want) {
        for (std::size_t i = 0; i < buses.size(); ++i) {
            if (buses[i].arrangement != want[i]) return false;
        }
        return true;
    };
    // When nothing differs, the plug-in is not asked to change. This also spares an unbound bus
    // without a reported arrangement, which complete_list would reject.
    if (unchanged(*in, wanted_in) && unchanged(*out, wanted_out)) return {};
    auto masks_in = complete_list(wanted_in, input_direction);
    if (!masks_in) return std::unexpected(std::move(masks_in.error()));
    auto masks_out = complete_list(wanted_out, output_direction);
    if (!masks_out) return std::unexpected(std::move(masks_out.error()));
    // A direction without buses is passed as a null pointer with count 0.
    const vst3::tresult set = instance.processor->setBusArrangements(
        masks_in->empty() ? nullptr : masks_in->data(), std::int32_t(masks_in->size()),
        masks_out->empty() ? nullptr : masks_out->data(), std::int32_t(masks_out->size()));
    // A refusal or a missing implementation is not final, because the state afterwards decides. If
    // a bus stays at 0x1 after 0x3 was requested, verify reports the mismatch with both masks.
    if (set != kResultOk && set != vst3::kResultFalse && set != vst3::kNotImplemented) {
        return std::unexpected(Vst3HostError(host_error::AbiCall{"setBusArrangements", set}));
    }
    return verify(instance, layout, in->size(), out->size());
}

// Activates the bound buses, inputs before outputs, and leaves the others as they are. It stops at
// the first failure without deactivating buses already switched on.
std::expected<void, Vst3HostError> activate_planar_buses(Vst3Instance& instance) {
    const PlanarLayout& layout = std::get<PlanarLayout>(instance.layout);
    for (const auto& [bindings, dir] :
         {std::pair{&layout.inputs, vst3::kInput}, std::pair{&layout.outputs, vst3::kOutput}}) {
        for (const AudioBusBinding& binding : *bindings) {
            const vst3::tresult result =
                instance.component->activateBus(vst3::kAudio, dir, std::int32_t(binding.bus), 1);
            if (result != kResultOk)
                return std::unexpected(Vst3HostError(host_error::AbiCall{"activateBus(audio)", result}));
        }
    }
    return {};
}

std::expected<BusShapes, Vst3HostError> verify_planar_topology(Vst3Instance& instance) {
    const PlanarLayout& layout = std::get<PlanarLayout>(instance.layout);
    auto in = read_buses(instance, input_direction);
    if (!in) return std::unexpected(std::move(in.error()));
    auto out = read_buses(instance, output_direction);
    if (!out) return std::unexpected(std::move(out.error()));
    if (auto verified = verify(instance, layout, in->size(), out->size()); !verified) {
        return std::unexpected(std::move(verified.error()));
    }
    BusShapes shapes;
    // Lists every bus in the plug-in's order and marks whether a binding uses it. With buses of 2
    // and 1 channels and a binding on bus 1, the result is {2, false}, {1, true}.
    const auto shape = [](const std::vector<AudioBusInfo>& buses, const std::vector<AudioBusBinding>& bindings) {
        std::vector<BusShape> list;
        for (const AudioBusInfo& bus : buses) {
            const bool bound = std::any_of(bindings.begin(), bindings.end(),
                                           [&](const AudioBusBinding& b) { return b.bus == bus.bus; });
            // The conversion to unsigned keeps the value, since read_buses has refused negative
            // channel counts.
            list.push_back({std::uint64_t(bus.channels), bound});
        }
        return list;
    };
    shapes.inputs = shape(*in, layout.inputs);
    shapes.outputs = shape(*out, layout.outputs);
    return shapes;
}

}  // namespace tarvel::vst3host
