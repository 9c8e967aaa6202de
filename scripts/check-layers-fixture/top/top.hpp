/*
 * Declares top() and, through high.hpp, brings in high() and low().
 */
#pragma once
#include "high/high.hpp"
int top();
