/*
 * Declares high() and passes low() on to whoever includes it.
 */
#pragma once
#include "low/core/low.hpp"
int high();
