/*
 * Adds 2 to high(); inline lets several sources include the definition.
 */
#pragma once
#include "high/high.hpp"
inline int built() { return high() + 2; }
