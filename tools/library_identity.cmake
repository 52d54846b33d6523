# Writes the header that records a built library's identity (its size and
# SHA-256) for the program that loads it: cmake -DLIBRARY=<file>
# -DOUTPUT=<header> -P library_identity.cmake. The header is rewritten only
# when the identity changes, so an unchanged library recompiles nothing.
file(SIZE "${LIBRARY}" size)
file(SHA256 "${LIBRARY}" hash)
set(text "// Written at build time from the network library just linked.
#pragma once
#include \"maintenance/gui/NetworkParts.h\"

namespace talvex {

inline NetworkLibraryIdentity builtNetworkLibrary()
{
    return {${size}, QByteArrayLiteral(\"${hash}\")};
}

} // namespace talvex
")
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
