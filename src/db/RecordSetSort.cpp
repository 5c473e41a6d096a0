// The record set's sort: the order found on threads of their own from a snapshot of the rows, applied in one
// step on the set's thread.
#include "db/RecordSet.h"

#include "common/AppError.h"
#include "db/RowOrder.h"

#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <thread>
#include <unordered_map>

namespace {

// Rows added or changed while a sort ran that are placed among the sorted ones on the set's thread; with
// more, the sort is made again from the rows as they are then.
constexpr size_t kPlacedAtMost = 10000;

} // namespace

struct RecordSet::SortJob {
    RowStore::Snapshot rows;
    size_t col = 0;
    bool descending = false;
    std::atomic<bool> stop{false};
    std::vector<int> order;            // positions in rows, in their sorted order; empty when stopped
    std::vector<RowStore::Row> sorted; // the rows in that order
    std::vector<int> placeOf;          // the position in that order of each row
    std::thread thread;
};

bool RecordSet::startSort(int col, bool descending)
{
    checkActive();
    if (col < 0 || col >= fieldCount())
        throw DbError(QStringLiteral("%1: no field number %2").arg(objectName()).arg(col));
    if (!finishEditing())
        return false;
    dropSort();
    if (m_reading) {
        m_sortWanted = col;
        m_sortWantedDescending = descending;
        return true;
    }
    auto job = std::make_shared<SortJob>();
    job->rows = m_store.snapshot();
    job->col = size_t(col);
    job->descending = descending;
    m_sort = job;
    m_sortJobs.push_back(job);
    // The thread reads only the job, which lives until the thread is joined (in sortDone() or when the set
    // goes); the set is told through its event loop.
    SortJob* const running = job.get();
    running->thread = std::thread([this, running] {
        std::vector<QByteArrayView> values(size_t(running->rows.size()));
        for (int row = 0; row < running->rows.size(); ++row)
            values[size_t(row)] = running->rows.cellView(row, running->col);
        running->order = sortedOrder(values, running->descending, &running->stop);
        // The rows put in their order here too, so that the set's thread only takes them.
        const std::vector<RowStore::Row>& rows = running->rows.rows();
        running->sorted.reserve(running->order.size());
        running->placeOf.resize(running->order.size());
        for (size_t i = 0; i < running->order.size(); ++i) {
            running->sorted.push_back(rows[size_t(running->order[i])]);
            running->placeOf[size_t(running->order[i])] = int(i);
        }
        QMetaObject::invokeMethod(
            this, [this, running] { sortDone(running); }, Qt::QueuedConnection);
    });
    return true;
}

void RecordSet::startWantedSort()
{
    if (m_sortWanted >= 0 && isActive())
        startSort(std::exchange(m_sortWanted, -1), m_sortWantedDescending);
}

void RecordSet::dropSort()
{
    m_sortWanted = -1;
    if (m_sort) {
        m_sort->stop = true;
        m_sort.reset();
    }
}

void RecordSet::stopSorts()
{
    dropSort();
    for (const std::shared_ptr<SortJob>& job : m_sortJobs) {
        job->stop = true;
        job->thread.join();
    }
    m_sortJobs.clear();
}

