#pragma once
// Running a prepared instance over one block of host audio: the block is cut into chunks of at most
// the prepared maximum (earlier where automation or mapped controllers would overflow a queue), and
// each chunk gets its own transport, notes, parameter changes and one `process` call. Nothing here
// allocates; the real-time caller only ever tries the instance's lock.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "vst3-host-core/error.hpp"
#include "vst3-host-core/runtime/automation.hpp"
#include "vst3-host-core/runtime/buses.hpp"
#include "vst3-host-core/runtime/clock.hpp"
#include "vst3-host-core/runtime/events.hpp"
#include "vst3-host-core/runtime/instance.hpp"
#include "vst3-host-core/runtime/midi_mapping.hpp"

namespace tarvel::vst3host {

// One engine block's notes, automation and transport, as the insert processor builds them.
struct HostBlockContext {
    std::span<const InsertNote> notes;
    std::span<const AutomationLane> automation;
    FixedClock clock;
};

// When events come from another processor: the frames it produced and its rate.
struct RoutingCheck {
    std::uint64_t frames = 0;
    double source_rate = 0;
};

struct BlockRequest {
    std::optional<RoutingCheck> routing;
    std::span<const RoutedEvent> routed;
    std::span<const ControllerEvent> controllers;
    std::vector<MappedChange>* controller_scratch = nullptr;
    ClockSource clock = DefaultClock{};
    std::span<const InsertNote> notes;
    AutomationInput automation = std::span<const AutomationLane>{};
};

struct BlockBuffers {
    std::optional<SidechainSignal> sidechain;
    std::span<float> left;
    std::span<float> right;
};

// What a processed block reports besides success: a non-finite plug-in sample reached the caller as 0.
struct ProcessedBlock {
    bool non_finite_replaced = false;
};

// The program's entry: the processed samples replace `left` and `right` (the shorter length).
[[nodiscard]] std::expected<ProcessedBlock, Vst3HostError> process_stereo_in_place(Vst3Instance& instance,
                                                                                   std::span<float> left,
                                                                                   std::span<float> right,
                                                                                   const HostBlockContext& context);
// The chunk loop inside the output capture's per-block life: reset before, completed after success,
// reset again after a failure so no failed block leaves a completed capture.
[[nodiscard]] std::expected<ProcessedBlock, Vst3HostError> run_block(Vst3Instance& instance, std::uint64_t frames,
                                                                     const BlockRequest& request,
                                                                     const BlockBuffers& buffers);
[[nodiscard]] std::expected<ProcessedBlock, Vst3HostError> render_chunks(Vst3Instance& instance, std::uint64_t frames,
                                                                         const BlockRequest& request,
                                                                         const BlockBuffers& buffers);
[[nodiscard]] std::expected<void, Vst3HostError> check_processing_ready(const Vst3Instance& instance);
[[nodiscard]] std::expected<void, Vst3HostError> validate_event_input(const Vst3Instance& instance,
                                                                      const BlockRequest& request,
                                                                      std::uint64_t frames);

enum class InsertOutcome : std::uint8_t { Skipped, Busy, Processed };
struct InsertResult {
    InsertOutcome outcome = InsertOutcome::Skipped;
    bool non_finite_replaced = false;
};

// The audio thread's wrapper: bypass or zero mix skip, a held lock leaves the block dry, and the dry
// copies for a partial mix go to the caller's scratch (too short: processed fully wet instead).
[[nodiscard]] std::expected<InsertResult, Vst3HostError> process_insert_with_scratch(
    const HostedInsert& insert, std::span<float> left, std::span<float> right, std::span<float> left_scratch,
    std::span<float> right_scratch, const HostBlockContext& context);
// The offline wrapper: waits for the lock and may allocate its dry copies.
[[nodiscard]] std::expected<ProcessedBlock, Vst3HostError> process_insert(const HostedInsert& insert,
                                                                          std::span<float> left, std::span<float> right,
                                                                          const HostBlockContext& context);

}  // namespace tarvel::vst3host
