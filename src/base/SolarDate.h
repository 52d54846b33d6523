#pragma once
#include <QDate>
#include <QString>

namespace talvex {

// A date as solar (Jalali) calendar text:
//   0  1399/04/05            (two-digit month and day)
//   1  5 تير 1399
//   2  پنجشنبه 1399/4/5
//   3  پنجشنبه 5 تير 1399
//   4  1399.4.5
// Any other style gives the empty text.
QString SolarDate(const QDate& date, int style = 0);

struct SolarYmd {
    int year = 0;
    int month = 0; // 1..12
    int day = 0;   // 1..31
};
SolarYmd toSolar(const QDate& date);

} // namespace talvex
