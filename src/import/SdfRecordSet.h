#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

class RecordSet;

// A delimited-text record set: the rows of a text file, editable in memory, reachable through a RecordSet
// (rows()) so that data sources, grids and navigator bars bind to it as to any other record set. The rows
// live in the record set's memory only; the text file itself is only read.
class SdfRecordSet : public QObject {
    Q_OBJECT
public:
    // name becomes the objectName of this object and of its RecordSet.
    SdfRecordSet(const QString& name, const QStringList& fields, QObject* parent = nullptr);
    ~SdfRecordSet() override;

    // The file cannot change while the set is open.
    void setFileName(const QString& path);
    const QString& fileName() const { return m_fileName; }
    void setDelimiter(QChar delimiter) { m_delimiter = delimiter; }
    void setFieldWidth(int bytes) { m_fieldWidth = bytes; }

    // Reads the file (which must exist) and shows its rows with the first row current; does nothing when
    // already open. A failed open leaves the set closed.
    void open();
    void close();
    bool isActive() const;
    // The lines of the file read at the last open: the column-name line and the rows (rows()->recordCount()
    // counts the rows alone, as every record set does).
    int lineCount() const { return m_lineCount; }
    // The fields that found no column of their name in the first line of the file read at the last open, in
    // the order given at construction; none for a file without lines.
    const QStringList& missingFields() const { return m_missing; }
    // The rows, fields in the order given at construction.
    RecordSet* rows() const { return m_rows; }

private:
    QStringList m_fields;
    QString m_fileName;
    QChar m_delimiter = u'|';
    int m_fieldWidth = 241;
    int m_lineCount = 0;
    QStringList m_missing;
    RecordSet* m_rows;
};
