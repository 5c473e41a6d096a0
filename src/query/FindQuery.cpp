#include "query/FindQuery.h"

#include "common/WholeNumber.h"

#include <algorithm>
#include <array>
#include <mutex>

namespace {

// Marks of the folded text that no folded letter or digit can be: the mark of a number token, the slash
// that joins the digits of a fraction, and (while folding) a slash not yet known to stand between digits.
constexpr char16_t numberMark = 0xE000;
constexpr char16_t fractionMark = 0xE001;
constexpr char16_t slashMark = 0xE002;

// A number longer than this is no line, volume, issue or year; it is searched as a word only.
constexpr int maxNumberDigits = 18;

// Letters that compatibility forms do not take apart, written as a reader of English types them.
const char* specialLetter(char32_t c)
{
    switch (c) {
    case 0x00DF: // ß
    case 0x1E9E: // ẞ
        return "ss";
    case 0x00C6: // Æ
    case 0x00E6:
        return "ae";
    case 0x0152: // Œ
    case 0x0153:
        return "oe";
    case 0x00D8: // Ø
    case 0x00F8:
        return "o";
    case 0x0110: // Đ
    case 0x0111:
    case 0x00D0: // Ð
    case 0x00F0:
        return "d";
    case 0x0141: // Ł
    case 0x0142:
        return "l";
    case 0x00DE: // Þ
    case 0x00FE:
        return "th";
    case 0x0126: // Ħ
    case 0x0127:
        return "h";
    case 0x0131: // dotless i
        return "i";
    default:
        return nullptr;
    }
}

bool isMark(char32_t c)
{
    const QChar::Category cat = QChar::category(c);
    return cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining ||
           cat == QChar::Mark_Enclosing;
}

// One character folded, without the joining of fractions; appended to out.
void foldChar(char32_t c, QString& out)
{
    if (c < 0x80) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            out += QChar(char16_t(c));
        else if (c >= 'A' && c <= 'Z')
            out += QChar(char16_t(c - 'A' + 'a'));
        else if (c == '/')
            out += QChar(slashMark);
        else
            out += u' ';
        return;
    }
    if (const char* s = specialLetter(c)) {
        out += QLatin1String(s);
        return;
    }
    if (c == 0x2044 || c == 0x2215) { // fraction slash, division slash
        out += QChar(slashMark);
        return;
    }
    const QString one = QString::fromUcs4(&c, 1);
    if (QChar::decompositionTag(c) == QChar::Fraction) {
        // A vulgar fraction stands apart from a number before it: "3½" is "3 1/2".
        out += u' ';
        for (const char32_t d : one.normalized(QString::NormalizationForm_KD).toUcs4())
            foldChar(d, out);
        out += u' ';
        return;
    }
    const QString parts = one.normalized(QString::NormalizationForm_KD);
    if (parts.size() == 1 && parts[0].unicode() == c && !QChar::requiresSurrogates(c)) {
        if (isMark(c))
            return;
        const char32_t f = QChar::toCaseFolded(c);
        if (const char* s = specialLetter(f))
            out += QLatin1String(s);
        else if (QChar::isLetterOrNumber(f) && QChar::category(f) != QChar::Other_PrivateUse)
            out += QString::fromUcs4(&f, 1);
        else
            out += u' ';
        return;
    }
    for (const char32_t d : parts.toUcs4()) {
        if (d == c) { // no decomposition
            if (isMark(d))
                continue;
            const char32_t f = QChar::toCaseFolded(d);
            if (const char* s = specialLetter(f))
                out += QLatin1String(s);
            else if (QChar::isLetterOrNumber(f) && QChar::category(f) != QChar::Other_PrivateUse)
                out += QString::fromUcs4(&f, 1);
            else
                out += u' ';
        } else {
            foldChar(d, out);
        }
    }
}

// The folded form of every character of the Basic Multilingual Plane, worked out once.
class FoldTable {
public:
    FoldTable()
    {
        m_offsets[0] = 0;
        QString one;
        for (char32_t c = 0; c < 0x10000; ++c) {
            one.clear();
            if (c < 0xD800 || c > 0xDFFF)
                foldChar(c, one);
            else
                one = QStringLiteral(" ");
            m_text.append(one);
            m_offsets[c + 1] = uint32_t(m_text.size());
        }
    }
    QStringView of(char16_t c) const
    {
        return QStringView(m_text).mid(m_offsets[c], m_offsets[c + 1u] - m_offsets[c]);
    }

private:
    QString m_text;
    std::array<uint32_t, 0x10001> m_offsets{};
};

const FoldTable& foldTable()
{
    static const FoldTable table;
    return table;
}

