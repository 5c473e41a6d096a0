#pragma once
#include "common/AppError.h"

#include <QString>

#include <functional>

// The text of the error f raises, or "<no error>".
inline QString errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const AppError& e) {
        return e.text();
    }
    return QStringLiteral("<no error>");
}
