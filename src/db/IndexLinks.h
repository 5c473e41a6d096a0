#pragma once
#include "db/Sqlite.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

// The links of the index database that no constraint of the file enforces: every index entry names an
// author (cod_author), a subject (cod_subject) and an issue of the calendar (volume and issue). The writer
// of a record set asks here before it deletes a row or changes its key, and names what the guard trigger
// of vek_idx refuses.
struct IndexLink {
    const char* table;                     // the table the entries refer to
    const char* noun;                      // what one of its rows is called in messages
    std::vector<const char*> keyColumns;   // its key
    std::vector<const char*> entryColumns; // the columns of vek_idx holding that key, in the same order
    const char* nameColumn;                // the column that names the row in messages; nullptr: the key
    const char* keyNoun;                   // what its key is called ("code", "volume and issue")
};

// The link of a table, or nullptr when index entries do not refer to it (names without regard to case).
const IndexLink* indexLinkOf(const QString& table);

// What one row of a table is called in messages: "index entry", "author", "subject", "calendar row", or
// "row" for any other table.
QString rowNoun(const QString& table);

// The number of index entries that refer to the row of link's table whose key holds these values (as SQL
// values, in the order of keyColumns). Runs on db, inside the caller's transaction.
qint64 entriesUsing(SqliteDb& db, const IndexLink& link, const QVariantList& key);

// The refusal of a delete ("cannot be deleted") or of a change of the key of a row that count entries use,
// naming the row by the value of its name column in the file.
QString inUseText(SqliteDb& db, const IndexLink& link, const QVariantList& key, qint64 count, bool deleting);

// Whether a failure of an insert into vek_idx is the refusal of its guard trigger.
bool isGuardRefusal(const QString& table, const QString& error);
// The refusal of the guard trigger told by the field it concerns ("The author code 777 is not in the authors
// table."), found by looking the new entry's values up in the file. valueOf gives the new entry's value of a
// column as an SQL value (null when empty).
QString guardRefusalText(SqliteDb& db, const std::function<QVariant(const char* column)>& valueOf);
