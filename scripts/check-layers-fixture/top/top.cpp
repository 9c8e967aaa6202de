#include "top/top.hpp"
#include "low/core/low.hpp"  // through high

int top() { return high() + low(); }
