#pragma once
#include <QString>

namespace talvex {

// Outcome of a write or an open: either success or the reason it failed, so
// that a window never reports success after a failure.
struct Result {
    bool ok = true;
    QString error;

    static Result success() { return {}; }
    static Result failure(const QString& why) { return {false, why}; }
    explicit operator bool() const { return ok; }
};

} // namespace talvex