bool isDigit(QChar c)
{
    return c.isDigit();
}

// A slash between two digits joins them into one word; any other slash is a blank.
void joinFractions(QString& s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != QChar(slashMark))
            continue;
        // Blanks around a fraction of a vulgar fraction's own were put there by folding, not typed.
        const bool joined = i > 0 && i + 1 < s.size() && isDigit(s[i - 1]) && isDigit(s[i + 1]);
        s[i] = joined ? QChar(fractionMark) : QChar(u' ');
    }
}

bool isSeparator(char32_t c)
{
    return QChar::isSpace(c) || QChar::category(c) == QChar::Other_Control;
}

bool allDigits(QStringView s)
{
    return isDigitsOnly(s);
}

// The value of a run of ASCII digits of at most maxNumberDigits; -1 otherwise.
qint64 numberValue(QStringView s)
{
    if (!allDigits(s) || s.size() > maxNumberDigits)
        return -1;
    return s.toLongLong();
}

QString quoted(const QString& token, bool prefix = false)
{
    return u'"' + token + u'"' + (prefix ? QStringLiteral("*") : QString());
}

const struct {
    const char* name;
    const char* columns;
} textFields[] = {
    {"author", "author_name"},
    {"subject", "subject"},
    {"title", "article_title"},
    {"notes", "{notes user_notes}"},
};

// The field operator at the start of a unit ("author:", "vol:", …): its name, or empty.
QString fieldOperator(QStringView unit)
{
    static const char* const names[] = {"author", "subject", "title", "notes", "vol", "issue", "year"};
    const qsizetype colon = unit.indexOf(u':');
    if (colon <= 0)
        return {};
    const QString name = unit.left(colon).toString().toLower();
    for (const char* n : names)
        if (name == QLatin1String(n))
            return name;
    return {};
}

// The years a year: operand asks for, or false when it is no year form.
bool parseYears(QStringView v, qint64& from, qint64& to)
{
    constexpr qint64 lowest = 0, highest = 999999999;
    auto number = [](QStringView s, qint64& n) {
        if (!allDigits(s) || s.size() > 9)
            return false;
        n = s.toLongLong();
        return true;
    };
    qint64 a = 0, b = 0;
    if (v.startsWith(u">=") && number(v.mid(2), a)) {
        from = a, to = highest;
    } else if (v.startsWith(u"<=") && number(v.mid(2), a)) {
        from = lowest, to = a;
    } else if (v.startsWith(u'>') && number(v.mid(1), a)) {
        from = a + 1, to = highest;
    } else if (v.startsWith(u'<') && number(v.mid(1), a)) {
        from = lowest, to = a - 1;
    } else if (v.endsWith(u's') && number(v.chopped(1), a) && a % 10 == 0) {
        from = a, to = a + 9; // a decade: 1910s
    } else if (const qsizetype dash = v.indexOf(u'-');
               dash > 0 && number(v.left(dash), a) && number(v.mid(dash + 1), b)) {
        from = std::min(a, b), to = std::max(a, b);
    } else if (number(v, a)) {
        from = to = a;
    } else {
        return false;
    }
    return true;
}

// The FTS5 expression of one term, without its exclusion.
QString termExpression(const FindTerm& t, const std::vector<qint64>& knownYears)
{
    switch (t.kind) {
    case FindTerm::Kind::Text: {
        const QString phrase = quoted(t.words.join(u' '), t.prefix);
        for (const auto& f : textFields)
            if (t.field == QLatin1String(f.name))
                return QLatin1String(f.columns) + QStringLiteral(" : ") + phrase;
        return phrase;
    }
    case FindTerm::Kind::Number: {
        QStringList any{quoted(t.words.join(u' '), true)};
        for (const char field : {'l', 'v', 'i', 'y'})
            any << quoted(numberToken(field, t.from));
        return u'(' + any.join(QStringLiteral(" OR ")) + u')';
    }
    case FindTerm::Kind::Volume:
        return quoted(numberToken('v', t.from));
    case FindTerm::Kind::Issue:
        return quoted(numberToken('i', t.from));
    case FindTerm::Kind::Year: {
        // The years of the calendar in the range; a decade whose every year is in it is one token.
        QStringList years;
        for (auto y = knownYears.begin(); y != knownYears.end(); ++y) {
            if (*y < t.from || *y > t.to)
                continue;
            const qint64 decade = *y / 10;
            auto end = y;
            bool whole = *y >= 0;
            while (end != knownYears.end() && *end / 10 == decade) {
                whole = whole && *end >= t.from && *end <= t.to;
                ++end;
            }
            if (whole && (y == knownYears.begin() || *(y - 1) / 10 != decade)) {
                years << quoted(numberToken('d', decade));
                y = end - 1;
                continue;
            }
            years << quoted(numberToken('y', *y));
        }
        if (years.isEmpty())
            return quoted(QChar(numberMark) + QStringLiteral("none"));
        return years.size() == 1 ? years.front() : u'(' + years.join(QStringLiteral(" OR ")) + u')';
    }
    }
    return {};
}

