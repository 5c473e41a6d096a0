/*
 * Serves found articles from their keys alone, to a grid and to an export. The grid model answers
 * data() from the cache m_shown and fills a missing entry through the SearchIndex, so setKeys()
 * has to empty that cache along with the rows. FindRows instead runs one statement again for each
 * row and hands out views into it, so each cells() call ends the life of the views before it.
 */
#include "query/FindResultsModel.h"

#include "common/AppError.h"

#include <algorithm>

namespace {

const char* const titles[] = {"Volume",  "Issue",         "Year",  "Page",      "Author(s)",
                              "Subject", "Article title", "Notes", "User notes"};

// The rows kept read; a grid shows a few dozen at a time.
constexpr qsizetype keptRows = 2000;

// The case order has to match titles, since a column number picks from both. The reference points
// into a, so a must outlive it.
const QString& value(const FoundArticle& a, int column)
{
    switch (column) {
    case 0:
        return a.volume;
    case 1:
        return a.issue;
    case 2:
        return a.year;
    case 3:
        return a.page;
    case 4:
        return a.author;
    case 5:
        return a.subject;
    case 6:
        return a.title;
    case 7:
        return a.notes;
    default:
        return a.userNotes;
    }
}

} // namespace

FindResultsModel::FindResultsModel(SearchIndex* index, QObject* parent)
    : QAbstractTableModel(parent), m_index(index)
{
}

void FindResultsModel::setKeys(std::vector<qint64> keys)
{
    beginResetModel();
    m_keys = std::move(keys);
    // Values kept from the former search could otherwise show for a key that is found again.
    m_shown.clear();
    endResetModel();
}

qint64 FindResultsModel::keyAt(int row) const
{
    return row < 0 || size_t(row) >= m_keys.size() ? 0 : m_keys[size_t(row)];
}

int FindResultsModel::rowOf(qint64 key) const
{
    const auto it = std::find(m_keys.begin(), m_keys.end(), key);
    return it == m_keys.end() ? -1 : int(it - m_keys.begin());
}

int FindResultsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_keys.size());
}

int FindResultsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(std::size(titles));
}

QVariant FindResultsModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || size_t(index.row()) >= m_keys.size())
        return {};
    const qint64 key = m_keys[size_t(index.row())];
    auto it = m_shown.find(key);
    if (it == m_shown.end()) {
        // The whole cache goes at once at 2000 rows; rows still on screen are read again when
        // their cells are next asked for.
        if (m_shown.size() >= keptRows)
            m_shown.clear();
        // A file that cannot be read shows empty cells; the next search reports the error.
        FoundArticle a;
        try {
            a = m_index->article(key);
        } catch (const AppError&) {
        }
        // The empty article of a failed read is kept too, so the other cells of its row do not
        // repeat that read.
        it = m_shown.insert(key, a);
    }
    // A grid row is one line: the line breaks of notes show as blanks.
    return QString(value(*it, index.column())).replace(u'\n', u' ');
}

QVariant FindResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::InitialSortOrderRole && orientation == Qt::Horizontal)
        return int(Qt::AscendingOrder); // a first click sorts upward
    // Row headers go to the base class, which numbers them from 1.
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
        section >= int(std::size(titles)))
        return QAbstractTableModel::headerData(section, orientation, role);
    return QString::fromLatin1(titles[section]);
}

namespace {

// Both the select list and the titles come from this array, so column c of the statement belongs
// under title c.
const char* const exportFields[] = {"volume",      "line",    "issue",         "year",  "month",     "page",
                                    "author_name", "subject", "article_title", "notes", "user_notes"};

QString exportStatement()
{
    QStringList fields;
    for (const char* f : exportFields)
        fields << QLatin1String(f);
    return QStringLiteral("select %1 from v_vek_idx where pk_vek_idx = ?1")
        .arg(fields.join(QStringLiteral(", ")));
}

} // namespace

FindRows::FindRows(SqliteDb& db, std::vector<qint64> keys)
    : m_read(db, exportStatement()), m_keys(std::move(keys))
{
}

QStringList FindRows::titles() const
{
    QStringList t;
    for (const char* f : exportFields)
        t << QLatin1String(f);
    return t;
}

void FindRows::cells(qsizetype row, std::vector<QByteArrayView>& cells, std::vector<QByteArray>&) const
{
    // Every cell starts as an empty view, which is what the early return below leaves.
    cells.assign(std::size(exportFields), QByteArrayView());
    // SQLite refuses to bind to a statement that was stepped and not reset. The row is not checked
    // here and must lie below rowCount().
    m_read.reset();
    m_read.bindInt64(1, m_keys[size_t(row)]);
    // An article deleted since it was found gives an empty row; the views stay valid until the next call.
    if (!m_read.step())
        return;
    for (int c = 0; c < int(std::size(exportFields)); ++c) {
        const std::string_view v = m_read.columnTextView(c);
        cells[size_t(c)] = QByteArrayView(v.data(), qsizetype(v.size()));
    }
}
