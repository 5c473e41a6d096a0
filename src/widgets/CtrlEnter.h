#pragma once

class QAbstractButton;
class QWidget;

// Ctrl+Enter (either Enter key) in box clicks button, when the button is shown and enabled.
void clickOnCtrlEnter(QWidget* box, QAbstractButton* button);
