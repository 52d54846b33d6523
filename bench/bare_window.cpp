// The reference of the start-up benchmark: a bare Qt window of the main
// window's size, in its fonts and direction, with the application's look,
// that prints the monotonic clock ("first-paint N", nanoseconds) once its
// first paint has been handed to the screen, and ends.
#include "gui/AppLook.h"
#include "gui/Twips.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>

namespace {

class ExitAtFirstPaint : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            QTimer::singleShot(0, this, [] {
                const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count();
                std::printf("first-paint %lld\n", static_cast<long long>(ns));
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

} // namespace

int main(int argc, char** argv)
{
    using namespace talvex;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Talvex"));
    setUpApplicationLook();
    QWidget w;
    w.setFixedSize(twips(10425), twips(8145));
    // The two faces the main window opens with: the clinic line's and the
    // buttons' (the application font).
    auto* clinic = new QLabel(QStringLiteral("مركز مشاوره آرامش"), &w);
    QFont big(QStringLiteral("B Nazanin"));
    big.setPointSize(16);
    big.setBold(true);
    clinic->setFont(big);
    placeTwips(clinic, 1080, 120, 9255, 555);
    auto* caption = new QLabel(QStringLiteral("ثبت نام آزمودني"), &w);
    placeTwips(caption, 7920, 1025, 2235, 555);
    w.installEventFilter(new ExitAtFirstPaint(&w));
    w.show();
    return app.exec();
}
