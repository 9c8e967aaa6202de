/*
 * Settles how many semitones each class of linked source notes moves, so that the interval limits
 * between neighbours all hold together. Union-find first merges notes into classes, neighbours in
 * a group then become interval limits between those classes, and a solver finally narrows each
 * class's candidate shifts to one. The solver works directly on the caller's domains, keeps a
 * trail to undo a failed try, and charges every edge revision of its lifetime to one budget. The
 * class numbers from the first step index the domains and edges of the later ones, so all three
 * must come from the same numbering.
 */
#include "arranger-core/sections/bass/detail/register_graph.hpp"

#include <cstdlib>
#include <span>

#include <fmt/format.h>

#include "base-core/invariant.hpp"

namespace tarvel::arranger {
namespace {

// Reads the reference event, not the current candidate, so spans and limits stay the same whatever
// repairs the candidates have been through.
const BassEvent& pitched_reference(const SourceBassTable& table, const MappedBassNote& note) {
    const auto& reference = source_bass_entry(table, note.source_key).reference[note.note_index];
    if (!is_pitched(reference)) base::invariant_failure("register notes are pitched");
    return reference;
}

// Each step points the node at its grandparent, which shortens the path for later lookups: the
// chain 3→2→1→0 searched from 3 becomes 3→1→0.
std::uint64_t find_representative(std::vector<std::uint64_t>& parent, std::uint64_t node) {
    while (parent[node] != node) {
        parent[node] = parent[parent[node]];
        node = parent[node];
    }
    return node;
}

// Inclusive limits on the signed interval from the earlier note to the later one, measured after
// both shifts.
struct Bounds {
    int minimum;
    int maximum;
};

// The limits are symmetric, so the direction may flip but the size is capped. A written span of 14
// lies outside ±12, so it holds only when the two shifts differ, for instance by an octave that
// brings it to 2.
Bounds passing_bounds(int span) { return span < 8 ? Bounds{-7, 7} : Bounds{-12, 12}; }

// The order of the tests decides: an octave role on the earlier note wins over everything, and an
// approach role counts only on the earlier note.
Bounds edge_bounds(const BassEvent& a, const BassEvent& b, int written) {
    const int span = std::abs(written);
    if (a.role == BassNoteRole::Octave) {
        // Equal limits pin the signed interval, so both notes must take the same shift; a written
        // -12 cannot turn into +12.
        if (span == 12) return {written, written};
        return b.role == BassNoteRole::PassingTone && span < 8 ? Bounds{-7, 7} : Bounds{-12, 12};
    }
    if (b.role == BassNoteRole::Octave && span == 12) return {written, written};
    if (a.role == BassNoteRole::PassingTone) return passing_bounds(span);
    // The written span plays no part here. An approach written 10 semitones below its target holds
    // only if the shifts differ by -12, which gives -2.
    if (a.role == BassNoteRole::Approach) return {-2, 2};
    if (b.role == BassNoteRole::PassingTone) return passing_bounds(span);
    return {-12, 12};
}

// With interval 5, shift_from 0 and shift_to -12 the value is -7, which fits limits of ±7 but not
// ±2.
bool edge_holds(const RegisterEdge& edge, int shift_from, int shift_to) {
    const int value = edge.interval + shift_to - shift_from;
    return edge.minimum <= value && value <= edge.maximum;
}

// Consistent means that every remaining shift has a partner across each edge, not yet that one
// full choice exists. Exhausted proves nothing either way, so it must not be read as Inconsistent.
enum class Propagation { Consistent, Inconsistent, Exhausted };

// Arc consistency over the queued edges; every changed domain goes on the trail.
class RegisterSolver {
public:
    // Keeps references to both arguments, so they must outlive the solver, and the number of
    // classes and edges must not change meanwhile.
    RegisterSolver(RegisterDomains& domains, const std::vector<RegisterEdge>& edges)
        : domains_(domains), edges_(edges), incident_begin_(domains.size() + 1, 0) {
        // Every class's edges in edge order, laid out class after class in one array: the solver is
        // built for every projection attempt, and one list per class cost an allocation each.
        const auto for_each_end = [&](auto&& visit) {
            for (std::uint64_t e = 0; e < edges.size(); ++e) {
                visit(edges[e].from, e);
                // An edge inside one class is listed once, or that class would hold it twice.
                if (edges[e].to != edges[e].from) visit(edges[e].to, e);
            }
        };
        // Counts go one slot to the right so that the running sum turns them into start positions:
        // counts 2, 0, 3 become 0, 2, 2, 5.
        for_each_end([&](std::uint64_t klass, std::uint64_t) { ++incident_begin_[klass + 1]; });
        for (std::size_t c = 0; c < domains.size(); ++c) incident_begin_[c + 1] += incident_begin_[c];
        incident_.resize(incident_begin_.back());
        // A separate write cursor per class leaves incident_begin_ intact for edges_of.
        std::vector<std::uint64_t> next(incident_begin_.begin(), incident_begin_.end() - 1);
        for_each_end([&](std::uint64_t klass, std::uint64_t e) { incident_[next[klass]++] = e; });
    }

