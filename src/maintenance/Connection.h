#pragma once
#include <functional>

namespace talvex {

// Whether the system reports a connection to the network: false only when it
// reports none at all. A system that cannot tell counts as connected, so that
// the check is tried and fails on its own. Sends nothing.
bool IsInternetConnected();

// Where a window asks the question above; tests put an answer of their own.
using ConnectionProbe = std::function<bool()>;

} // namespace talvex
