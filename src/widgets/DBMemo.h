#pragma once
#include "widgets/DataSource.h"

#include "widgets/MemoBox.h"

// A memo bound to a field of a data source's current row, with the editing rules of DBEdit: the user's
// typing, pasting, dropping or choosing from the context menu puts a browsing record set into edit state;
// any change of the text while the set is in edit or insert state (also setPlainText() from code) marks
// the memo modified, and a modified memo writes its text into its field when it loses the focus and at the
// start of a post. Tab and Backtab move the focus on, as in every other control, instead of typing a tab.
// A memo too low for two lines shows one line, as MemoBox does, and takes no line break: Enter moves on, and
// a line break pasted or dropped becomes a space. Bound to a VARCHAR(n) field, it takes at most n
// characters (code points), as an edit box with a maximum length does. Its text is written as typed, a
// no-break space included.
class DBMemo : public MemoBox {
    Q_OBJECT
public:
    explicit DBMemo(QWidget* parent = nullptr);
    ~DBMemo() override;

    void setDataSource(DataSource* ds) { m_link.setDataSource(ds); }
    DataSource* dataSource() const { return m_link.dataSource(); }
    void setDataField(const QString& field) { m_link.setFieldName(field); }
    const QString& dataField() const { return m_link.fieldName(); }
    // True while the text is to be written into the row at the next post.
    bool isFieldModified() const { return m_link.isModified(); }

protected:
    // The ways in which the user changes the text; changes made inside them are the user's.
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    void insertFromMimeData(const QMimeData* source) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void showField();
    void onTextChanged();
    // The characters the field still takes, in place of the selection.
    int room() const;

    FieldDataLink m_link;
    bool m_showing = false;
    bool m_userInput = false;
};