    // The queue and its marks are reset because an earlier call may have returned with edges still
    // waiting; the revision count deliberately carries on.
    Propagation propagate(std::span<const std::uint64_t> initial) {
        queue_.clear();
        queued_.assign(edges_.size(), false);
        for (const auto e : initial) enqueue(e);
        for (std::size_t next = 0; next < queue_.size(); ++next) {
            const auto e = queue_[next];
            // Cleared before the revision, so that a change made by this very edge can queue it
            // again.
            queued_[e] = false;
            if (revisions_ >= max_register_revisions) return Propagation::Exhausted;
            ++revisions_;
            const auto& edge = edges_[e];
            // Both ends shift together, so the shifts cancel and the written interval alone
            // decides; no choice of shift could repair a failure.
            if (edge.from == edge.to) {
                if (!(edge.minimum <= edge.interval && edge.interval <= edge.maximum)) {
                    return Propagation::Inconsistent;
                }
                continue;
            }
            // The second pass already sees the domain narrowed by the first.
            for (const bool from_side : {true, false}) {
                const auto changed = revise(edge, from_side);
                if (!changed) return Propagation::Inconsistent;
                if (!*changed) continue;
                const auto klass = from_side ? edge.from : edge.to;
                for (const auto other : edges_of(klass)) enqueue(other);
            }
        }
        return Propagation::Consistent;
    }

    std::vector<std::uint64_t> all_edges() const {
        std::vector<std::uint64_t> all(edges_.size());
        for (std::uint64_t e = 0; e < all.size(); ++e) all[e] = e;
        return all;
    }
    // The view points into incident_, which is fixed after construction, so it stays valid while
    // propagate rewrites its queue.
    std::span<const std::uint64_t> edges_of(std::uint64_t klass) const {
        return std::span(incident_).subspan(incident_begin_[klass],
                                            incident_begin_[klass + 1] - incident_begin_[klass]);
    }

    // The old domain goes on the trail before it is replaced; without that entry restore_trail
    // could not bring it back.
    void assign(std::uint64_t klass, std::vector<std::int16_t> domain) {
        trail_.emplace_back(klass, std::move(domains_[klass]));
        domains_[klass] = std::move(domain);
    }
    // Forgetting the trail makes all changes so far permanent.
    void clear_trail() { trail_.clear(); }
    void restore_trail() {
        // Newest first, so a class changed several times ends with its oldest recorded domain.
        while (!trail_.empty()) {
            domains_[trail_.back().first] = std::move(trail_.back().second);
            trail_.pop_back();
        }
    }
    bool exhausted() const { return revisions_ >= max_register_revisions; }

private:
    // First in, first out; an edge waiting already keeps its place.
    void enqueue(std::uint64_t e) {
        if (queued_[e]) return;
        queued_[e] = true;
        queue_.push_back(e);
    }

