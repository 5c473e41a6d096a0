#pragma once
#include <QLineEdit>

// A line that tells the user something: read-only but enabled, so that its text is drawn in the normal
// text colour and can be selected and copied, reached by a click but not by Tab, and always showing the
// start of its text, the whole of it in its tool tip.
class MessageLine : public QLineEdit {
    Q_OBJECT
public:
    explicit MessageLine(QWidget* parent = nullptr);
};