class Parser {
public:
    explicit Parser(const QString& text) : m_chars(text.toStdU32String()) {}

    std::vector<FindTerm> terms()
    {
        while (skipBlanks()) {
            const size_t start = m_pos;
            if (peekUnit() == U"OR" && !m_terms.empty() && !m_terms.back().excluded) {
                m_pos += 2;
                // An OR joins the terms either side of it; with nothing after it, it is a word.
                const size_t before = m_terms.size();
                if (skipBlanks())
                    readTerm();
                if (m_terms.size() > before && !m_terms[before].excluded) {
                    m_terms[before - 1].orWithNext = true;
                    continue;
                }
                m_terms.resize(before);
                m_pos = start + 2;
                addText(QStringLiteral("or"), false, {}, true);
                continue;
            }
            readTerm();
        }
        // A term typed twice counts once, the first keeping its place; the terms joined by OR stay as they
        // are.
        std::vector<FindTerm> unique;
        bool inGroup = false;
        for (const FindTerm& t : m_terms) {
            if (inGroup || t.orWithNext || std::find(unique.begin(), unique.end(), t) == unique.end())
                unique.push_back(t);
            inGroup = t.orWithNext;
        }
        return unique;
    }

private:
    bool skipBlanks()
    {
        while (m_pos < m_chars.size() && isSeparator(m_chars[m_pos]))
            ++m_pos;
        return m_pos < m_chars.size();
    }
    // The run of characters up to the next blank.
    std::u32string peekUnit() const
    {
        size_t end = m_pos;
        while (end < m_chars.size() && !isSeparator(m_chars[end]))
            ++end;
        return m_chars.substr(m_pos, end - m_pos);
    }
    // A word: up to a blank or a double quote.
    QString readWord()
    {
        const size_t start = m_pos;
        while (m_pos < m_chars.size() && !isSeparator(m_chars[m_pos]) && m_chars[m_pos] != U'"')
            ++m_pos;
        return QString::fromStdU32String(m_chars.substr(start, m_pos - start));
    }
    // A phrase after its opening quote: up to the closing one or the end; closed tells which.
    QString readPhrase(bool& closed)
    {
        ++m_pos;
        const size_t close = m_chars.find(U'"', m_pos);
        closed = close != std::u32string::npos;
        const size_t end = closed ? close : m_chars.size();
        QString s = QString::fromStdU32String(m_chars.substr(m_pos, end - m_pos));
        m_pos = closed ? close + 1 : end;
        return s;
    }

    void readTerm()
    {
        bool excluded = false;
        if (m_chars[m_pos] == U'-' && m_pos + 1 < m_chars.size() && !isSeparator(m_chars[m_pos + 1])) {
            excluded = true;
            ++m_pos;
        }
        const std::u32string unit = peekUnit();
        const QString op = fieldOperator(QString::fromStdU32String(unit));
        if (!op.isEmpty()) {
            const size_t afterOp = m_pos + size_t(op.size()) + 1;
            if (afterOp >= m_chars.size() || isSeparator(m_chars[afterOp]))
                return m_pos = afterOp, void(); // an operator with nothing after it asks nothing yet
            if (op == QLatin1String("vol") || op == QLatin1String("issue") || op == QLatin1String("year")) {
                const size_t save = m_pos;
                m_pos = afterOp;
                const QString value = readWord();
                if (numberTerm(op, value, excluded))
                    return;
                m_pos = save; // no number: the whole is text
            } else {
                m_pos = afterOp;
                textAt(excluded, op);
                return;
            }
        }
        textAt(excluded, {});
    }

    bool numberTerm(const QString& op, const QString& value, bool excluded)
    {
        FindTerm t;
        t.excluded = excluded;
        t.prefix = false;
        if (op == QLatin1String("year")) {
            if (!parseYears(value, t.from, t.to))
                return false;
            t.kind = FindTerm::Kind::Year;
        } else {
            t.from = numberValue(value);
            if (t.from < 0)
                return false;
            t.kind = op == QLatin1String("vol") ? FindTerm::Kind::Volume : FindTerm::Kind::Issue;
        }
        m_terms.push_back(t);
        return true;
    }

