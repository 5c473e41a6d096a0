/*
 * Lets Ctrl+Enter in one widget click a button, through an event filter that sees the widget's key
 * presses first and passes on those it does not use.
 */
#include "widgets/CtrlEnter.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPointer>

namespace {

class CtrlEnterFilter : public QObject {
public:
    CtrlEnterFilter(QWidget* box, QAbstractButton* button) : QObject(box), m_button(button) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Enter on the numeric pad carries KeypadModifier, so that bit is masked out;
        // Ctrl+Shift+Enter still fails the comparison.
        const bool ctrl = (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
        // The button counts as shown when nothing between it and its window is hidden.
        if (!enter || !ctrl || !m_button || !m_button->isVisibleTo(m_button->window()) ||
            !m_button->isEnabled())
            return QObject::eventFilter(watched, event);
        m_button->click();
        // True stops the event here, so the box does not handle the key as well.
        return true;
    }

private:
    // Turns null when the button is destroyed before the box.
    QPointer<QAbstractButton> m_button;
};

} // namespace

void clickOnCtrlEnter(QWidget* box, QAbstractButton* button)
{
    // The box owns the filter as its parent and deletes it.
    box->installEventFilter(new CtrlEnterFilter(box, button));
}
