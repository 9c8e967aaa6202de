#pragma once
// Accounting of the memory that synthesis buffers hold under one shared budget. A buffer takes a
// reservation when it is made and gives it back exactly once, when its last holder lets it go, on
// whichever thread that is; the budget's mutex is held only for the arithmetic.

#include <cstdint>
#include <memory>
#include <mutex>

namespace tarvel::dsp {

// Totals of the reservations currently held, plus the budget's limits, which releases never touch.
struct SynthesisBudget {
    std::mutex mutex;
    std::uint64_t reserved_bytes = 0;
    std::uint64_t reserved_count = 0;
    std::uint64_t byte_limit = 0;
    std::uint64_t count_limit = 0;
};

// What one buffer holds against its budget.
struct SynthesisReservation {
    std::shared_ptr<SynthesisBudget> budget;
    std::uint64_t bytes = 0;
    std::uint64_t count = 0;
};

// Counts bytes and count against the budget (no limit is enforced here: the limits are the
// owner's to read). Fails, leaving the budget unchanged, only when a total would overflow.
[[nodiscard]] bool take_synthesis_reservation(const SynthesisReservation& reservation);

// Hands the reservation's bytes and count back to its budget. Giving back more than is held is a
// programming error (a reservation released twice, or never counted) and stops the program.
void release_synthesis_reservation(const SynthesisReservation& reservation);

}  // namespace tarvel::dsp
