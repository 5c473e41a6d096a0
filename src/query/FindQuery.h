#pragma once
#include <QString>
#include <QStringList>
#include <QStringView>

#include <string>
#include <vector>

// Text as the Find window compares it: Unicode compatibility forms (ligatures, full-width and superscript
// letters) taken apart, letter case folded, accents removed, and ß, æ, œ, ø, đ, ł, þ written as ss, ae, oe,
// o, d, l, th. Every character that is neither a letter nor a digit becomes a blank, except a slash between
// two digits, which joins them into one word ("1/2"); a vulgar fraction ("½") is a word of its own, the same
// as its typed form.
QString foldText(QStringView text);
// The same for UTF-8 bytes, giving UTF-8 (the search index folds the texts of the file with it). Bytes that
// are no valid UTF-8 read as blanks.
std::string foldUtf8(const char* text, size_t size);
// The words of a folded text.
QStringList foldedWords(QStringView text);

// The token of the search index that stands for a number field of an article ("l" line, "v" volume,
// "i" issue, "y" year, "d" the decade of the year: the year divided by ten) holding value, and the token that
// every article holds. No folded text can hold them.
QString numberToken(char field, qint64 value);
QString everyArticleToken();

// One thing the user asked for in the Find window.
struct FindTerm {
    enum class Kind {
        Text,   // words of the texts: every word a prefix unless quoted, a phrase when quoted
        Number, // a bare number: a word of the texts or the line, volume, issue or year
        Volume, // vol:N
        Issue,  // issue:N
        Year,   // year:N, year:N-M, year:Ns, year:>N, year:<N, year:>=N, year:<=N
    };
    Kind kind = Kind::Text;
    QStringList words;       // folded; for Text several words make a phrase
    bool prefix = true;      // the last word matches the start of a word
    QString field;           // for Text: "author", "subject", "title" or "notes"; empty for every text
    bool excluded = false;   // -term: articles holding it are left out
    qint64 from = 0, to = 0; // Number, Volume, Issue: the value in from; Year: the range from..to
    bool orWithNext = false; // OR stands between this term and the next one

    bool operator==(const FindTerm&) const = default;
};

// Splits what the user typed into terms; never fails. Words are separated by blanks; a double quote opens
// a phrase that the next one closes (an unclosed phrase runs to the end, its last word a prefix). A word
// or phrase may start with "-" (leave out) and with author:, subject:, title: or notes:; vol:, issue: and
// year: take numbers; an OR between two terms joins them. Anything else is text, and a term that folds to no
// word is dropped.
std::vector<FindTerm> parseFindText(const QString& text);

// The FTS5 query of the search index for the terms, given the years the calendar holds (for year ranges);
// empty when the terms ask for nothing. Every token is quoted, so no character of the user's is syntax.
QString ftsQuery(const std::vector<FindTerm>& terms, const std::vector<qint64>& knownYears);

// The folded words that a search for the terms looks for in the texts, for showing where they are; each
// with whether it matches the start of a word only.
struct FindHighlight {
    QString word;
    bool prefix;
};
std::vector<FindHighlight> highlightWords(const std::vector<FindTerm>& terms);
