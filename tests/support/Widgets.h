#pragma once
#include <QAbstractButton>
#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

// What window tests do with a window's children, found by their objectName as the user knows them.

// The child of that name and type; fails the test when there is none.
template <typename T = QWidget> T* child(const QObject* parent, const QString& name)
{
    T* c = parent->findChild<T*>(name);
    EXPECT_TRUE(c) << name.toStdString();
    return c;
}

// Presses the button or triggers the menu item of that name.
inline void click(const QObject* parent, const QString& name)
{
    if (auto* button = parent->findChild<QAbstractButton*>(name))
        button->click();
    else if (auto* action = child<QAction>(parent, name))
        action->trigger();
}

// The text of an edit box or a memo.
inline QString textOf(const QWidget* box)
{
    if (const auto* edit = qobject_cast<const QLineEdit*>(box))
        return edit->text();
    const auto* memo = qobject_cast<const QPlainTextEdit*>(box);
    EXPECT_TRUE(memo) << "neither an edit box nor a memo";
    return memo ? memo->toPlainText() : QString();
}

// Types into an edit box or a memo as the user does: the old text selected and replaced.
inline void type(QWidget* box, const QString& text)
{
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, text);
}
