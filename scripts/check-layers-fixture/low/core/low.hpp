/*
 * Declares low(), the value the other functions here build on.
 */
#pragma once
int low();
