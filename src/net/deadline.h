#pragma once

#include <chrono>

// The moment by which a bounded network exchange gives up.
using TDeadline = std::chrono::steady_clock::time_point;
