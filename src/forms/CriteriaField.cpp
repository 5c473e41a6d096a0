/*
 * Pairs one column's data-aware control with a criteria box, and swaps the two as the window moves
 * between showing rows and taking criteria. Both are held as plain QWidget pointers, and the
 * design's shape decides which concrete class stands behind each. What the user types stays in the
 * box until criterion() joins it with the design's column and kind.
 */
#include "forms/CriteriaField.h"

#include "forms/Naming.h"
#include "widgets/DBEdit.h"
#include "widgets/DBMemo.h"
#include "widgets/MemoBox.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

// The design height of an edit-box criteria box, which it keeps when it takes a control's place.
constexpr int editBoxHeight = 28;

const QColor yellow(255, 255, 128);

QString prefixed(const char* prefix, const char* name)
{
    return QLatin1String(prefix) + QLatin1String(name);
}

} // namespace

// The design is kept by address, not copied, so it must outlive the field and stay where it is.
CriteriaField::CriteriaField(QWidget* parent, DataSource* source, const CriteriaFieldDesign& design,
                             const QRect& labelPlace, const QRect& controlPlace)
    : m_design(&design)
{
    m_label =
        place(new QLabel(QLatin1String(design.caption), parent), QLatin1String(design.labelName), labelPlace);
    const QString column = QLatin1String(design.column);
    if (design.shape == CriteriaShape::Edit) {
        auto* edit = place(new DBEdit(parent), prefixed("DBE_", design.name), controlPlace);
        edit->setDataSource(source);
        edit->setDataField(column);
        m_control = edit;
    } else {
        auto* memo = place(new DBMemo(parent), prefixed("DBM_", design.name), controlPlace);
        memo->setDataSource(source);
        memo->setDataField(column);
        m_control = memo;
    }
    // The box is chosen apart from the control, since MemoOverEdit pairs a DBMemo with a
    // QLineEdit.
    if (design.shape == CriteriaShape::Memo) {
        auto* memo = place(new MemoBox(parent), prefixed("M_", design.name), controlPlace);
        memo->setTabChangesFocus(true);
        m_box = memo;
    } else {
        m_box = place(new QLineEdit(parent), prefixed("E_", design.name),
                      QRect(controlPlace.topLeft(), QSize(controlPlace.width(), editBoxHeight)));
    }
    if (design.highlighted) {
        QPalette p = m_box->palette();
        p.setColor(QPalette::Base, yellow);
        m_box->setPalette(p);
    }
    // An explicit hide() keeps the box hidden when the parent is shown, which would otherwise show
    // its children too.
    m_box->hide();
}

DBEdit* CriteriaField::editControl() const
{
    return qobject_cast<DBEdit*>(m_control);
}

// Also non-null for MemoOverEdit, whose box is a QLineEdit; the Memo shape gives nullptr, and
// text() and setText() rely on that to pick their cast.
QLineEdit* CriteriaField::editBox() const
{
    return qobject_cast<QLineEdit*>(m_box);
}

QString CriteriaField::text() const
{
    if (const QLineEdit* edit = editBox())
        return edit->text();
    // As typed: a no-break space is searched as a no-break space.
    return static_cast<const MemoBox*>(m_box)->text();
}

void CriteriaField::setText(const QString& text)
{
    if (QLineEdit* edit = editBox()) {
        edit->setText(text);
        edit->setCursorPosition(0); // a text wider than the box shows its start
    } else
        static_cast<QPlainTextEdit*>(m_box)->setPlainText(text);
}

Criterion CriteriaField::criterion() const
{
    return {QLatin1String(m_design->column), m_design->kind, text()};
}

void CriteriaField::enterCriteria()
{
    m_control->hide();
    // Over a control now 60 pixels high, a Memo box becomes 60 high, while a line edit keeps its
    // own 28.
    const int height = m_design->shape == CriteriaShape::Memo ? m_control->height() : m_box->height();
    m_box->setGeometry(m_control->x(), m_control->y(), m_control->width(), height);
    setText(QString());
    m_box->show();
}

// Unlike enterCriteria(), this leaves the box's text alone, so the same criteria can be read again
// after the rows are shown.
void CriteriaField::setCriteriaMode(bool criteriaMode)
{
    m_control->setVisible(!criteriaMode);
    m_box->setVisible(criteriaMode);
}
