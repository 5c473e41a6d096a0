#include "widgets/FontFit.h"

#include "widgets/MemoBox.h"
#include "widgets/MessageLine.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVariant>
#include <QWidget>
#include <QtMath>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

const char* const designSizeProperty = "vekDesignSize";
const char* const designRectProperty = "vekDesignRect";
const char* const fittedRectProperty = "vekFittedRect";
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

// The text of a button or label as drawn: without the access-key marks.
QString drawnText(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(u'&');
    text.replace(u'\x01', u'&');
    return text;
}

int textWidth(const QWidget& w, const QString& text)
{
    return qCeil(QFontMetricsF(w.font()).horizontalAdvance(drawnText(text)));
}

int lineHeight(const QWidget& w)
{
    return qCeil(QFontMetricsF(w.font()).height());
}

// A control fitted on its own, not a part of another one nor a window.
bool isPlaced(const QWidget& w)
{
    return !w.isWindow() && !qobject_cast<const QMdiSubWindow*>(&w);
}

struct Item {
    QWidget* w = nullptr;
    QRect design;
    QSize need;
    bool label = false;
    bool shown = false;
    int dx = 0;
    int dy = 0;
    int growW = 0; // beyond the room the design gives it
    int growH = 0;
    int room = 0;
    std::optional<int> next; // of a label: the left of the next control on its row
};

bool sameRow(const QRect& a, const QRect& b)
{
    return a.top() < b.top() + b.height() && b.top() < a.top() + a.height();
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
    for (QLabel* label : root.findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (label->text().isEmpty())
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

QSize textNeed(const QWidget& control)
{
    const QStyle* style = control.style();
    // A row of controls in a layout (a navigator bar) needs the room of every control shown in it.
    if (const auto* row = qobject_cast<const QBoxLayout*>(control.layout());
        row && (row->direction() == QBoxLayout::LeftToRight || row->direction() == QBoxLayout::RightToLeft)) {
        int width = 0, height = 0, shown = 0;
        for (int i = 0; i < row->count(); ++i) {
            const QWidget* part = row->itemAt(i)->widget();
            if (!part || part->isHidden())
                continue;
            const QSize need = textNeed(*part);
            width += need.width() > 0 ? need.width() : part->minimumSizeHint().width();
            height = std::max(height, need.height());
            ++shown;
        }
        const QMargins m = row->contentsMargins();
        if (shown == 0)
            return {};
        return {width + row->spacing() * (shown - 1) + m.left() + m.right(), height + m.top() + m.bottom()};
    }
    if (const auto* label = qobject_cast<const QLabel*>(&control)) {
        if (label->text().isEmpty() || label->wordWrap())
            return {};
        const int margins = 2 * label->margin() + 2 * label->frameWidth() + std::max(label->indent(), 0) +
                            label->contentsMargins().left() + label->contentsMargins().right();
        return {textWidth(*label, label->text()) + margins, lineHeight(*label) + 2 * label->margin()};
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(&control)) {
        if (button->text().isEmpty())
            return {};
        const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
        const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
        int iconWidth = 0;
        if (!button->icon().isNull())
            iconWidth = button->iconSize().width() + 4;
        return {textWidth(*button, button->text()) + 2 * frame + margin + iconWidth,
                lineHeight(*button) + 2 * frame + 2};
    }
    if (const auto* box = qobject_cast<const QLineEdit*>(&control)) {
        QStyleOptionFrame opt;
        opt.initFrom(box);
        opt.lineWidth = box->hasFrame() ? style->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, box) : 0;
        const QMargins tm = box->textMargins();
        const QMargins cm = box->contentsMargins();
        // QLineEdit keeps 2 pixels beside the text and 1 above and below it.
        const int height =
            lineHeight(*box) + 2 + tm.top() + tm.bottom() + cm.top() + cm.bottom() + 2 * opt.lineWidth;
        // A box shows its value whole (a count, a number, a date); a message line shows its whole text in its
        // tool tip, and a box being typed into scrolls its text until the user leaves it.
        const bool typing = !box->isReadOnly() && box->hasFocus() && box->isModified();
        const bool whole = !qobject_cast<const MessageLine*>(box) && !typing;
        const int width = whole ? textWidth(*box, box->text()) + 4 + 1 + tm.left() + tm.right() + cm.left() +
                                      cm.right() + 2 * opt.lineWidth
                                : 0;
        return {width, height};
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(&control))
        return {0, lineHeight(*combo) + 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, combo) +
                       2};
    if (const auto* memo = qobject_cast<const MemoBox*>(&control)) {
        if (!memo->isOneLine())
            return {};
        return {0, qCeil(QFontMetricsF(memo->font()).lineSpacing()) + 2 * memo->frameWidth() + 2};
    }
    return {};
}

