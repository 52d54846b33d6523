#pragma once

#include <QObject>

namespace talvex {

// For the start-up benchmark alone: installed on a window, it prints the
// monotonic clock in nanoseconds ("first-paint N") once the window's first
// paint has been handed to the screen, and ends the program.
class ExitAtFirstPaint : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_seen = false;
};

} // namespace talvex
