#include "widgets/MessageLine.h"

MessageLine::MessageLine(QWidget* parent) : QLineEdit(parent)
{
    setReadOnly(true);
    setFocusPolicy(Qt::ClickFocus);
    connect(this, &QLineEdit::textChanged, this, [this] { setCursorPosition(0); });
}
