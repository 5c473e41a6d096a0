#pragma once
#include <QString>
#include <QVariantList>

#include <vector>

// One term of what the user typed into the Find window: a word, or a run of words in double quotes that
// must stand together as a phrase.
struct FindTerm {
    QString text;        // as typed, without the quotes
    bool phrase = false; // quoted
    bool prefix = false; // its last word matches the start of a word
    QString number;      // for a word of digits only: its value without leading zeros; empty otherwise

    bool operator==(const FindTerm&) const = default;
};

// Splits the user's text into terms. Words are separated by blanks and control characters; a double quote
// opens a phrase that the next one closes (an unclosed phrase runs to the end of the text). The last term
// matches as a prefix unless it is a closed phrase. Terms without a letter or digit cannot match a word
// and are dropped, and a term typed twice counts once. Every character is text: no operator is recognised.
std::vector<FindTerm> parseFindText(const QString& text);

// The full-text query of the search index for the terms: every term must match (AND). Each term is one
// quoted string, so that its characters are only ever read as text, searched in the five text columns; a
// number also matches the numbers column exactly. Empty for no terms.
QString ftsQuery(const std::vector<FindTerm>& terms);

// The LIKE search of the terms over v_vek_idx: a condition and its parameters. Every term must be found in
// one of the five texts (its text between two %, with %, _ and \ escaped by \) or, for a number, be the line,
// volume, issue or year. The terms are joined as a balanced tree, so that any number of them stays within
// SQLite's limit on the depth of an expression. Empty for no terms.
struct LikeCondition {
    QString sql;
    QVariantList params;
};
LikeCondition likeCondition(const std::vector<FindTerm>& terms);
