/*
 * Judges the rows of an import against a snapshot of the index held in memory, and writes nothing
 * to the database. The snapshot is filled once by readIndexNames() and then brought up to date by
 * readAddedIndexNames(), which goes on from the highest keys stored in it. previewImport() gives
 * each row a mark and passes the names of new rows through two collectors, and lines() turns the
 * outcome into text. Both the preview and closeNameMapping() find similar names through
 * closeNameKey(), so the names shown as close and the names replaced follow the same rule.
 */
#include "import/ImportPreview.h"

#include "common/AppError.h"
#include "common/Helpers.h"
#include "common/WholeNumber.h"
#include "db/RecordSet.h"
#include "db/Sqlite.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace {

enum { LineField = 0, VolumeField = 1, IssueField = 2, SubjectField = 5, AuthorField = 6 };

QString issueName(qint64 volume, qint64 issue)
{
    return QString::number(volume) + u'/' + QString::number(issue);
}

// Reads name -> smallest key, and close key -> the name of the smallest key, from the rows whose key lies
// above last (in the order of their keys); last becomes the highest key read.
void readNames(SqliteDb& db, const char* sql, qint64& last, QHash<QString, qint64>& exact,
               QHash<QString, std::pair<QString, qint64>>& close)
{
    SqliteStmt stmt(db, QString::fromUtf8(sql));
    stmt.bindInt64(1, last);
    while (stmt.step()) {
        const QString name = stmt.columnText(1);
        const qint64 key = stmt.columnInt64(0);
        // Moved on before the empty-name test, so that a row without a name is not read again by
        // the next call.
        last = std::max(last, key);
        if (name.isEmpty())
            continue;
        // Rows come in ascending key order, so the first key met for a name is its smallest. The
        // test also keeps entries of earlier calls, whose keys are lower still.
        if (!exact.contains(name))
            exact.insert(name, key);
        const QString k = closeNameKey(name);
        // A name of punctuation alone, such as "---", has an empty key. Storing it would make all
        // such names close to each other.
        if (!k.isEmpty() && !close.contains(k))
            close.insert(k, {name, key});
    }
}

void readIssues(SqliteDb& db, const char* sql, QSet<qint64>& into)
{
    SqliteStmt stmt(db, QString::fromUtf8(sql));
    while (stmt.step())
        into.insert(issueKey(stmt.columnInt64(0), stmt.columnInt64(1)));
}

// readNames() relies on the shape of both queries: the key in column 0, the name in column 1, one
// parameter for the lower bound, and ascending keys.
const char* const kAuthorsAbove =
    "select pk_authors, author_name from authors where pk_authors > ? order by pk_authors";
const char* const kSubjectsAbove =
    "select pk_subjects, subject from subjects where pk_subjects > ? order by pk_subjects";

// Collects the distinct new names of one kind in order, and the close ones. A name is decoded only the
// first time it is met.
struct NameCollector {
    // The two hashes are referenced, not copied: the IndexNames they belong to must outlive the
    // collector and stay unchanged while it is used.
    const QHash<QString, qint64>& exact;
    const QHash<QString, std::pair<QString, qint64>>& closeNames;
    bool author;
    bool useExisting;
    // Holds every name met, including those the index already has, so a repeated author costs one
    // look-up of bytes and is reported at most once.
    QSet<QByteArray> seen;
    QStringList fresh;

    void add(const QByteArray& bytes, std::vector<CloseName>& close)
    {
        if (bytes.isEmpty() || seen.contains(bytes))
            return;
        // The bytes are the record set's own: the set keeps a copy.
        seen.insert(QByteArray(bytes.constData(), bytes.size()));
        const QString name = QString::fromUtf8(bytes);
        if (exact.contains(name))
            return;
        const auto near = closeNames.constFind(closeNameKey(name));
        if (near != closeNames.constEnd())
            close.push_back({name, near->first, near->second, author});
        // A close name is reported either way, but counts as new only when existing names are not
        // to be used. Two new names close only to each other both count as new, since the look-up
        // covers the index alone.
        if (near == closeNames.constEnd() || !useExisting)
            fresh << name;
    }
};

QString listOrNone(const QStringList& items, const QString& separator)
{
    return items.isEmpty() ? QStringLiteral("none") : items.join(separator);
}

} // namespace

