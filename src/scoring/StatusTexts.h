#pragma once
#include <QString>

// The status words of the T-score bands and the head of the unanswered-items message.
namespace talvex::scoring::texts {

inline const QString StatusVeryLow = QStringLiteral("بسيار پايين");
inline const QString StatusLow = QStringLiteral("پايين");
inline const QString StatusAverage = QStringLiteral("متوسط");
inline const QString StatusHigh = QStringLiteral("بالا");
inline const QString StatusVeryHigh = QStringLiteral("بسيار بالا");
inline const QString UnansweredHead = QStringLiteral("شما به سوالات زير پاسخ نداده ايد ");

} // namespace talvex::scoring::texts
