#pragma once
#include <QString>
#include <array>
#include <optional>

namespace talvex::keying {

// The 134 direct-keyed items among 1..240, followed by item 241. Every other
// item of 1..240 is reverse-keyed.
extern const std::array<int, 135> DirectKeyedItems;

constexpr int ItemCount = 243;
constexpr int PersonalityItems = 240;

// Responses on the five-step agreement scale.
enum Response { StronglyDisagree = 0, Disagree = 1, Neutral = 2, Agree = 3, StronglyAgree = 4 };

bool isDirectKeyed(int item);

// The stored code of a response (0..4) on item 1..241: the response itself on a
// direct-keyed item, 4 minus it on a reverse-keyed one.
QString keyResponse(int item, int response);

// The response a stored code stands for; nothing for the empty text (or a code
// that is not one of "0".."4").
std::optional<int> readBack(int item, const QString& code);

// Items 242 and 243: "1" for yes, "2" for no.
QString yesNoCode(bool yes);

// Whether a text may stand in an item's column: "" or "0".."4" for items
// 1..241; "", "1", "2" for 242 and 243. Every writer checks with this.
bool isValidStoredCode(int item, const QString& code);

struct Column {
    int table;      // 1, 2 or 3 (Answer1..Answer3)
    QString tableName;
    QString column; // the item number as text
};
// The table and column of item 1..243.
Column columnOf(int item);

} // namespace talvex::keying
