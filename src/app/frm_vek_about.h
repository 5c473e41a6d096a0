#pragma once
#include "forms/VekForm.h"

class QPlainTextEdit;

// The About window: a top-level window with one memo holding the About text. A click into the text
// brings the main window back and hides this one.
class Tzel_about : public VekForm {
    Q_OBJECT
public:
    explicit Tzel_about(QWidget* parent = nullptr);

    void FormCreate() override;
    void FormShow() override;
    void M_otherClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPlainTextEdit* M_other = nullptr;
};

extern Tzel_about* zel_about;
