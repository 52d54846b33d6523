#pragma once
// Boxes that hold the program in a nested event loop while they are open, as
// a real modal box does until it is answered with OK, and an outer event loop
// like the program's own to run a case in.
#include "ScriptedPrompts.h"
#include "maintenance/HttpGet.h"

#include <QEventLoop>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace talvex::test {

// A message box stays open for a while with its own event loop running. A box
// opened from a reply's own signal must find that reply still there when it
// closes, since the code that sent the signal goes on using it: the replies
// of the box's owner that were deleted while it was open are counted.
// Its owner window must be there too when it returns (a window deleted under
// its own box takes the box with it): owners deleted while it was open are
// counted as well.
struct ModalPrompts : ScriptedPrompts {
    int openMs = 200;
    int repliesGoneUnderABox = 0;
    int ownersGoneUnderABox = 0;
    // Run from inside the box's own event loop, as soon as it turns (what a
    // screen reader does to the window under the box, for one).
    std::function<void(QWidget* owner)> whileOpen;

    void message(QWidget* owner, const Box& box) override
    {
        ScriptedPrompts::message(owner, box);
        QList<QPointer<HttpGet>> replies;
        if (owner)
            for (HttpGet* r : owner->findChildren<HttpGet*>())
                replies << r;
        const QPointer<QWidget> ownerHere(owner);
        QEventLoop modal;
        if (whileOpen)
            QTimer::singleShot(0, &modal, [this, owner] { whileOpen(owner); });
        QTimer::singleShot(openMs, &modal, &QEventLoop::quit);
        modal.exec();
        for (const QPointer<HttpGet>& r : replies)
            repliesGoneUnderABox += r.isNull();
        ownersGoneUnderABox += owner && ownerHere.isNull();
    }
};

// Runs an event loop, as the program's own runs (not a test's wait), until a
// condition holds or the time runs out; whether the condition holds.
inline bool runLoopUntil(const std::function<bool()>& done, int timeoutMs)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(10);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

} // namespace talvex::test
