#pragma once
#include <QPlainTextEdit>

// A memo that fits its height to its font. A memo too low for two lines is a one-line memo: it shows its
// line without scroll bars, centred, and grows when its font needs more room than it was given; a taller
// memo keeps the height it was given. The height given is the last one set from outside.
class MemoBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit MemoBox(QWidget* parent = nullptr);

    bool isOneLine() const;
    // The text as typed, line breaks as "\n": unlike toPlainText(), it keeps a no-break space.
    QString text() const;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void fitToFont();
    int lineHeight() const;
    bool oneLineAt(int height) const;

    int m_givenHeight = -1;
    int m_fittedHeight = -1;
    bool m_oneLine = false;
};
