/*
 * Declares edge() without including low.hpp, which only its source needs.
 */
#pragma once
int edge();