QString closeNameKey(const QString& name)
{
    // Most names are plain ASCII, which decomposition leaves as it is and case folding only lowers: the
    // key is made without either (at a million articles the index holds 100,000 authors).
    if (std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x80; })) {
        QString key;
        key.reserve(name.size());
        for (const QChar c : name) {
            // Symbols such as "+" or "$" are not punctuation to Qt and stay in the key: "F. J.
            // O'Connor" gives "fjoconnor", but "A+B" gives "a+b".
            if (c.isSpace() || c.isPunct())
                continue;
            key += c >= u'A' && c <= u'Z' ? QChar(c.unicode() + (u'a' - u'A')) : c;
        }
        return key;
    }
    // Decomposition splits "é" into "e" and a combining accent, which the loop drops. "José" thus
    // gets "jose", the same key the ASCII branch makes for "Jose"; both branches must keep
    // agreeing in this way.
    const QString decomposed = name.normalized(QString::NormalizationForm_KD);
    QString key;
    key.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.isSpace() || c.isPunct() || c.category() == QChar::Mark_NonSpacing ||
            c.category() == QChar::Mark_SpacingCombining || c.category() == QChar::Mark_Enclosing)
            continue;
        key += c.toCaseFolded();
    }
    return key;
}

IndexNames readIndexNames(SqliteDb& db)
{
    IndexNames index;
    // Keys below 1 too: the smallest key of a name wins, whatever it is.
    index.lastAuthor = index.lastSubject = std::numeric_limits<qint64>::min();
    readNames(db, kAuthorsAbove, index.lastAuthor, index.authors, index.closeAuthors);
    readNames(db, kSubjectsAbove, index.lastSubject, index.subjects, index.closeSubjects);
    {
        // Read before the issues: an article added between the two reads then lies above
        // lastArticle and is met again later, which the set absorbs, instead of being missed.
        SqliteStmt last(db, QStringLiteral("select max(pk_vek_idx) from vek_idx"));
        index.lastArticle = last.step() ? last.columnInt64(0) : 0;
    }
    // The typeof tests keep out volumes and issues stored as text or NULL, which SQLite would
    // otherwise convert to a number, turning 'abc' into 0.
    readIssues(
        db,
        "select distinct volume, issue from vek_idx where typeof(volume) = 'integer' and typeof(issue) = "
        "'integer'",
        index.issues);
    readIssues(
        db,
        "select volume, issue from cross_issue_date where typeof(volume) = 'integer' and typeof(issue) = "
        "'integer'",
        index.calendar);
    return index;
}

void readAddedIndexNames(SqliteDb& db, IndexNames& index)
{
    // Only additions are picked up. Names changed or deleted at or below the stored keys, and any
    // change to the calendar, need a fresh readIndexNames().
    readNames(db, kAuthorsAbove, index.lastAuthor, index.authors, index.closeAuthors);
    readNames(db, kSubjectsAbove, index.lastSubject, index.subjects, index.closeSubjects);
    SqliteStmt added(db, QStringLiteral("select pk_vek_idx, volume, issue from vek_idx where pk_vek_idx > ? "
                                        "and typeof(volume) = 'integer' and typeof(issue) = 'integer'"));
    added.bindInt64(1, index.lastArticle);
    while (added.step()) {
        // The query has no order, hence the maximum. The bound was set before the loop, so raising
        // lastArticle here does not affect the rows still to come.
        index.lastArticle = std::max(index.lastArticle, added.columnInt64(0));
        index.issues.insert(issueKey(added.columnInt64(1), added.columnInt64(2)));
    }
}

