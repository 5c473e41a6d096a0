#include "import/WorkbookToCsv.h"

#include "common/AppError.h"
#include "import/ConverterStatus.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>

#include <sys/resource.h>

namespace {

QString converterPath;
int timeLimitMs = 60000;

// The child may write a little more than its own limit before it stops: the system stops it here.
constexpr rlim_t kFileSizeLimit = rlim_t(640) << 20;

[[noreturn]] void failWorkbook(const QString& path, const QString& what)
{
    throw AppError(QStringLiteral("The workbook \"%1\" %2.").arg(path, what));
}

[[noreturn]] void failDamaged(const QString& path)
{
    failWorkbook(path, QStringLiteral("is damaged and cannot be read"));
}

void emptyFile(const QString& csvPath)
{
    QFile csv(csvPath);
    if (!csv.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw AppError(
            QStringLiteral("The file \"%1\" cannot be created: %2").arg(csvPath, csv.errorString()));
}

void readProgress(QProcess& child, const std::function<void(qint64, qint64)>& progress)
{
    while (child.canReadLine()) {
        const QList<QByteArray> numbers = child.readLine().trimmed().split(' ');
        if (progress && numbers.size() == 2)
            progress(numbers[0].toLongLong(), numbers[1].toLongLong());
    }
}

// The converter's environment: this program's, with the C library asked to back its heap with huge pages
// where the system allows them. The workbook reader allocates tens of megabytes in small pieces; in a fresh
// process every 4 KB page of that costs a page fault, a quarter of the conversion's time.
QProcessEnvironment converterEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString hugePages = QStringLiteral("glibc.malloc.hugetlb=1");
    const QString tunables = environment.value(QStringLiteral("GLIBC_TUNABLES"));
    environment.insert(QStringLiteral("GLIBC_TUNABLES"),
                       tunables.isEmpty() ? hugePages : tunables + QLatin1Char(':') + hugePages);
    return environment;
}

// Runs the converter until it ends or the time limit passes. The window goes on painting meanwhile, but
// takes no input.
void runConverter(QProcess& child, const QString& workbookPath, const QString& csvPath,
                  const std::function<void(qint64, qint64)>& progress)
{
    child.setProgram(workbookConverter());
    child.setArguments({workbookPath, csvPath});
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setProcessEnvironment(converterEnvironment());
    child.setChildProcessModifier([] {
        const rlimit size{kFileSizeLimit, kFileSizeLimit};
        setrlimit(RLIMIT_FSIZE, &size);
        const rlimit core{0, 0};
        setrlimit(RLIMIT_CORE, &core);
    });
    child.start(QIODevice::ReadOnly);
    if (!child.waitForStarted())
        throw AppError(QStringLiteral("The workbook converter \"%1\" cannot be started: %2")
                           .arg(workbookConverter(), child.errorString()));
    const QDeadlineTimer deadline(timeLimitMs);
    while (!child.waitForFinished(50)) {
        if (child.state() == QProcess::NotRunning)
            break;
        readProgress(child, progress);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (deadline.hasExpired()) {
            child.kill();
            child.waitForFinished();
            emptyFile(csvPath);
            failDamaged(workbookPath);
        }
    }
    readProgress(child, progress);
}

} // namespace

QString workbookConverter()
{
    if (converterPath.isEmpty())
        return QCoreApplication::applicationDirPath() + QStringLiteral("/vek_xls2csv");
    return converterPath;
}

void setWorkbookConverter(const QString& path)
{
    converterPath = path;
}

int workbookTimeLimitMs()
{
    return timeLimitMs;
}

void setWorkbookTimeLimitMs(int ms)
{
    timeLimitMs = ms;
}

void Excel2CSV(const QString& workbookPath, const QString& csvPath,
               const std::function<void(qint64, qint64)>& progress)
{
    emptyFile(csvPath);
    // A cancelled file dialog gives no path: there is nothing to convert.
    if (workbookPath.isEmpty())
        return;

    QProcess child;
    runConverter(child, workbookPath, csvPath, progress);
    const int status = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    if (status == ConverterOk)
        return;
    if (status == ConverterCsvFailed)
        throw AppError(QStringLiteral("The file \"%1\" cannot be written: %2")
                           .arg(csvPath, QString::fromLocal8Bit(child.readAllStandardError().trimmed())));
    // Nothing of a workbook that cannot be read stays in the CSV file.
    emptyFile(csvPath);
    switch (status) {
    case ConverterNotFound:
        failWorkbook(workbookPath,
                     QStringLiteral("cannot be read: the file does not exist or cannot be opened"));
    case ConverterNotBiff8:
        failWorkbook(workbookPath, QStringLiteral("is not an Excel 97-2003 workbook"));
    case ConverterPassword:
        failWorkbook(workbookPath, QStringLiteral("is protected by a password"));
    case ConverterNoMemory:
        failWorkbook(workbookPath, QStringLiteral("cannot be read: not enough memory"));
    default:
        failDamaged(workbookPath);
    }
}
