/*
 * Adds and subtracts reservations on a shared budget under its mutex. Both functions work out the
 * two new totals first and store them only when both are valid, so bytes and count change together
 * or not at all.
 */
#include "dsp-core/memory/resources.hpp"

#include "base-core/checked_math.hpp"
#include "base-core/invariant.hpp"

namespace tarvel::dsp {

bool take_synthesis_reservation(const SynthesisReservation& reservation) {
    SynthesisBudget& budget = *reservation.budget;
    const std::lock_guard lock(budget.mutex);
    const auto bytes = base::checked_add(budget.reserved_bytes, reservation.bytes);
    const auto count = base::checked_add(budget.reserved_count, reservation.count);
    // With the byte total at its 64-bit maximum, one more byte is refused and the count stays as
    // it was.
    if (!bytes || !count) return false;
    budget.reserved_bytes = *bytes;
    budget.reserved_count = *count;
    return true;
}

void release_synthesis_reservation(const SynthesisReservation& reservation) {
    SynthesisBudget& budget = *reservation.budget;
    // A std::mutex is never left poisoned by a holder that failed, so nothing can stop the release.
    const std::lock_guard lock(budget.mutex);
    const auto bytes = base::checked_sub(budget.reserved_bytes, reservation.bytes);
    const auto count = base::checked_sub(budget.reserved_count, reservation.count);
    // This call must not return, because the lines below dereference both results.
    if (!bytes || !count) base::invariant_failure("each synthesis reservation is released exactly once");
    budget.reserved_bytes = *bytes;
    budget.reserved_count = *count;
}

}  // namespace tarvel::dsp
