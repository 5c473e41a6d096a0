#pragma once
#include <QRect>
#include <QString>

// The object with its objectName set: every control, menu item and record set is found by its name.
template <typename T> T* named(T* object, const QString& name)
{
    object->setObjectName(name);
    return object;
}

// A control with its name, at its design place and size.
template <typename W> W* place(W* widget, const QString& name, const QRect& r)
{
    named(widget, name)->setGeometry(r);
    return widget;
}
