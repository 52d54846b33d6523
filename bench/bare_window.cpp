// The reference of the start-up benchmark: a bare Qt window of the main
// window's size, in its fonts and direction, with the application's look,
// that prints the monotonic clock ("first-paint N", nanoseconds) once its
// first paint has been handed to the screen, and ends.
#include "gui/AppLook.h"
#include "gui/FirstPaint.h"
#include "gui/Twips.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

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
