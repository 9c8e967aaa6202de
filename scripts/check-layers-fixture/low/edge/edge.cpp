/*
 * Adds 1 to low() from the neighbouring core directory, giving 2.
 */
#include "low/edge/edge.hpp"
#include "low/core/low.hpp"

int edge() { return low() + 1; }
