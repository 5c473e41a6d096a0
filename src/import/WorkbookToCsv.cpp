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

// The child may write a little more than its own output limit (128 MiB) before it stops: the system stops
// it here.
constexpr rlim_t kFileSizeLimit = rlim_t(160) << 20;
// The child's address space: room for the largest workbooks the converter accepts, and a bound that keeps a
// workbook claiming gigabytes from making the desktop swap.
constexpr rlim_t kAddressSpaceLimit = rlim_t(1) << 30;

#if defined(__SANITIZE_ADDRESS__)
// A converter built with AddressSanitizer maps terabytes of shadow memory: it cannot run with a bound on
// its address space. Its scan of the workbook still refuses one that claims too many cells.
constexpr bool kBoundAddressSpace = false;
#else
constexpr bool kBoundAddressSpace = true;
#endif

// A workbook that cannot be read is input the user can correct: another workbook, or this one saved
// otherwise.
[[noreturn]] void failWorkbook(const QString& path, const QString& what)
{
    throw InputError(QStringLiteral("The workbook \"%1\" %2.").arg(path, what));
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

// Adds options to a colon-separated list of the environment; later options win over earlier ones.
void appendOptions(QProcessEnvironment& environment, const QString& name, const QString& options)
{
    const QString before = environment.value(name);
    environment.insert(name, before.isEmpty() ? options : before + QLatin1Char(':') + options);
}

// The converter's environment: this program's, with the C library asked to back its heap with huge pages
// where the system allows them. The workbook reader allocates tens of megabytes in small pieces; in a fresh
// process every 4 KB page of that costs a page fault, a quarter of the conversion's time.
// In a build with sanitizers, a report in the converter ends it with an exit code of its own instead of an
// abort, which would read as a workbook that crashed the reader.
QProcessEnvironment converterEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    appendOptions(environment, QStringLiteral("GLIBC_TUNABLES"), QStringLiteral("glibc.malloc.hugetlb=1"));
    const QString selfCheck = QStringLiteral("abort_on_error=0:exitcode=%1").arg(int(ConverterSelfCheck));
    appendOptions(environment, QStringLiteral("ASAN_OPTIONS"), selfCheck);
    appendOptions(environment, QStringLiteral("UBSAN_OPTIONS"),
                  selfCheck + QStringLiteral(":halt_on_error=1"));
    appendOptions(environment, QStringLiteral("LSAN_OPTIONS"),
                  QStringLiteral("exitcode=%1").arg(int(ConverterSelfCheck)));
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
        if (kBoundAddressSpace) {
            const rlimit space{kAddressSpaceLimit, kAddressSpaceLimit};
            setrlimit(RLIMIT_AS, &space);
        }
        const rlimit core{0, 0};
        setrlimit(RLIMIT_CORE, &core);
    });
    child.start(QIODevice::ReadOnly);
    if (!child.waitForStarted())
        throw AppError(QStringLiteral("The workbook converter \"%1\" cannot be started: %2")
                           .arg(workbookConverter(), child.errorString()));
    const QDeadlineTimer deadline(timeLimitMs);
    // The window repaints at least every 20 ms while the converter runs.
    while (!child.waitForFinished(20)) {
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

void convertWorkbookToCsv(const QString& workbookPath, const QString& csvPath,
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
    const QString report = QString::fromLocal8Bit(child.readAllStandardError().trimmed());
    const QString reason = report.section(QLatin1Char('\n'), 0, 0);
    // Nothing of a conversion that failed stays in the CSV file, whatever stage it reached.
    emptyFile(csvPath);
    switch (status) {
    case ConverterCsvFailed:
        throw AppError(QStringLiteral("The file \"%1\" cannot be written: %2").arg(csvPath, reason));
    case ConverterNotFound:
        failWorkbook(workbookPath,
                     QStringLiteral("cannot be read: the file does not exist or cannot be opened"));
    case ConverterNotBiff8:
        failWorkbook(workbookPath, QStringLiteral("is not an Excel 97-2003 workbook"));
    case ConverterNewerFormat:
        throw InputError(
            QStringLiteral("The workbook \"%1\" is an Excel 2007 or later (or OpenDocument) workbook: "
                           "save it as an Excel 97-2003 workbook (.xls) and choose that.")
                .arg(workbookPath));
    case ConverterIncomplete:
        failWorkbook(workbookPath, QStringLiteral("is incomplete or damaged"));
    case ConverterPassword:
        failWorkbook(workbookPath, QStringLiteral("is protected by a password"));
    case ConverterFormula:
        throw InputError(
            QStringLiteral("Cell %1 holds a formula; save the workbook with values only.").arg(reason));
    case ConverterTooLarge:
        failWorkbook(workbookPath, QStringLiteral("would give a CSV file of more than 128 MiB: it is not an "
                                                  "index of articles"));
    case ConverterNoMemory:
        failWorkbook(workbookPath, QStringLiteral("cannot be read: not enough memory"));
    case ConverterSelfCheck:
        // Only a build with sanitizers ends the converter so: the report is the fault to be fixed.
        throw AppError(
            QStringLiteral("The workbook converter found a fault in itself while reading \"%1\":\n%2")
                .arg(workbookPath, report));
    default:
        failDamaged(workbookPath);
    }
}