#include "widgets/MemoBox.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextDocument>
#include <QtMath>

#include <algorithm>

namespace {
// Room around the text: Qt's own for a memo of several lines, a narrow one for a single line.
constexpr qreal kMargin = 4;
constexpr qreal kOneLineMargin = 1;
} // namespace

MemoBox::MemoBox(QWidget* parent) : QPlainTextEdit(parent) {}

QString MemoBox::text() const
{
    QString raw = document()->toRawText();
    raw.replace(QChar::ParagraphSeparator, u'\n');
    raw.replace(QChar::LineSeparator, u'\n');
    return raw;
}

void MemoBox::resizeEvent(QResizeEvent* e)
{
    QPlainTextEdit::resizeEvent(e);
    if (height() != m_fittedHeight)
        fitToFont();
}

void MemoBox::changeEvent(QEvent* e)
{
    QPlainTextEdit::changeEvent(e);
    if (e->type() == QEvent::FontChange)
        fitToFont();
}

int MemoBox::lineHeight() const
{
    // The line spacing rounded up: rounded to the nearest pixel it can be a pixel short of the line.
    return qCeil(QFontMetricsF(font()).lineSpacing());
}

bool MemoBox::oneLineAt(int height) const
{
    return height < 2 * lineHeight() + 2 * frameWidth() + 2 * int(kMargin);
}

bool MemoBox::isOneLine() const
{
    // Before it was first laid out (a window not shown yet), the height given tells.
    return m_fittedHeight < 0 ? oneLineAt(height()) : m_oneLine;
}

void MemoBox::fitToFont()
{
    if (height() != m_fittedHeight)
        m_givenHeight = height();
    const int line = lineHeight();
    const int frame = 2 * frameWidth();
    m_oneLine = oneLineAt(m_givenHeight);

    const Qt::ScrollBarPolicy bars = m_oneLine ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
    setVerticalScrollBarPolicy(bars);
    setHorizontalScrollBarPolicy(bars);
    document()->setDocumentMargin(m_oneLine ? kOneLineMargin : kMargin);

    const int needed = line + frame + 2 * int(kOneLineMargin);
    m_fittedHeight = m_oneLine ? std::max(m_givenHeight, needed) : m_givenHeight;
    // The room left over lies half above the line, so that it stands in the middle.
    setViewportMargins(0, m_oneLine ? (m_fittedHeight - needed) / 2 : 0, 0, 0);
    if (height() != m_fittedHeight)
        resize(width(), m_fittedHeight);
}
