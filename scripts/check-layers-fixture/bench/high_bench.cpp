/*
 * Exits with 0 only if high() returns 2, otherwise 1.
 */
#include "high/high.hpp"

int main() { return high() == 2 ? 0 : 1; }
