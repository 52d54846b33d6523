// The network library's one entry: the program resolves it by name once it
// has loaded the library, and asks for everything else through the parts.
#include "maintenance/gui/LinkedNetworkParts.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT const talvex::NetworkParts* talvexNetworkParts()
{
    return &talvex::linkedNetworkParts();
}
