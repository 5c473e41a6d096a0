#pragma once
#include "db/CsvExport.h"
#include "db/Sqlite.h"
#include "query/SearchIndex.h"

#include <QAbstractTableModel>
#include <QHash>

#include <vector>

// The articles found by a search, for the Find window's grid: one row per article, in the columns Volume,
// Issue, Year, Page, Author(s), Subject, Article title, Notes and User notes. Only the keys are held; the
// values of a row are read from the index database when the grid first shows it, and kept for the rows
// shown lately.
class FindResultsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit FindResultsModel(SearchIndex* index, QObject* parent = nullptr);

    // Shows these articles instead of the former ones.
    void setKeys(std::vector<qint64> keys);
    const std::vector<qint64>& keys() const { return m_keys; }
    // The key of a row (0 for none), and the row of a key (-1 for none).
    qint64 keyAt(int row) const;
    int rowOf(qint64 key) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    SearchIndex* m_index;
    std::vector<qint64> m_keys;
    mutable QHash<qint64, FoundArticle> m_shown;
};

// The found articles as the export and the copy take them, in the columns of the query window's export:
// volume and line first, then issue, year, month, page, author, subject, title, notes and user notes, each
// value as the file holds its bytes. The rows are read from the file one by one as they are taken.
class FindRows final : public CsvRows {
public:
    FindRows(SqliteDb& db, std::vector<qint64> keys);
    QStringList titles() const override;
    qsizetype rowCount() const override { return qsizetype(m_keys.size()); }
    void cells(qsizetype row, std::vector<QByteArrayView>& cells,
               std::vector<QByteArray>& keep) const override;

private:
    mutable SqliteStmt m_read;
    std::vector<qint64> m_keys;
};
