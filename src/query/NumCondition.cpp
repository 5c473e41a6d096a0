/*
 * Turns the text of a number criterion into SQL in two passes: tokens() cuts it into numbers,
 * signs and words, then Parser walks these once from left to right. Its methods follow the grammar
 * downwards, from condition() through term() and plainTerm() to number(), sharing the position
 * m_pos and writing SQL as they go. A failure therefore leaves half-written SQL behind, which
 * parse() drops.
 */
#include "query/NumCondition.h"

#include <QStringList>

namespace {

enum class TokenKind { Number, Sign, Word };

struct Token {
    TokenKind kind;
    QString text;
};

// ASCII digits only, where QChar::isDigit would also take the digits of other scripts.
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}
bool isSign(QChar c)
{
    return c == u'<' || c == u'>';
}

// Splits the text into runs of digits, signs ("<", ">", "<>") and letters; nullopt on any other character.
std::optional<QList<Token>> tokens(const QString& text)
{
    QList<Token> out;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == u' ') {
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        TokenKind kind;
        if (isDigit(c)) {
            kind = TokenKind::Number;
            while (j < text.size() && isDigit(text[j]))
                ++j;
        } else if (isSign(c)) {
            kind = TokenKind::Sign;
            // Only "<>" joins into one sign; "><" gives two, and the parser then fails for want of
            // a number after the first.
            if (c == u'<' && j < text.size() && text[j] == u'>')
                ++j;
        } else if (c.isLetter()) {
            kind = TokenKind::Word;
            while (j < text.size() && text[j].isLetter())
                ++j;
        } else {
            return std::nullopt;
        }
        // For example, "3 or <>4" gives Number 3, Word or, Sign <>, Number 4.
        out.append({kind, text.mid(i, j - i)});
        i = j;
    }
    return out;
}

// Descent over the tokens, with a loop for each repetition; every method returns false when the grammar
// is not followed or a limit is passed (m_fault says which).
class Parser {
public:
    Parser(QList<Token> tokens, QString column) : m_tokens(std::move(tokens)), m_column(std::move(column)) {}

    std::optional<NumCondition> parse(ConditionFault* fault)
    {
        NumCondition out;
        // Tokens left over are an error too: in "3 4" the term ends after 3 and the 4 remains.
        const bool ok = condition(out) && m_pos == m_tokens.size();
        // Only the limits set a fault on their way out; a plain false from any method means the
        // grammar was not followed.
        if (!ok && m_fault == ConditionFault::None)
            m_fault = ConditionFault::Grammar;
        if (fault)
            *fault = m_fault;
        if (!ok)
            return std::nullopt;
        return out;
    }

private:
    bool condition(NumCondition& out)
    {
        if (!term(out))
            return false;
        // The "and" inside a between never reaches this loop, as plainTerm() consumes it: "between
        // 3 and 5 and 7" is two terms.
        while (isWord("and") || isWord("or")) {
            append(out, u' ' + m_tokens[m_pos++].text + u' ');
            if (!term(out))
                return false;
        }
        return true;
    }

    bool term(NumCondition& out)
    {
        int nots = 0;
        for (; isWord("not"); ++m_pos)
            if (++nots > kMaxConditionDepth)
                return fail(ConditionFault::TooDeep);
        if (!countTerm())
            return false;
        // With two nots, one comes from repeated(1) and the other with the bracket: "not not
        // (issue = ?)".
        if (nots > 0)
            append(out, QStringLiteral("not ").repeated(nots - 1) + QStringLiteral("not ("));
        if (!plainTerm(out))
            return false;
        if (nots > 0)
            append(out, QStringLiteral(")"));
        return true;
    }

    bool plainTerm(NumCondition& out)
    {
        if (isWord("null")) {
            ++m_pos;
            append(out, m_column + QStringLiteral(" is null"));
            return true;
        }
        if (isWord("between")) {
            ++m_pos;
            append(out, m_column + QStringLiteral(" between "));
            if (!number(out))
                return false;
            if (!isWord("and"))
                return false;
            ++m_pos;
            append(out, QStringLiteral(" and "));
            return number(out);
        }
        if (isWord("in")) {
            ++m_pos;
            append(out, m_column + QStringLiteral(" in ("));
            if (!number(out))
                return false;
            // term() has already counted the first number, so only the further ones are counted
            // here; "in 3 4 5" makes three terms.
            while (is(TokenKind::Number)) {
                append(out, QStringLiteral(", "));
                if (!countTerm() || !number(out))
                    return false;
            }
            append(out, QStringLiteral(")"));
            return true;
        }
        if (is(TokenKind::Sign)) {
            append(out, m_column + u' ' + m_tokens[m_pos++].text + u' ');
            return number(out);
        }
        // A bare number means equality. A stray word or the end of the text also arrives here, and
        // number() turns it down.
        append(out, m_column + QStringLiteral(" = "));
        return number(out);
    }

    // The 500th term is still accepted. fail() returns false, so one expression both tests the
    // limit and records the fault.
    bool countTerm() { return ++m_terms <= kMaxConditionTerms || fail(ConditionFault::TooManyTerms); }

    bool fail(ConditionFault fault)
    {
        m_fault = fault;
        return false;
    }

    bool number(NumCondition& out)
    {
        if (!is(TokenKind::Number))
            return false;
        bool ok = false;
        // The conversion fails above 9223372036854775807, which is then reported as a grammar
        // fault.
        const qint64 n = m_tokens[m_pos++].text.toLongLong(&ok);
        if (!ok)
            return false;
        // The placeholder and its value are added together, which keeps the n-th '?' matched to
        // the n-th entry of numbers.
        out.sql += u'?';
        out.sqlForLog += QString::number(n);
        out.numbers.append(n);
        return true;
    }

    void append(NumCondition& out, const QString& fixed)
    {
        out.sql += fixed;
        out.sqlForLog += fixed;
    }

    // False at the end of the tokens, so a caller may read m_tokens[m_pos] once this has returned
    // true.
    bool is(TokenKind kind) const { return m_pos < m_tokens.size() && m_tokens[m_pos].kind == kind; }
    // The comparison is exact, so keywords must already be in lower case, as parseNumField()
    // leaves them.
    bool isWord(const char* word) const
    {
        return is(TokenKind::Word) && m_tokens[m_pos].text == QLatin1String(word);
    }

    QList<Token> m_tokens;
    QString m_column;
    qsizetype m_pos = 0;
    int m_terms = 0;
    ConditionFault m_fault = ConditionFault::None;
};

} // namespace

// The column name becomes part of the SQL itself, not a parameter, so it must be a fixed name and
// not typed text.
std::optional<NumCondition> parseNumCondition(const QString& text, const QString& column,
                                              ConditionFault* fault)
{
    std::optional<QList<Token>> t = tokens(text);
    if (!t) {
        // The parser does not run in this case, so the fault has to be set here.
        if (fault)
            *fault = ConditionFault::Grammar;
        return std::nullopt;
    }
    return Parser(std::move(*t), column).parse(fault);
}
