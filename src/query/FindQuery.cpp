#include "query/FindQuery.h"

#include "common/WholeNumber.h"

#include <QStringView>

#include <algorithm>
#include <functional>

namespace {

// The text columns of the search index, and the column that holds an article's numbers.
const QString textColumns = QStringLiteral("{article_title notes user_notes author_name subject}");
const QString numbersColumn = QStringLiteral("numbers");

// A number longer than this is no line, volume, issue or year; it is searched as a word only.
constexpr int maxNumberDigits = 18;

bool isSeparator(char32_t c)
{
    return QChar::isSpace(c) || QChar::category(c) == QChar::Other_Control;
}

bool hasLetterOrDigit(QStringView text)
{
    for (const char32_t c : text.toUcs4())
        if (QChar::isLetterOrNumber(c))
            return true;
    return false;
}

QString numberOf(const QString& word)
{
    if (word.size() > maxNumberDigits || !isDigitsOnly(word))
        return {};
    qsizetype firstNonZero = 0;
    while (firstNonZero < word.size() - 1 && word[firstNonZero] == u'0')
        ++firstNonZero;
    return word.mid(firstNonZero);
}

// The term as one FTS5 string: between double quotes, with each double quote doubled.
QString ftsString(const FindTerm& term)
{
    QString s = u'"' + QString(term.text).replace(u'"', QStringLiteral("\"\"")) + u'"';
    if (term.prefix)
        s += u'*';
    return s;
}

QString likePattern(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size() + 2);
    escaped += u'%';
    for (const QChar c : text) {
        if (c == u'%' || c == u'_' || c == u'\\')
            escaped += u'\\';
        escaped += c;
    }
    escaped += u'%';
    return escaped;
}

} // namespace

std::vector<FindTerm> parseFindText(const QString& text)
{
    std::vector<FindTerm> terms;
    const std::u32string chars = text.toStdU32String();
    bool closedPhraseLast = false;
    size_t i = 0;
    auto add = [&terms](const std::u32string& run, bool phrase) {
        FindTerm term;
        term.text = QString::fromStdU32String(run);
        term.phrase = phrase;
        if (!hasLetterOrDigit(term.text))
            return false;
        if (!phrase)
            term.number = numberOf(term.text);
        terms.push_back(term);
        return true;
    };
    while (i < chars.size()) {
        if (isSeparator(chars[i])) {
            ++i;
            continue;
        }
        if (chars[i] == U'"') {
            const size_t close = chars.find(U'"', i + 1);
            const size_t end = close == std::u32string::npos ? chars.size() : close;
            std::u32string run = chars.substr(i + 1, end - i - 1);
            // Blanks and control characters inside a phrase only separate its words.
            std::replace_if(run.begin(), run.end(), isSeparator, U' ');
            if (add(run, true))
                closedPhraseLast = close != std::u32string::npos;
            i = close == std::u32string::npos ? chars.size() : close + 1;
            continue;
        }
        size_t end = i;
        while (end < chars.size() && !isSeparator(chars[end]) && chars[end] != U'"')
            ++end;
        if (add(chars.substr(i, end - i), false))
            closedPhraseLast = false;
        i = end;
    }
    if (!terms.empty() && !(terms.back().phrase && closedPhraseLast))
        terms.back().prefix = true;
    // A term typed twice counts once; the first keeps its place.
    std::vector<FindTerm> unique;
    for (const FindTerm& t : terms)
        if (std::find(unique.begin(), unique.end(), t) == unique.end())
            unique.push_back(t);
    return unique;
}

QString ftsQuery(const std::vector<FindTerm>& terms)
{
    QStringList parts;
    for (const FindTerm& term : terms) {
        QString part = textColumns + QStringLiteral(" : ") + ftsString(term);
        if (!term.number.isEmpty())
            part = u'(' + part + QStringLiteral(" OR ") + numbersColumn + QStringLiteral(" : \"") +
                   term.number + QStringLiteral("\")");
        parts << part;
    }
    return parts.join(QStringLiteral(" AND "));
}

LikeCondition likeCondition(const std::vector<FindTerm>& terms)
{
    LikeCondition c;
    QStringList pieces;
    for (const FindTerm& term : terms) {
        c.params << likePattern(term.text);
        const QString p = QStringLiteral("?%1").arg(c.params.size());
        QString piece = QStringLiteral("(article_title like %1 escape '\\' or notes like %1 escape '\\' or "
                                       "user_notes like %1 escape '\\' or author_name like %1 escape '\\' or "
                                       "subject like %1 escape '\\'")
                            .arg(p);
        if (!term.number.isEmpty()) {
            c.params << term.number.toLongLong();
            piece += QStringLiteral(" or line = %1 or volume = %1 or issue = %1 or year = %1")
                         .arg(QStringLiteral("?%1").arg(c.params.size()));
        }
        pieces << piece + u')';
    }
    // Joins pieces [from, to) as a balanced tree of ANDs.
    const std::function<QString(qsizetype, qsizetype)> join = [&](qsizetype from, qsizetype to) {
        if (to - from == 1)
            return pieces[from];
        const qsizetype middle = from + (to - from) / 2;
        return u'(' + join(from, middle) + QStringLiteral(" and ") + join(middle, to) + u')';
    };
    if (!pieces.isEmpty())
        c.sql = join(0, pieces.size());
    return c;
}
