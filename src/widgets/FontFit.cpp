#include "widgets/FontFit.h"

#include <QLabel>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <optional>

namespace {

const char* const designSizeProperty = "vekDesignSize";
// The space kept between a label and the control after it.
constexpr int kGap = 2;

// The left edge of the nearest other control that starts right of the label's left and that its text
// would run into, on the label's row.
std::optional<int> controlInTheWay(const QLabel& label)
{
    const QRect r(label.pos(), label.sizeHint());
    std::optional<int> nearest;
    for (const QWidget* w : label.parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QRect g = w->geometry();
        if (w == &label || w->isWindow() || g.left() <= r.left() || g.left() > r.right() + kGap)
            continue;
        if (g.top() > r.bottom() || g.bottom() < r.top())
            continue;
        nearest = std::min(nearest.value_or(g.left()), g.left());
    }
    return nearest;
}

} // namespace

void spreadFont(QWidget& root)
{
    // Parents come before their children, so that each takes the font its parent has just been given.
    for (QWidget* w : root.findChildren<QWidget*>())
        if (w->parentWidget() && w->font() != w->parentWidget()->font())
            w->setFont(w->parentWidget()->font());
}

void growLabelsToText(QWidget& root)
{
    for (QLabel* label : root.findChildren<QLabel*>()) {
        if (label->text().isEmpty() || !label->parentWidget())
            continue;
        QVariant design = label->property(designSizeProperty);
        if (!design.isValid()) {
            design = label->size();
            label->setProperty(designSizeProperty, design);
        }
        label->resize(design.toSize().expandedTo(label->sizeHint()));
        // A text too long for the room before the next control ends just before it instead of under it.
        if (const std::optional<int> next = controlInTheWay(*label))
            label->move(std::max(0, *next - kGap - label->sizeHint().width()), label->y());
    }
}
