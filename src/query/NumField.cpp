/*
 * Checks the characters of a number box and spaces out its keywords, without judging the grammar:
 * "3 <" passes here and is left for parseNumCondition() to refuse. For example, "3OR4" is lowered
 * to "3or4", its working copy becomes "3 4" and passes, and the box ends as "3 or 4".
 */
#include "query/NumField.h"

#include "common/Helpers.h"

#include <array>

namespace {

const std::array<QString, 6> keywords = {QStringLiteral("and"), QStringLiteral("between"),
                                         QStringLiteral("or"),  QStringLiteral("in"),
                                         QStringLiteral("not"), QStringLiteral("null")};

const QString accepted = QStringLiteral("1234567890<> ");

bool isBlankOrControl(QChar c)
{
    const char16_t u = c.unicode();
    return u <= 0x20 || (u >= 0x7f && u <= 0x9f);
}

// Lower-cases A to Z only (other letters keep their case) and trims blanks and control characters.
QString normalised(const QString& typed)
{
    qsizetype begin = 0, end = typed.size();
    // A text of blanks alone moves begin up to end, so the result is empty.
    while (begin < end && isBlankOrControl(typed[begin]))
        ++begin;
    while (end > begin && isBlankOrControl(typed[end - 1]))
        --end;
    QString text = typed.mid(begin, end - begin);
    for (QChar& c : text)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    return text;
}

} // namespace

NumFieldResult parseNumField(const QString& typed)
{
    NumFieldResult out;
    out.boxText = normalised(typed);

    QString working = out.boxText;
    for (const QString& kw : keywords)
        working.replace(kw, QStringLiteral(" "));

    for (const QChar c : working)
        if (InStr(accepted, QString(c), 1) == 0)
            return out;

    out.passes = true;
    out.result = working;
    for (const QString& kw : keywords)
        out.boxText.replace(kw, u' ' + kw + u' ');
    return out;
}
