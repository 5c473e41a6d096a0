#pragma once
// The import's statements through the bare SQLite API, the baseline of Start Import: in one transaction,
// no log, no checks, every value bound straight from its bytes (SQLITE_STATIC: they live as long as the
// run). With a session, SQLite's session extension records the index's tables as the change history's
// does (the work table fills unrecorded) and its changeset is taken before the commit; nothing is stored:
// that is the floor the extension itself sets.
#include "db/SqliteSession.h"

#include "db/RecordSet.h"
#include "import/ImportRun.h"
#include "import/SdfRecordSet.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

// The eleven values of each work-table row as UTF-8 bytes, as a user of the bare API holds them.
using WorkRow = std::array<QByteArray, 11>;

// The rows of an import's CSV file as the work table takes them.
inline std::vector<WorkRow> bareWorkRows(const QString& csvPath)
{
    SdfRecordSet sdf(QStringLiteral("SdfDS_import"), kImportFields);
    sdf.setFileName(csvPath);
    sdf.open();
    std::vector<WorkRow> rows;
    for (int row = 0; row < sdf.rows()->recordCount(); ++row) {
        QStringList values;
        for (int field = 0; field < int(kImportFields.size()); ++field)
            values << sdf.rows()->valueAt(row, field);
        const QStringList work = workRowValues(values);
        WorkRow bytes;
        for (int i = 0; i < 11; ++i)
            bytes[size_t(i)] = work[i].toUtf8();
        rows.push_back(bytes);
    }
    return rows;
}

inline void bareExec(sqlite3* db, const QString& sql)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", message);
        std::exit(EXIT_FAILURE);
    }
}

inline void bareImport(const QString& dbPath, const std::vector<WorkRow>& rows, bool session = false)
{
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(dbPath).constData(), &db);
    bareExec(db, QStringLiteral("begin immediate"));
    sqlite3_session* recorder = nullptr;
    if (session) {
        sqlite3session_create(db, "main", &recorder);
        sqlite3session_table_filter(
            recorder,
            [](void*, const char* table) -> int { return sqlite3_stricmp(table, "csv_index") != 0; },
            nullptr);
        sqlite3session_attach(recorder, nullptr);
        sqlite3session_enable(recorder, 0);
    }
    bareExec(db, dropWorkTableSql());
    bareExec(db, createWorkTableSql());
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "insert into csv_index values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", -1, &insert,
                       nullptr);
    for (const WorkRow& row : rows) {
        for (int i = 0; i < 11; ++i)
            sqlite3_bind_text(insert, i + 1, row[size_t(i)].constData(), int(row[size_t(i)].size()),
                              SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    if (recorder)
        sqlite3session_enable(recorder, 1);
    for (const FinalStage& stage : finalStages())
        bareExec(db, stage.sql);
    if (recorder) {
        int size = 0;
        void* changes = nullptr;
        sqlite3session_changeset(recorder, &size, &changes);
        sqlite3_free(changes);
        sqlite3session_delete(recorder);
    }
    bareExec(db, QStringLiteral("commit"));
    sqlite3_close(db);
}
