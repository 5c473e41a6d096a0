#include "widgets/MessageLine.h"

MessageLine::MessageLine(QWidget* parent) : QLineEdit(parent)
{
    setReadOnly(true);
    setFocusPolicy(Qt::ClickFocus);
    // A message longer than the line can be read whole in its tool tip.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        setCursorPosition(0);
        setToolTip(text);
    });
}
