/*
 * Adds 1 to the 1 from low(), so high() gives 2.
 */
#include "high/high.hpp"

int high() { return low() + 1; }
