#pragma once
#include <QList>
#include <QString>

#include <optional>

// A condition on one number column, read from the text of a number criteria box after parseNumField().
struct NumCondition {
    QString sql;           // with a '?' placeholder for each number, e.g. "issue > ? and issue < ?"
    QString sqlForLog;     // the same with the numbers written out, e.g. "issue > 3 and issue < 10"
    QList<qint64> numbers; // the values of the placeholders, in order
};

// The limits of a condition, which keep its SQL within what SQLite accepts: "not"s written in a row, and
// terms (each number of an "in" list counts as one).
constexpr int kMaxConditionDepth = 50;
constexpr int kMaxConditionTerms = 500;

// Why a text is no condition.
enum class ConditionFault { None, Grammar, TooDeep, TooManyTerms };

// Reads a condition of this grammar (tokens are separated by blanks, or end where a run of digits, of
// letters or of the signs < > ends):
//   condition := term { ("and" | "or") term }
//   term      := "not" term | number | "<" number | ">" number | "<>" number
//              | "between" number "and" number | "in" number { number } | "null"
// and writes it as SQL on column:
//   n -> "col = ?", < n -> "col < ?", > n -> "col > ?", <> n -> "col <> ?",
//   between a and b -> "col between ? and ?", in a b c -> "col in (?, ?, ?)", null -> "col is null",
//   not t -> "not (t)", not not t -> "not not (t)" and so on (SQL's NOT binds looser than a comparison,
//   so a run of nots needs one pair of brackets only), and / or -> " and " / " or " between the terms
//   (SQL's precedence: and before or).
// A number is a run of decimal digits that fits a 64-bit integer. nullopt when the text does not follow
// the grammar or goes past a limit; then fault, when given, says which. The parser does not recurse.
std::optional<NumCondition> parseNumCondition(const QString& text, const QString& column,
                                              ConditionFault* fault = nullptr);