ImportPreview previewImport(const RecordSet& rows, const IndexNames& index, const QString& lastVolumeText,
                            const QString& lastIssueText, bool useExistingNames)
{
    ImportPreview preview;
    // An unreadable box is no failure yet: it matters only once a row with a valid volume has to
    // be compared with it.
    const std::optional<qint64> lastVolume = readInteger(lastVolumeText);
    const std::optional<qint64> lastIssue = readInteger(lastIssueText);
    NameCollector authors{index.authors, index.closeAuthors, true, useExistingNames, {}, {}};
    NameCollector subjects{index.subjects, index.closeSubjects, false, useExistingNames, {}, {}};
    QSet<qint64> calendarSeen;
    const int count = rows.isActive() ? rows.recordCount() : 0;
    preview.marks.reserve(size_t(count));
    for (int row = 0; row < count; ++row) {
        const QByteArray line = rows.bytesAt(row, LineField);
        const QByteArray volumeText = rows.bytesAt(row, VolumeField);
        const QByteArray issueText = rows.bytesAt(row, IssueField);
        // Branches that only set why leave the row Bad.
        RowMark mark = RowMark::Bad;
        QString why;
        if (line.isEmpty() && volumeText.isEmpty() && issueText.isEmpty()) {
            // All three fields must be empty; a row with just a Line goes on to the volume test
            // and is bad.
            mark = RowMark::NoArticle;
        } else if (const std::optional<qint64> volume = readInteger(volumeText); !volume) {
            why = QStringLiteral("\"%1\" is an invalid integer").arg(QString::fromUtf8(volumeText));
        } else if (!lastVolume || !lastIssue) {
            why = QStringLiteral("the last registered volume and issue must be whole numbers");
            // NOLINTNEXTLINE(bugprone-branch-clone): an older volume is in the index, whatever the issue
        } else if (*volume < *lastVolume) {
            mark = RowMark::InIndex;
        } else if (const std::optional<qint64> issue = readInteger(issueText); !issue) {
            why = QStringLiteral("\"%1\" is an invalid integer").arg(QString::fromUtf8(issueText));
        } else if (!((*volume == *lastVolume && *issue > *lastIssue) || *volume > *lastVolume) ||
                   index.issues.contains(issueKey(*volume, *issue))) {
            // With 12/3 as the last issue, 12/4 and 13/1 pass the first test while 12/3 and 12/2
            // end here. So does 12/4 when the index already holds articles of it, as the run's
            // insert skips such issues too.
            mark = RowMark::InIndex;
        } else {
            mark = RowMark::New;
            authors.add(rows.bytesAt(row, AuthorField), preview.close);
            subjects.add(rows.bytesAt(row, SubjectField), preview.close);
            const qint64 pair = issueKey(*volume, *issue);
            // Ten new rows of 12/4 list that issue once, at the place of the first.
            if (!index.calendar.contains(pair) && !calendarSeen.contains(pair)) {
                calendarSeen.insert(pair);
                preview.notInCalendar << issueName(*volume, *issue);
            }
        }
        switch (mark) {
        case RowMark::New:
            ++preview.toAdd;
            break;
        case RowMark::InIndex:
            ++preview.inIndex;
            break;
        case RowMark::NoArticle:
            ++preview.noArticle;
            break;
        case RowMark::Bad:
            // Every bad row is counted, but only the first is described, because the run stops at
            // that one.
            if (preview.bad++ == 0) {
                const QString where = line.isEmpty() ? QStringLiteral("no Line")
                                                     : QStringLiteral("Line ") + QString::fromUtf8(line);
                // Passing where and why in one call replaces both places in a single pass, so a
                // "%3" inside the cell's text is not taken for a placeholder.
                preview.firstBad = QStringLiteral("Row %1 (%2): %3").arg(row + 1).arg(where, why);
            }
            break;
        }
        preview.marks.push_back(mark);
    }
    preview.newAuthors = authors.fresh;
    preview.newSubjects = subjects.fresh;
    return preview;
}

QStringList ImportPreview::lines() const
{
    QStringList out;
    out << QStringLiteral("Articles to add: %1. Rows already in the index: %2. Rows that are no article: %3.")
               .arg(toAdd)
               .arg(inIndex)
               .arg(noArticle);
    out << QStringLiteral("New authors (%1): %2")
               .arg(newAuthors.size())
               .arg(listOrNone(newAuthors, QStringLiteral("; ")));
    out << QStringLiteral("New subjects (%1): %2")
               .arg(newSubjects.size())
               .arg(listOrNone(newSubjects, QStringLiteral("; ")));
    QStringList pairs;
    for (const CloseName& c : close)
        pairs << QStringLiteral("\"%1\" ~ \"%2\" (%3 %4)")
                     .arg(c.name, c.existing, c.author ? QStringLiteral("author") : QStringLiteral("subject"))
                     .arg(c.key);
    out << QStringLiteral("Close to a name already in the index: ") + listOrNone(pairs, QStringLiteral("; "));
    out << QStringLiteral("Issues not in the calendar: ") + listOrNone(notInCalendar, QStringLiteral(", "));
    // The five lines above are always present, with "none" for an empty list; this sixth one
    // appears only when a row is bad.
    if (bad > 0)
        out << QStringLiteral("Rows that stop the import: %1 (the first: %2).").arg(bad).arg(firstBad);
    return out;
}

NameMapping closeNameMapping(const QStringList& authors, const QStringList& subjects, const IndexNames& index)
{
    NameMapping mapping;
    const auto map = [](const QStringList& names, const QHash<QString, qint64>& exact,
                        const QHash<QString, std::pair<QString, qint64>>& close,
                        std::vector<std::pair<QString, QString>>& out) {
        for (const QString& name : names) {
            // A name the index holds exactly is never mapped, even if a similar one has a smaller
            // key.
            if (name.isEmpty() || exact.contains(name))
                continue;
            const auto near = close.constFind(closeNameKey(name));
            // Names without a close match are left out and stay as they are. A name given twice
            // yields its pair twice; the run's second update then finds no row left to change.
            if (near != close.constEnd())
                out.emplace_back(name, near->first);
        }
    };
    map(authors, index.authors, index.closeAuthors, mapping.authors);
    map(subjects, index.subjects, index.closeSubjects, mapping.subjects);
    return mapping;
}
