#pragma once
// The handler a plug-in's controller reports to: edits made in its editor wait here until the next
// processed block takes them, and restart requests raise counters the host compares with what it
// saw at preparation. `restartComponent` touches only atomics, so it never blocks a plug-in.

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "vst3-abi/host.hpp"
#include "vst3-host-core/com/host_object.hpp"
#include "vst3-host-core/com/poison_mutex.hpp"

namespace tarvel::vst3host {

// One edit as the controller performed it; the offset is always 0 (edits apply at a block's start).
struct PerformedEdit {
    double value;
    std::uint32_t id;
    std::uint32_t offset;
    friend bool operator==(const PerformedEdit&, const PerformedEdit&) = default;
};
static_assert(sizeof(PerformedEdit) == 16);

inline constexpr std::size_t max_waiting_edits = 4096;

class HostComponentHandler final : public HostObject<HostComponentHandler, vst3::IComponentHandler> {
public:
    static ComPtr<HostComponentHandler> create();

    vst3::tresult beginEdit(vst3::ParamID id) override;
    vst3::tresult performEdit(vst3::ParamID id, vst3::ParamValue valueNormalized) override;
    vst3::tresult endEdit(vst3::ParamID id) override;
    vst3::tresult restartComponent(std::int32_t flags) override;

    // Moves the oldest waiting edits, in order, into `room` without waiting for the lock (the audio
    // thread calls it); returns how many were moved, 0 when the lock is busy.
    std::size_t try_take_edits(std::span<PerformedEdit> room);

    [[nodiscard]] std::uint32_t restart_flags() const { return restart_flags_.load(std::memory_order_acquire); }
    [[nodiscard]] std::uint32_t io_changes() const { return io_changes_.load(std::memory_order_acquire); }
    [[nodiscard]] std::uint32_t midi_mapping_changes() const {
        return midi_mapping_changes_.load(std::memory_order_acquire);
    }
    // A restored state's layout and latency are the ones the next preparation reads anyway.
    void clear_restart_flags(std::uint32_t bits) { restart_flags_.fetch_and(~bits, std::memory_order_acq_rel); }
    // A fresh preparation makes any prepared MIDI mapping stale.
    void note_preparation() { midi_mapping_changes_.fetch_add(1, std::memory_order_acq_rel); }

private:
    friend class HostObject<HostComponentHandler, vst3::IComponentHandler>;
    HostComponentHandler() { edits_.reserve(64); }
    ~HostComponentHandler() = default;

    PoisonMutex mutex_;
    std::vector<PerformedEdit> edits_;
    std::atomic<std::uint32_t> restart_flags_{0};
    std::atomic<std::uint32_t> io_changes_{0};
    std::atomic<std::uint32_t> midi_mapping_changes_{0};
};

}  // namespace tarvel::vst3host
