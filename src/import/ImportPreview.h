#pragma once
#include <QByteArrayView>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class RecordSet;
class SqliteDb;

// What Start Import would do with the rows of the import record set, computed without writing: which rows
// are new, which authors and subjects would be created, which of them are close to a name the index holds,
// and which new issues the calendar does not list.

// The key under which two names count as close: letter case, accents, blanks and punctuation (the dots
// and hyphens around initials, apostrophes, commas) set aside. "F.J.A. O'Connor" and "F. J. A. O'Connor"
// have the same key.
QString closeNameKey(const QString& name);

// The names and issues of the index that the preview compares the rows with.
struct IndexNames {
    QHash<QString, qint64> authors;  // exact name -> its smallest key
    QHash<QString, qint64> subjects; // exact subject -> its smallest key
    // close key -> the existing name with the smallest key and that key
    QHash<QString, std::pair<QString, qint64>> closeAuthors, closeSubjects;
    QSet<qint64> issues;   // issueKey() of every article's issue
    QSet<qint64> calendar; // issueKey() of every issue of the calendar
    // The highest keys read: what an import adds lies above them.
    qint64 lastAuthor = 0, lastSubject = 0, lastArticle = 0;
};

// One issue of one volume as one number.
inline qint64 issueKey(qint64 volume, qint64 issue)
{
    return (volume << 32) ^ (issue & 0xFFFFFFFF);
}

// Reads them through the connection.
IndexNames readIndexNames(SqliteDb& db);
// Adds the authors, subjects and issues of the rows whose keys lie above those read, as an import adds
// them: a few rows read where readIndexNames() reads every one.
void readAddedIndexNames(SqliteDb& db, IndexNames& index);

// How Start Import takes a row.
enum class RowMark { New, InIndex, NoArticle, Bad };

struct CloseName {
    QString name, existing;
    qint64 key = 0;
    bool author = true;
};

struct ImportPreview {
    std::vector<RowMark> marks; // one per row
    int toAdd = 0, inIndex = 0, noArticle = 0, bad = 0;
    QString firstBad;                    // why the first bad row stops the import
    QStringList newAuthors, newSubjects; // in workbook order
    std::vector<CloseName> close;        // new names close to existing ones, in workbook order
    QStringList notInCalendar;           // "volume/issue" of the new issues the calendar lacks
    // The summary's lines, in their order.
    QStringList lines() const;
};

// The preview of the rows of rows (fields at the positions of kImportFields) against the index, with the
// last volume and issue of the window's boxes; with useExistingNames, a name close to an existing one is
// taken as that one and is not new. Boxes that are no whole numbers make every row that needs them bad.
ImportPreview previewImport(const RecordSet& rows, const IndexNames& index, const QString& lastVolume,
                            const QString& lastIssue, bool useExistingNames);

// The existing names that close new names stand for, as the run applies them: pairs of the row's name and
// the existing one, authors and subjects apart.
struct NameMapping {
    std::vector<std::pair<QString, QString>> authors, subjects;
};
NameMapping closeNameMapping(const QStringList& authors, const QStringList& subjects,
                             const IndexNames& index);