    // The side's supported shifts: nullopt when none remain, else whether the domain shrank.
    std::optional<bool> revise(const RegisterEdge& edge, bool from_side) {
        const auto klass = from_side ? edge.from : edge.to;
        const auto& own = domains_[klass];
        const auto& other = domains_[from_side ? edge.to : edge.from];
        kept_.clear();
        for (const auto shift : own) {
            for (const auto partner : other) {
                if (from_side ? edge_holds(edge, shift, partner) : edge_holds(edge, partner, shift)) {
                    kept_.push_back(shift);
                    break;
                }
            }
        }
        // The kept shifts are a filtered copy in the same order, so equal size means no change,
        // and the preferred shift stays in front after narrowing.
        if (kept_.size() == own.size()) return false;
        if (kept_.empty()) return std::nullopt;
        // Copied rather than moved, so the scratch vector keeps its storage.
        assign(klass, kept_);
        return true;
    }

    RegisterDomains& domains_;
    const std::vector<RegisterEdge>& edges_;
    std::vector<std::uint64_t> incident_;        // every class's edges, class after class
    std::vector<std::uint64_t> incident_begin_;  // where each class's edges start, then the end
    std::vector<std::pair<std::uint64_t, std::vector<std::int16_t>>> trail_;
    std::uint64_t revisions_ = 0;
    // Scratch of propagate and revise, kept between calls so that a revision allocates only when
    // a domain shrinks: the queue (read from the front by index) and its membership, the shifts kept.
    std::vector<std::uint64_t> queue_;
    std::vector<bool> queued_;
    std::vector<std::int16_t> kept_;
};

std::string revision_error() {
    return fmt::format(
        "source-canonical register graph exceeded {} edge revisions; no playability witness was "
        "committed",
        max_register_revisions);
}

}  // namespace

// Merges neighbours that can only move together. Notes without a link end up in a class of their
// own, omitted ones included.
RegisterClasses link_register_classes(std::uint64_t source_note_count, const std::vector<TechniqueGroup>& groups,
                                      const std::vector<MappedBassNote>& mapped, const SourceBassTable& table,
                                      const SourceNoteNumbers& numbers, const SourceNoteSet& omitted) {
    std::vector<std::uint64_t> parent(source_note_count);
    for (std::uint64_t i = 0; i < source_note_count; ++i) parent[i] = i;
    const auto number_of = [&](const MappedBassNote& note) -> std::optional<std::uint64_t> {
        const SourceNote key{note.source_key, note.note_index};
        // An omitted note gives no number, so no link is made to it and its two neighbours are not
        // compared with each other either.
        if (omitted.contains(key)) return std::nullopt;
        const auto found = numbers.find(key);
        if (found == numbers.end()) return std::nullopt;
        return found->second;
    };
    for (const auto& group : groups) {
        for (std::size_t i = 1; i < group.notes.size(); ++i) {
            const auto& a = mapped[group.notes[i - 1]];
            const auto& b = mapped[group.notes[i]];
            const auto na = number_of(a);
            const auto nb = number_of(b);
            if (!na || !nb) continue;
            const auto& ra = pitched_reference(table, a);
            const auto& rb = pitched_reference(table, b);
            const int span = std::abs(int{rb.pitch} - int{ra.pitch});
            // These are the pairs whose limits leave no room for an octave between them: a written
            // 2 after an approach would become -10 or 14, both outside ±2.
            const bool link = (ra.role == BassNoteRole::Octave && span == 12) ||
                              (rb.role == BassNoteRole::Octave && span == 12) ||
                              (ra.role == BassNoteRole::Approach && span <= 2);
            if (!link) continue;
            const auto root_a = find_representative(parent, *na);
            const auto root_b = find_representative(parent, *nb);
            parent[root_b] = root_a;
        }
    }
    // The ordered map numbers classes by ascending representative with ascending members. Four
    // notes with only 1 and 2 linked give {0}, {1, 2}, {3} and class_of 0, 1, 1, 2.
    std::map<std::uint64_t, std::vector<std::uint64_t>> by_root;
    for (std::uint64_t i = 0; i < source_note_count; ++i) {
        by_root[find_representative(parent, i)].push_back(i);
    }
    RegisterClasses classes;
    classes.class_of.assign(source_note_count, 0);
    for (auto& [root, members] : by_root) {
        for (const auto member : members) classes.class_of[member] = classes.classes.size();
        classes.classes.push_back(std::move(members));
    }
    return classes;
}

// Neighbours of the same class yield an edge from the class to itself, which later checks only the
// written interval.
std::vector<RegisterEdge> build_register_edges(const std::vector<TechniqueGroup>& groups,
                                               const std::vector<MappedBassNote>& mapped, const SourceBassTable& table,
                                               const SourceNoteNumbers& numbers,
                                               const std::vector<std::uint64_t>& class_of) {
    std::vector<RegisterEdge> edges;
    for (const auto& group : groups) {
        const MappedBassNote* previous = nullptr;
        std::uint64_t previous_class = 0;
        for (const auto index : group.notes) {
            const auto& note = mapped[index];
            const auto found = numbers.find({note.source_key, note.note_index});
            // A note without a number is passed over and the previous one kept, so in A, X, B with
            // X unnumbered the edge runs from A to B.
            if (found == numbers.end()) continue;
            const auto klass = class_of[found->second];
            if (previous != nullptr) {
                const auto& a = pitched_reference(table, *previous);
                const auto& b = pitched_reference(table, note);
                const int written = int{b.pitch} - int{a.pitch};
                const auto bounds = edge_bounds(a, b, written);
                edges.push_back(RegisterEdge{previous_class, klass, static_cast<std::int16_t>(written),
                                             static_cast<std::int16_t>(bounds.minimum),
                                             static_cast<std::int16_t>(bounds.maximum)});
            }
            previous = &note;
            previous_class = klass;
        }
    }
    return edges;
}

// Commits classes greedily and never revisits one, so false means that this order found no
// solution, not that none exists. On false the domains may stay narrowed; only running out of
// budget restores them.
std::expected<bool, std::string> build_register_graph(
    RegisterDomains& domains, const std::vector<RegisterEdge>& edges,
    const std::vector<std::pair<std::uint64_t, std::uint64_t>>& order) {
    // Running out of revisions commits nothing: the caller's domains come back as they were.
    const RegisterDomains given = domains;
    const auto exhausted = [&]() -> std::expected<bool, std::string> {
        domains = given;
        return std::unexpected(revision_error());
    };
    RegisterSolver solver(domains, edges);
    switch (solver.propagate(solver.all_edges())) {
        case Propagation::Exhausted:
            return exhausted();
        case Propagation::Inconsistent:
            return false;
        case Propagation::Consistent:
            break;
    }
    // Without this, undoing the first failed choice would also undo the narrowing done by the
    // initial pass.
    solver.clear_trail();
    for (const auto& [priority, klass] : order) {
        if (domains[klass].size() == 1) continue;
        // A copy, because assign replaces the domain while the loop is running.
        const auto choices = domains[klass];
        bool committed = false;
        for (const auto shift : choices) {
            solver.assign(klass, {shift});
            // Only this class's edges need a new look, since the others were consistent before the
            // choice.
            const auto outcome = solver.propagate(solver.edges_of(klass));
            if (outcome == Propagation::Consistent) {
                solver.clear_trail();
                committed = true;
                break;
            }
            solver.restore_trail();
            // An inconsistent try that used up the last revision also counts as exhausted, as the
            // next choice could not be checked.
            if (outcome == Propagation::Exhausted || solver.exhausted()) return exhausted();
        }
        // An empty domain ends here too, as it offers no choice.
        if (!committed) return false;
    }
    return true;
}

}  // namespace tarvel::arranger
