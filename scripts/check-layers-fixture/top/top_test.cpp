/*
 * Compares top() with built() and exits with 0 when they match.
 */
#include "top/top.hpp"
#include "support/builders.hpp"

int main() { return top() == built() ? 0 : 1; }
