/*
 * Compiles the statements of a window's record sets ahead of time and opens the sets once, later.
 * Either openOnce() or a rowsReset signal from a set opened elsewhere sets m_done, which turns
 * further openOnce() calls into no-ops. While m_opening is set, the signals are ignored, so a
 * half-finished loop does not count as done.
 */
#include "forms/DeferredOpen.h"

#include "db/RecordSet.h"
#include "db/Sqlite.h"

DeferredOpen::DeferredOpen(std::vector<RecordSet*> sets, QObject* parent)
    : QObject(parent), m_sets(std::move(sets))
{
    for (RecordSet* rs : m_sets)
        connect(rs, &RecordSet::rowsReset, this, [this, rs] {
            // A set that the window opens itself (a query run) counts as opened.
            if (rs->isActive() && !m_opening)
                m_done = true;
        });
}

void DeferredOpen::check() const
{
    for (const RecordSet* rs : m_sets) {
        SqliteDb db;
        db.open(rs->fileName());
        // A quote in a table name is doubled: a"b is selected from as "a""b".
        const QString sql = rs->sql().isEmpty()
                                ? QStringLiteral("select * from \"%1\"")
                                      .arg(QString(rs->tableName()).replace(u'"', QStringLiteral("\"\"")))
                                : rs->sql();
        const SqliteStmt compiled(db, sql);
    }
}

void DeferredOpen::openOnce()
{
    if (m_done)
        return;
    m_opening = true;
    try {
        for (RecordSet* rs : m_sets)
            rs->open();
    } catch (...) {
        m_opening = false;
        throw;
    }
    m_opening = false;
    m_done = true;
}
