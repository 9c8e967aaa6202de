#pragma once
// The visitor of a std::variant built from lambdas, one per alternative. The deduction guide lets
// compilers without aggregate deduction from braces (clang 16) build it too.

namespace tarvel::base {

template <class... Visitors>
struct Overloaded : Visitors... {
    using Visitors::operator()...;
};
template <class... Visitors>
Overloaded(Visitors...) -> Overloaded<Visitors...>;

}  // namespace tarvel::base
