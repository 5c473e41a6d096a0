#pragma once
#include "widgets/DataSource.h"

#include <QLineEdit>

class QValidator;

// A one-line edit box bound to a field of a data source's current row. It shows the field's text (empty
// while the set is closed or has no rows) and follows cursor moves and state changes. A VARCHAR(n) field
// limits the text to n characters, and an integer field takes only an optional sign and digits from the
// keyboard and the clipboard; a text set by code is checked when the row is posted. A text that is wider than
// the box is shown from its start.
//
// Typing puts a browsing record set into edit state and marks the box modified; any change of the text
// while the set is in edit or insert state, typed or set by code with setText(), marks it modified too.
// When the box loses the focus and at the start of a post, a modified box writes its text into its field;
// Cancel shows the row again.
// A text set by code while the set is browsing is not stored: it stays until the set shows a row again.
class DBEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DBEdit(QWidget* parent = nullptr);

    void setDataSource(DataSource* ds) { m_link.setDataSource(ds); }
    DataSource* dataSource() const { return m_link.dataSource(); }
    void setDataField(const QString& field) { m_link.setFieldName(field); }
    const QString& dataField() const { return m_link.fieldName(); }
    // True while the text is to be written into the row at the next post.
    bool isFieldModified() const { return m_link.isModified(); }

protected:
    // Leaving the box writes a modified text into the field, so that the row shows it everywhere.
    void focusOutEvent(QFocusEvent* e) override;

private:
    void showField();
    void keepToLimit();

    FieldDataLink m_link;
    int m_limit = 0; // the characters the field takes; 0: any number
    QValidator* m_integerValidator;
    bool m_showing = false;
};
