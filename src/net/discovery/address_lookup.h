#pragma once

#include <chrono>
#include <string>

// What every way of looking up the public address shares: the moment by which it gives up,
// and its answer.

using TDeadline = std::chrono::steady_clock::time_point;

// The address text, or why there is none (a short English reason).
struct TAddressAnswer {
    bool Found = false;
    std::string Text; // the address when Found, else the reason
};
