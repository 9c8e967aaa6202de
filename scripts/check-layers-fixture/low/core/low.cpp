/*
 * Returns the constant 1 that high() and edge() add to.
 */
#include "low/core/low.hpp"

int low() { return 1; }
