#include "widgets/FontFit.h"

#include <QLabel>
#include <QVariant>
#include <QWidget>

namespace {
const char* const designSizeProperty = "vekDesignSize";
} // namespace

void letPopupsFollowFont(QWidget& root)
{
    for (QWidget* w : root.findChildren<QWidget*>())
        if (w->isWindow())
            w->setAttribute(Qt::WA_WindowPropagation);
}

void growLabelsToText(QWidget& root)
{
    for (QLabel* label : root.findChildren<QLabel*>()) {
        if (label->text().isEmpty())
            continue;
        QVariant design = label->property(designSizeProperty);
        if (!design.isValid()) {
            design = label->size();
            label->setProperty(designSizeProperty, design);
        }
        label->resize(design.toSize().expandedTo(label->sizeHint()));
    }
}
