#include "import/SdfRecordSet.h"

#include "common/AppError.h"
#include "db/FieldDef.h"
#include "db/RecordSet.h"
#include "import/SdfReader.h"

#include <QFile>

namespace {

// The file's bytes; raises AppError naming the file when it is missing or cannot be read.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        throw AppError(QStringLiteral("The file \"%1\" does not exist.").arg(path));
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("The file \"%1\" cannot be read: %2").arg(path, file.errorString()));
    return file.readAll();
}

} // namespace

SdfRecordSet::SdfRecordSet(const QString& name, const QStringList& fields, QObject* parent)
    : QObject(parent), m_fields(fields), m_rows(new RecordSet(this))
{
    setObjectName(name);
    m_rows->setObjectName(name);
}

SdfRecordSet::~SdfRecordSet() = default;

void SdfRecordSet::setFileName(const QString& path)
{
    if (isActive())
        throw AppError(QStringLiteral("%1: the file name cannot change while the record set is open.")
                           .arg(objectName()));
    m_fileName = path;
}

bool SdfRecordSet::isActive() const
{
    return m_rows->isActive();
}

void SdfRecordSet::open()
{
    if (isActive())
        return;
    SdfReader reader(readFile(m_fileName), char(m_delimiter.unicode()), m_fieldWidth);
    // The first record names the columns; every field finds its column by name, letter case ignored.
    std::vector<QByteArray> names;
    int records = reader.next(names) ? 1 : 0;
    std::vector<qsizetype> columnOf;
    m_missing.clear();
    for (const QString& field : m_fields) {
        qsizetype column = -1;
        for (size_t c = 0; c < names.size() && column < 0; ++c)
            if (QString::fromUtf8(names[c]).compare(field, Qt::CaseInsensitive) == 0)
                column = qsizetype(c);
        columnOf.push_back(column);
        if (column < 0 && records > 0)
            m_missing << field;
    }
    std::vector<FieldDef> fields;
    for (const QString& field : m_fields)
        fields.push_back({field, FieldKind::Text, 0});
    // The rows go from the reader straight into the record set's storage.
    std::vector<QByteArray> values;
    m_rows->openInMemory(fields, [&](std::vector<QByteArray>& cells) {
        if (!reader.next(values))
            return false;
        cells.resize(columnOf.size());
        for (size_t i = 0; i < columnOf.size(); ++i) {
            const size_t column = size_t(columnOf[i]);
            // The storage copies the bytes before it asks for the next row: lend them, so that the reader's
            // buffers stay its own and are reused.
            cells[i] = column < values.size()
                           ? QByteArray::fromRawData(values[column].constData(), values[column].size())
                           : QByteArray();
        }
        ++records;
        return true;
    });
    m_lineCount = records;
}

void SdfRecordSet::close()
{
    m_rows->close();
}
