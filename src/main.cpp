// Talvex: the desktop program of a psychological testing office.
#include "app/gui/Main.h"
#include "NetworkLibraryIdentity.h"

int main(int argc, char** argv)
{
    // The network library this program was linked beside; no other is loaded.
    talvex::expectNetworkLibrary(talvex::builtNetworkLibrary());
    return talvex::Main(argc, argv);
}
