/*
 * Converts a QDate to a Persian solar year, month and day through ICU's Persian calendar, and
 * formats the result in one of five text styles using fixed month and weekday name tables. toSolar
 * builds a GMT calendar on each call and sets it to noon of the given day. SolarDate calls toSolar
 * and then picks a layout by style. A zero year from toSolar marks a failure, and SolarDate then
 * gives the empty text.
 */
#include "base/SolarDate.h"

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <memory>

namespace talvex {

namespace {
// Indexed by the solar month minus one, so month 1 reads the first entry.
const char16_t* const kMonths[12] = {u"فروردين", u"ارديبهشت", u"خرداد", u"تير",  u"مرداد", u"شهريور",
                                      u"مهر",     u"آبان",     u"آذر",   u"دي",   u"بهمن",  u"اسفند"};
// Sunday first.
const char16_t* const kWeekdays[7] = {u"يکشنبه", u"دوشنبه", u"سه شنبه", u"چهارشنبه", u"پنجشنبه", u"جمعه", u"شنبه"};

// Zero-pads to width two: 5 gives "05", and 12 stays "12".
QString two(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }
} // namespace

SolarYmd toSolar(const QDate& date)
{
    // The standard (astronomically based) Persian calendar as ICU computes it;
    // noon UTC keeps the day whatever the local zone.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::TimeZone> gmt(icu::TimeZone::createTimeZone("GMT"));
    // createInstance takes ownership of the zone it is given, so a clone goes in while gmt stays
    // owned by its unique_ptr.
    std::unique_ptr<icu::Calendar> cal(
        icu::Calendar::createInstance(gmt->clone(), icu::Locale("fa_IR@calendar=persian"), status));
    // A default SolarYmd has year 0, which SolarDate treats as failure.
    if (U_FAILURE(status) || !cal)
        return {};
    const qint64 jd = date.toJulianDay();
    // For example, 1970-01-02 is Julian day 2440589, giving unixDays 1 and millis 86400000 +
    // 43200000, which is noon of that day.
    const qint64 unixDays = jd - 2440588; // 1970-01-01
    const UDate millis = static_cast<double>(unixDays) * 86400000.0 + 43200000.0;
    cal->setTime(millis, status);
    SolarYmd out;
    // The extended year is a single running count, with no era split.
    out.year = cal->get(UCAL_EXTENDED_YEAR, status);
    out.month = cal->get(UCAL_MONTH, status) + 1;
    out.day = cal->get(UCAL_DATE, status);
    if (U_FAILURE(status))
        return {};
    return out;
}

QString SolarDate(const QDate& date, int style)
{
    // An invalid date or an out-of-range style returns empty before ICU is touched.
    if (!date.isValid() || style < 0 || style > 4)
        return {};
    const SolarYmd s = toSolar(date);
    if (s.year == 0)
        return {};
    const QString month = QString::fromUtf16(kMonths[s.month - 1]);
    // Qt's Sunday is 7, and 7 % 7 is 0, the first entry; Monday 1 reads the second entry.
    const QString weekday = QString::fromUtf16(kWeekdays[date.dayOfWeek() % 7]); // Qt: Monday 1 .. Sunday 7
    const QString y = QString::number(s.year), m = QString::number(s.month), d = QString::number(s.day);
    switch (style) {
    case 0: return y + u'/' + two(s.month) + u'/' + two(s.day);
    case 1: return d + u' ' + month + u' ' + y;
    case 2: return weekday + u' ' + y + u'/' + m + u'/' + d;
    case 3: return weekday + u' ' + d + u' ' + month + u' ' + y;
    case 4: return y + u'.' + m + u'.' + d;
    }
    return {};
}

} // namespace talvex
