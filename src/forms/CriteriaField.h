#pragma once
#include "forms/CriteriaFieldDesign.h"

class DataSource;
class DBEdit;
class QLabel;
class QLineEdit;
class QWidget;

// A criteria field as built in a window: its label, its data-aware control over the column, and the
// criteria box that lies hidden at the control's place until criteria mode shows it.
class CriteriaField {
public:
    // The label, the control bound to the column of the data source, and the box, all children of parent:
    // the label and the control at the given places, the box over the control (an edit box 28 pixels high,
    // a memo box as high as the control). A memo box lets Tab move on; a highlighted box is yellow.
    CriteriaField(QWidget* parent, DataSource* source, const CriteriaFieldDesign& design,
                  const QRect& labelPlace, const QRect& controlPlace);

    const CriteriaFieldDesign& design() const { return *m_design; }
    QLabel* label() const { return m_label; }
    QWidget* control() const { return m_control; }
    QWidget* box() const { return m_box; }
    // The control and the box as edit boxes, for the fields of the Edit shape (else nullptr).
    DBEdit* editControl() const;
    QLineEdit* editBox() const;

    // The text of the criteria box, and what its piece compares.
    QString text() const;
    void setText(const QString& text);
    Criterion criterion() const;

    // Criteria mode: the control hidden, the box laid over the control's present place, emptied and shown.
    void enterCriteria();
    // Shows the box in criteria mode, else the control.
    void setCriteriaMode(bool criteriaMode);

private:
    const CriteriaFieldDesign* m_design;
    QLabel* m_label;
    QWidget* m_control;
    QWidget* m_box;
};
