#include "widgets/DBMemo.h"

#include "common/Helpers.h"
#include "db/FieldDef.h"
#include "widgets/ErrorBox.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScopedValueRollback>

#include <algorithm>
#include <limits>
#include <memory>

DBMemo::DBMemo(QWidget* parent) : MemoBox(parent)
{
    setTabChangesFocus(true);
    connect(&m_link, &FieldDataLink::refreshRequested, this, guard([this] { showField(); }));
    connect(&m_link, &FieldDataLink::writeRequested, this, guard([this] { m_link.write(text()); }));
    connect(this, &QPlainTextEdit::textChanged, this, guard([this] { onTextChanged(); }));
}

// The document goes only after the link: its last signals must not reach the link.
DBMemo::~DBMemo()
{
    disconnect(this, nullptr, this, nullptr);
}

void DBMemo::showField()
{
    const QScopedValueRollback showing(m_showing, true);
    const QString value = m_link.text();
    if (value != text())
        setPlainText(value);
}

void DBMemo::onTextChanged()
{
    if (m_showing)
        return;
    if (m_userInput)
        m_link.userChanged();
    else
        m_link.changed();
}

int DBMemo::room() const
{
    // A VARCHAR(n) field takes n characters (code points); the selection is replaced by what is typed.
    const FieldDef* f = m_link.field();
    if (!f || f->kind != FieldKind::VarChar || f->size <= 0)
        return std::numeric_limits<int>::max();
    return f->size - int(codePoints(text()) - codePoints(textCursor().selectedText()));
}

void DBMemo::keyPressEvent(QKeyEvent* e)
{
    // A memo of one line takes no line break: Enter moves on to the next control, as Tab does.
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (enter && isOneLine() &&
        !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        e->accept();
        focusNextChild();
        return;
    }
    // Like an edit box with a maximum length, the memo takes no character beyond its field's size.
    const QString typed = e->text();
    const bool shortcut = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // The first character as a code point: a character outside the Basic Multilingual Plane comes as a pair.
    const char32_t first = typed.isEmpty() ? 0 : typed.toUcs4().value(0);
    const bool inserts = !shortcut && !typed.isEmpty() && (QChar::isPrint(first) || first == U'\r');
    if (inserts && room() < codePoints(typed)) {
        e->accept();
        return;
    }
    const QScopedValueRollback user(m_userInput, true);
    MemoBox::keyPressEvent(e);
}

void DBMemo::inputMethodEvent(QInputMethodEvent* e)
{
    const QScopedValueRollback user(m_userInput, true);
    MemoBox::inputMethodEvent(e);
}

void DBMemo::insertFromMimeData(const QMimeData* source)
{
    const QScopedValueRollback user(m_userInput, true);
    if (!source->hasText()) {
        MemoBox::insertFromMimeData(source);
        return;
    }
    // Pasted or dropped text beyond the field's size is cut off, as an edit box with a maximum length does,
    // and in a memo of one line each line break becomes a space.
    QString text = source->text();
    if (isOneLine()) {
        text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        for (const QChar br :
             {QChar(u'\n'), QChar(u'\r'), QChar(QChar::ParagraphSeparator), QChar(QChar::LineSeparator)})
            text.replace(br, u' ');
    }
    QMimeData plain;
    plain.setText(leftCodePoints(text, std::max(room(), 0)));
    MemoBox::insertFromMimeData(&plain);
}

void DBMemo::contextMenuEvent(QContextMenuEvent* e)
{
    // The menu runs here, so that its Cut, Paste, Delete, Undo and Redo count as the user's changes.
    const std::unique_ptr<QMenu> menu(createStandardContextMenu(e->pos()));
    const QScopedValueRollback user(m_userInput, true);
    menu->exec(e->globalPos());
}

void DBMemo::focusOutEvent(QFocusEvent* e)
{
    MemoBox::focusOutEvent(e);
    if (m_link.isModified())
        guarded([this] { m_link.write(text()); });
}
