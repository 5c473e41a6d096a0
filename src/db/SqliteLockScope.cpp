/*
 * Points the static calls at the living scope's set of locked paths; without a scope, waitFor
 * answers true and noteLocked does nothing.
 */
#include "db/SqliteLockScope.h"

namespace {

SqliteLockScope* active = nullptr;

} // namespace

SqliteLockScope::SqliteLockScope()
{
    active = this;
}

SqliteLockScope::~SqliteLockScope()
{
    active = nullptr;
}

bool SqliteLockScope::waitFor(const QString& path)
{
    return !active || !active->m_locked.contains(path);
}

void SqliteLockScope::noteLocked(const QString& path)
{
    if (active)
        active->m_locked.insert(path);
}
