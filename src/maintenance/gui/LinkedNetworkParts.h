#pragma once
#include "maintenance/gui/NetworkParts.h"

namespace talvex {

// The network parts made of the network code this binary carries: what the
// network library hands to the program, and what tests that link the code
// hand to useNetworkParts().
const NetworkParts& linkedNetworkParts();

} // namespace talvex
