// The run-time clock in hundredths of a second.
#pragma once

#include <cstdint>

std::int32_t clock_hundredths();