void RecordSet::sortDone(SortJob* job)
{
    const auto it = std::find_if(m_sortJobs.begin(), m_sortJobs.end(),
                                 [job](const std::shared_ptr<SortJob>& j) { return j.get() == job; });
    if (it == m_sortJobs.end())
        return;
    const std::shared_ptr<SortJob> done = *it;
    m_sortJobs.erase(it);
    done->thread.join(); // it has finished: only its last steps are left
    if (done != m_sort)
        return; // replaced by a later sort, or dropped
    m_sort.reset();
    if (!isActive() || done->order.size() != size_t(done->rows.size()))
        return;
    const bool same = unchangedSince(*done);
    std::vector<int> order = same ? std::move(done->order) : orderNow(*done);
    if (order.empty() && !m_store.empty()) {
        startSort(int(done->col), done->descending); // too much changed meanwhile: sorted again
        return;
    }
    emit sortAboutToBeApplied();
    const int current = m_cursor;
    if (same) {
        m_store.setRows(std::move(done->sorted));
        if (current >= 0)
            m_cursor = done->placeOf[size_t(current)];
    } else {
        m_store.reorder(order);
        if (current >= 0)
            m_cursor = int(std::find(order.begin(), order.end(), current) - order.begin());
    }
    m_bof = m_cursor <= 0;
    m_eof = m_store.empty() || m_cursor == m_store.size() - 1;
    emit rowsReset();
    emit currentChanged();
    emit sortFinished(order);
}

bool RecordSet::unchangedSince(const SortJob& job) const
{
    const std::vector<RowStore::Row>& was = job.rows.rows();
    if (m_store.size() != int(was.size()))
        return false;
    for (int r = 0; r < m_store.size(); ++r) {
        if (m_store.row(r).id != was[size_t(r)].id || m_store.row(r).values != was[size_t(r)].values)
            return false;
    }
    return true;
}

std::vector<int> RecordSet::orderNow(const SortJob& job) const
{
    const std::vector<RowStore::Row>& was = job.rows.rows();
    const int rows = m_store.size();

    // The place now of every row by its id. Ids are handed out in turn, so those of one set lie close
    // together: a table from the lowest to the highest, unless they are spread too thinly for that.
    RowStore::RowId lowest = ~RowStore::RowId(0), highest = 0;
    for (int r = 0; r < rows; ++r) {
        lowest = std::min(lowest, m_store.row(r).id);
        highest = std::max(highest, m_store.row(r).id);
    }
    std::vector<int> table;
    std::unordered_map<RowStore::RowId, int> spread;
    const bool inTable = rows > 0 && highest - lowest < RowStore::RowId(rows) * 4 + 1024;
    if (inTable)
        table.assign(size_t(highest - lowest + 1), -1);
    for (int r = 0; r < rows; ++r) {
        if (inTable)
            table[size_t(m_store.row(r).id - lowest)] = r;
        else
            spread.emplace(m_store.row(r).id, r);
    }
    const auto placeOf = [&](RowStore::RowId id) {
        if (!inTable) {
            const auto at = spread.find(id);
            return at == spread.end() ? -1 : at->second;
        }
        return id < lowest || id > highest ? -1 : table[size_t(id - lowest)];
    };
    // The rows sorted that are still there as they were, in their sorted order; the others are placed among
    // them by their values.
    std::vector<int> kept;
    kept.reserve(size_t(rows));
    std::vector<bool> taken(static_cast<size_t>(rows));
    for (const int p : job.order) {
        const RowStore::Row& row = was[size_t(p)];
        const int now = placeOf(row.id);
        if (now >= 0 && m_store.row(now).values == row.values) {
            kept.push_back(now);
            taken[size_t(now)] = true;
        }
    }
    std::vector<int> placed;
    for (int r = 0; r < rows; ++r) {
        if (!taken[size_t(r)])
            placed.push_back(r);
    }
    if (placed.size() > kPlacedAtMost)
        return {};
    const auto key = [this, &job](int r) { return m_store.cellView(m_store.row(r).values, job.col); };
    const auto before = [&key, &job](int a, int b) { return sortsBefore(key(a), key(b), job.descending); };
    std::stable_sort(placed.begin(), placed.end(), before);
    // Each after the sorted rows that are equal to it, as a row added last would be.
    std::vector<int> order;
    order.reserve(size_t(rows));
    auto from = kept.begin();
    for (const int r : placed) {
        const auto to = std::upper_bound(from, kept.end(), r, before);
        order.insert(order.end(), from, to);
        order.push_back(r);
        from = to;
    }
    order.insert(order.end(), from, kept.end());
    return order;
}
