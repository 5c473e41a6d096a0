#include "widgets/DBEdit.h"

#include "common/Helpers.h"
#include "db/RecordSet.h"
#include "widgets/ErrorBox.h"

#include <QRegularExpressionValidator>
#include <QScopedValueRollback>

#include <algorithm>

namespace {
// QLineEdit's own default limit.
constexpr int kNoLimit = 32767;
} // namespace

DBEdit::DBEdit(QWidget* parent) : QLineEdit(parent)
{
    // Typing and pasting into an integer field take an optional sign and digits only.
    m_integerValidator =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[+-]?[0-9]*")), this);
    connect(&m_link, &FieldDataLink::refreshRequested, this, guard([this] { showField(); }));
    connect(&m_link, &FieldDataLink::writeRequested, this, guard([this] { m_link.write(text()); }));
    connect(this, &QLineEdit::textEdited, this, guard([this] {
                keepToLimit();
                m_link.userChanged();
            }));
    connect(this, &QLineEdit::textChanged, this, guard([this] {
                if (!m_showing)
                    m_link.changed();
            }));
}

void DBEdit::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    if (m_link.isModified())
        guarded([this] { m_link.write(text()); });
}

void DBEdit::keepToLimit()
{
    // The box's own maximum length counts UTF-16 units, twice the characters at most: what the user typed or
    // pasted beyond the field's characters is cut off here, never inside a character.
    if (m_limit <= 0 || codePoints(text()) <= m_limit)
        return;
    const int cursor = cursorPosition();
    setText(leftCodePoints(text(), m_limit));
    setCursorPosition(std::min(cursor, int(text().size())));
}

void DBEdit::showField()
{
    const QScopedValueRollback showing(m_showing, true);
    const FieldDef* f = m_link.field();
    m_limit = f && f->kind == FieldKind::VarChar && f->size > 0 ? f->size : 0;
    const int limit = m_limit > 0 ? std::min(2 * m_limit, kNoLimit) : kNoLimit;
    const QValidator* wanted = f && f->kind == FieldKind::Integer ? m_integerValidator : nullptr;
    if (validator() != wanted)
        setValidator(wanted);
    const QString value = m_link.text();
    if (limit == maxLength() && value == text())
        return;
    // Both set the text again, which puts the cursor at its end; each costs a new layout of the text.
    if (limit != maxLength())
        setMaxLength(limit);
    if (value != text())
        setText(value);
    // The start of a text wider than the box is what the user reads first.
    setCursorPosition(0);
}
