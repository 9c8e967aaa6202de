#pragma once
// A fixed ring of small plain records from one producer to one consumer, guarded by one try-flag in
// place of a lock: whichever side finds the flag held gives up at once with nothing done, so neither
// side can wait on the other. The audio thread pops; the UI thread pushes.

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

namespace tarvel::sync {

template <typename Record, std::size_t Capacity>
class SpscRing {
    static_assert(std::has_single_bit(Capacity), "the index mask needs a power-of-two capacity");
    static_assert(std::is_trivially_copyable_v<Record>);

public:
    static constexpr std::size_t capacity = Capacity;
    static constexpr std::uint64_t mask = Capacity - 1;

    // Pushes all records or none; returns how many were pushed (0 when the other side holds the
    // flag or too few places are free).
    std::size_t push(std::span<const Record> records) {
        if (flag_.exchange(1, std::memory_order_acquire) != 0) return 0;
        const std::uint64_t write = write_.load(std::memory_order_relaxed);
        const std::uint64_t free = read_.load(std::memory_order_relaxed) + Capacity - write;
        std::size_t pushed = 0;
        if (free >= records.size()) {
            for (std::size_t k = 0; k < records.size(); ++k) buffer_[(write + k) & mask] = records[k];
            pushed = records.size();
        }
        write_.store(write + pushed, std::memory_order_relaxed);
        flag_.store(0, std::memory_order_release);
        return pushed;
    }

    // Pops up to out.size() records in order; returns how many (0 when empty or the flag is held;
    // nothing is lost then, the records wait for the next pop).
    std::size_t pop(std::span<Record> out) {
        if (flag_.exchange(1, std::memory_order_acquire) != 0) return 0;
        const std::uint64_t read = read_.load(std::memory_order_relaxed);
        const std::uint64_t held = write_.load(std::memory_order_relaxed) - read;
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(held, out.size()));
        for (std::size_t k = 0; k < n; ++k) out[k] = buffer_[(read + k) & mask];
        read_.store(read + n, std::memory_order_relaxed);
        flag_.store(0, std::memory_order_release);
        return n;
    }

    // A cheap look without the flag, for the audio side to skip a pop when nothing is queued.
    bool maybe_has_records() const {
        return write_.load(std::memory_order_relaxed) != read_.load(std::memory_order_relaxed);
    }

private:
    std::array<Record, Capacity> buffer_{};
    std::atomic<std::uint64_t> write_{0};
    std::atomic<std::uint64_t> read_{0};
    std::atomic<std::uint8_t> flag_{0};
};

}  // namespace tarvel::sync
