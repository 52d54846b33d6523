// A network library of another build, as far as the program can tell: a
// shared library with the entry the program resolves. Mapping it at all would
// run its initialiser, which ends the process, so a test that survives never
// mapped it.
#include <cstdlib>

namespace {
[[gnu::constructor]] void mapped()
{
    std::abort();
}
} // namespace

extern "C" [[gnu::visibility("default")]] const void* talvexNetworkParts()
{
    return reinterpret_cast<const void*>(16);
}
