#include "widgets/DBMemo.h"

#include "widgets/ErrorBox.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QScopedValueRollback>

#include <memory>

DBMemo::DBMemo(QWidget* parent) : MemoBox(parent)
{
    setTabChangesFocus(true);
    connect(&m_link, &FieldDataLink::refreshRequested, this, guard([this] { showField(); }));
    connect(&m_link, &FieldDataLink::writeRequested, this, guard([this] { m_link.write(toPlainText()); }));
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
    if (value != toPlainText())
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

void DBMemo::keyPressEvent(QKeyEvent* e)
{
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
    MemoBox::insertFromMimeData(source);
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
        guarded([this] { m_link.write(toPlainText()); });
}
