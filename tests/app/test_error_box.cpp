/*
 * Checks which button a confirmation box takes for each way a user can answer it, depending on
 * which button does harm. A table pairs a kind of box with a function that acts as the user and
 * with the button expected. Each case makes a box of its own with makeConfirmBox, shows it without
 * blocking, waits until it is active, runs the function and then reads the clicked button.
 */
#include "widgets/Dialogs.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

// The box as the standard error box (its Cancel ends the program) or as an ordinary question shows it.
struct BoxCase {
    const char* what;
    Dialogs::Harm harm;
    std::function<void(QMessageBox&)> answer;
    QMessageBox::StandardButton pressed;
};

void pressEscape(QMessageBox& box)
{
    QTest::keyClick(&box, Qt::Key_Escape);
}
void closeBox(QMessageBox& box)
{
    // QMessageBox takes a close as a press of its escape button, so the table expects the same
    // result here as for pressEscape in a box of the same kind.
    box.close();
}
void cancelByAccessKey(QMessageBox& box)
{
    QTest::keyClick(&box, Qt::Key_C, Qt::AltModifier);
}
void clickCancel(QMessageBox& box)
{
    QTest::mouseClick(box.button(QMessageBox::Cancel), Qt::LeftButton);
}
void pressEnter(QMessageBox& box)
{
    QTest::keyClick(&box, Qt::Key_Return);
}
void okByAccessKey(QMessageBox& box)
{
    QTest::keyClick(&box, Qt::Key_O, Qt::AltModifier);
}

} // namespace

TEST(ConfirmBox, EscapeAndTheCloseButtonMeanOkOnlyWhereCancelDoesHarm)
{
    const BoxCase cases[] = {
        {"Escape in the error box", Dialogs::Harm::Cancel, pressEscape, QMessageBox::Ok},
        {"close button of the error box", Dialogs::Harm::Cancel, closeBox, QMessageBox::Ok},
        {"Alt+O in the error box", Dialogs::Harm::Cancel, okByAccessKey, QMessageBox::Ok},
        {"Alt+C in the error box", Dialogs::Harm::Cancel, cancelByAccessKey, QMessageBox::Cancel},
        {"Cancel clicked in the error box", Dialogs::Harm::Cancel, clickCancel, QMessageBox::Cancel},
        {"Escape in a question", Dialogs::Harm::None, pressEscape, QMessageBox::Cancel},
        {"close button of a question", Dialogs::Harm::None, closeBox, QMessageBox::Cancel},
        {"Enter in a question", Dialogs::Harm::None, pressEnter, QMessageBox::Ok},
        {"Escape where OK drops the work", Dialogs::Harm::Ok, pressEscape, QMessageBox::Cancel},
        {"Enter where OK drops the work", Dialogs::Harm::Ok, pressEnter, QMessageBox::Cancel},
        {"Alt+O where OK drops the work", Dialogs::Harm::Ok, okByAccessKey, QMessageBox::Ok},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto box =
            makeConfirmBox(nullptr, QStringLiteral("Velkaro index"), QStringLiteral("text"), c.harm);
        EXPECT_EQ(box->icon(), c.harm == Dialogs::Harm::None ? QMessageBox::Question : QMessageBox::Warning);
        // Enter presses the default button, which is why Enter gives Cancel where OK does harm and
        // Ok in an ordinary question.
        EXPECT_EQ(box->defaultButton(),
                  box->button(c.harm == Dialogs::Harm::Ok ? QMessageBox::Cancel : QMessageBox::Ok));
        // The box is opened with show() and not exec(), which would block here until an answer
        // came and never reach c.answer.
        box->show();
        box->activateWindow();
        // Access keys work only in the active window, so without this wait Alt+O or Alt+C could be
        // lost.
        ASSERT_TRUE(QTest::qWaitForWindowActive(box.get()));
        c.answer(*box);
        // An access key presses its button as a click would, which completes in the event loop.
        EXPECT_TRUE(QTest::qWaitFor([&] { return box->clickedButton() != nullptr; }));
        EXPECT_EQ(box->clickedButton(), box->button(c.pressed));
        EXPECT_FALSE(box->isVisible());
    }
}
