#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QTemporaryDir;
class RecordSet;

// The rows of a delimited text file as read by the rules of the import CSV file.
struct SdfContent {
    int lineCount = 0;             // records of the file: the rows and the column-name line
    std::vector<QStringList> rows; // every line after the first, one value per field
};

// Reads the file at path: the first record names the columns, each further record is a row. Every field of
// fields finds its column by name, letter case ignored; a field without a column is empty. Values are
// cut to fieldWidth bytes. Raises AppError naming the file when it is missing or cannot be read.
SdfContent readSdfFile(const QString& path, const QStringList& fields, QChar delimiter, int fieldWidth);

// A delimited-text record set: the rows of a text file, editable in memory, reachable through a RecordSet
// (rows()) so that data sources, grids and navigator bars bind to it as to any other record set. The rows
// live in a private scratch database of this object; the text file itself is only read.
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
    // The records of the file read at the last open: its rows and the column-name line.
    int recordCount() const { return m_lineCount; }
    // The rows, fields in the order given at construction.
    RecordSet* rows() const { return m_rows; }

private:
    void fillScratch(const SdfContent& content);

    QStringList m_fields;
    QString m_fileName;
    QChar m_delimiter = u'|';
    int m_fieldWidth = 241;
    int m_lineCount = 0;
    std::unique_ptr<QTemporaryDir> m_scratch;
    RecordSet* m_rows;
};