QSize fitToText(QWidget& container)
{
    if (container.layout())
        return {};
    std::vector<Item> items;
    for (QWidget* w : container.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!isPlaced(*w))
            continue;
        // The place the window's code gave last is the design place; the one fitted here is not.
        const QVariant fitted = w->property(fittedRectProperty);
        if (!fitted.isValid() || fitted.toRect() != w->geometry())
            w->setProperty(designRectProperty, w->geometry());
        const bool shown = !w->isHidden();
        Item item;
        item.w = w;
        item.design = w->property(designRectProperty).toRect();
        item.need = shown ? textNeed(*w) : QSize();
        item.label = qobject_cast<QLabel*>(w) != nullptr;
        item.shown = shown;
        items.push_back(item);
    }
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        return a.design.left() != b.design.left() ? a.design.left() < b.design.left()
                                                  : a.design.top() < b.design.top();
    });
    // How much each control grows beyond the room its design gives it. A label's room runs to the next
    // control on its row (a right-aligned label may reach under that control in its design: its text ends
    // before it).
    for (Item& a : items) {
        a.room = a.design.width();
        if (a.label) {
            for (const Item& b : items)
                if (&b != &a && b.shown && sameRow(a.design, b.design) && b.design.left() > a.design.left())
                    a.next = std::min(a.next.value_or(b.design.left()), b.design.left());
            if (a.next)
                a.room = *a.next - kGap - a.design.left();
        }
        a.growW = std::max(0, a.need.width() - a.room);
        a.growH = std::max(0, a.need.height() - a.design.height());
    }
    // Each control moves right by the most that a control left of it on its row moved and grew, and down
    // by the most that a control above it moved down and grew; controls that start at one left edge move
    // alike, so that rows stay rows and columns columns.
    for (size_t first = 0; first < items.size();) {
        size_t end = first;
        int columnDx = 0;
        while (end < items.size() && items[end].design.left() == items[first].design.left()) {
            Item& b = items[end];
            for (size_t k = 0; k < first; ++k) {
                const Item& a = items[k];
                const int aRight = a.next ? a.design.left() + a.room : a.design.left() + a.design.width();
                if (aRight <= b.design.left() + 1 && sameRow(a.design, b.design))
                    b.dx = std::max(b.dx, a.dx + a.growW);
            }
            columnDx = std::max(columnDx, b.dx);
            ++end;
        }
        for (size_t k = first; k < end; ++k)
            items[k].dx = columnDx;
        first = end;
    }
    std::vector<Item*> byTop;
    byTop.reserve(items.size());
    for (Item& i : items)
        byTop.push_back(&i);
    std::sort(byTop.begin(), byTop.end(),
              [](const Item* a, const Item* b) { return a->design.top() < b->design.top(); });
    for (Item* b : byTop)
        for (const Item* a : byTop)
            if (a != b && a->design.top() + a->design.height() <= b->design.top() + 1)
                b->dy = std::max(b->dy, a->dy + a->growH);

    int designRight = 0, designBottom = 0, fittedRight = 0, fittedBottom = 0;
    for (Item& i : items) {
        // A label ends before the next control on its row; any other control keeps at least its design size.
        const int width = i.next ? std::max(i.need.width(), std::min(i.design.width(), i.room))
                                 : std::max(i.design.width(), i.need.width());
        const QRect r(i.design.left() + i.dx, i.design.top() + i.dy, width,
                      std::max(i.design.height(), i.need.height()));
        if (r != i.w->geometry())
            i.w->setGeometry(r);
        i.w->setProperty(fittedRectProperty, i.w->geometry());
        if (!i.shown)
            continue;
        designRight = std::max(designRight, i.design.left() + i.design.width());
        designBottom = std::max(designBottom, i.design.top() + i.design.height());
        fittedRight = std::max(fittedRight, r.left() + r.width());
        fittedBottom = std::max(fittedBottom, r.top() + r.height());
    }
    return {std::max(0, fittedRight - designRight), std::max(0, fittedBottom - designBottom)};
}