    // A word or a phrase at the current place.
    void textAt(bool excluded, const QString& field)
    {
        if (m_chars[m_pos] == U'"') {
            bool closed = false;
            const QString phrase = readPhrase(closed);
            addText(phrase, excluded, field, !closed);
        } else {
            const QString word = readWord();
            if (field.isEmpty() && !excluded) {
                const qint64 n = numberValue(word);
                if (n >= 0) {
                    FindTerm t;
                    t.kind = FindTerm::Kind::Number;
                    t.words = {word};
                    t.from = n;
                    m_terms.push_back(t);
                    return;
                }
            }
            addText(word, excluded, field, true);
        }
    }

    void addText(const QString& text, bool excluded, const QString& field, bool prefix)
    {
        const QStringList words = foldedWords(foldText(text));
        if (words.isEmpty())
            return;
        FindTerm t;
        t.excluded = excluded;
        t.field = field;
        t.prefix = prefix;
        // A fraction is a word of its own, so "3½" asks for the same words as "3 1/2"; other words that
        // one typed word folds into ("o'brien") stand together as a phrase.
        const bool hasFraction = std::any_of(words.begin(), words.end(),
                                             [](const QString& w) { return w.contains(fractionMark); });
        if (hasFraction) {
            for (const QString& w : words) {
                t.words = {w};
                m_terms.push_back(t);
            }
            return;
        }
        t.words = words;
        m_terms.push_back(t);
    }

    std::u32string m_chars;
    size_t m_pos = 0;
    std::vector<FindTerm> m_terms;
};

} // namespace

QString foldText(QStringView text)
{
    const FoldTable& table = foldTable();
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            foldChar(QChar::surrogateToUcs4(c, text[i + 1]), out);
            ++i;
        } else {
            out += table.of(c.unicode());
        }
    }
    joinFractions(out);
    return out;
}

std::string foldUtf8(const char* text, size_t size)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    if (std::all_of(p, p + size, [](unsigned char b) { return b < 0x80; })) {
        std::string out;
        out.reserve(size + 8);
        auto digit = [](unsigned char b) { return b >= '0' && b <= '9'; };
        for (size_t i = 0; i < size; ++i) {
            const unsigned char b = p[i];
            if ((b >= 'a' && b <= 'z') || digit(b))
                out += char(b);
            else if (b >= 'A' && b <= 'Z')
                out += char(b - 'A' + 'a');
            else if (b == '/' && i > 0 && i + 1 < size && digit(p[i - 1]) && digit(p[i + 1]))
                out += "\xee\x80\x81"; // the fraction mark
            else
                out += ' ';
        }
        return out;
    }
    return foldText(QString::fromUtf8(text, qsizetype(size))).toStdString();
}

QStringList foldedWords(QStringView text)
{
    QStringList words;
    for (const QStringView w : text.split(u' ', Qt::SkipEmptyParts))
        words << w.toString();
    return words;
}

QString numberToken(char field, qint64 value)
{
    return QChar(numberMark) + QLatin1Char(field) + QString::number(value);
}

QString everyArticleToken()
{
    return QChar(numberMark) + QStringLiteral("all");
}

std::vector<FindTerm> parseFindText(const QString& text)
{
    return Parser(text).terms();
}

QString ftsQuery(const std::vector<FindTerm>& terms, const std::vector<qint64>& knownYears)
{
    QStringList wanted, leftOut;
    QStringList group;
    for (const FindTerm& t : terms) {
        group << termExpression(t, knownYears);
        if (t.orWithNext)
            continue;
        const QString e =
            group.size() == 1 ? group.front() : u'(' + group.join(QStringLiteral(" OR ")) + u')';
        (t.excluded ? leftOut : wanted) << e;
        group.clear();
    }
    if (wanted.isEmpty() && leftOut.isEmpty())
        return {};
    QString q = wanted.isEmpty() ? quoted(everyArticleToken()) : wanted.join(QStringLiteral(" AND "));
    if (!leftOut.isEmpty())
        q = u'(' + q + QStringLiteral(") NOT (") + leftOut.join(QStringLiteral(" OR ")) + u')';
    return q;
}

std::vector<FindHighlight> highlightWords(const std::vector<FindTerm>& terms)
{
    std::vector<FindHighlight> h;
    for (const FindTerm& t : terms) {
        if (t.excluded || (t.kind != FindTerm::Kind::Text && t.kind != FindTerm::Kind::Number))
            continue;
        for (qsizetype i = 0; i < t.words.size(); ++i)
            h.push_back({t.words[i], t.prefix && i == t.words.size() - 1});
    }
    return h;
}
