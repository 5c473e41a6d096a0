// vek_xls2csv: converts the first worksheet of an Excel 97-2003 workbook into the import CSV file.
// The import window runs it as a child process, so that a workbook that crashes or hangs the reader
// cannot take the program with it. Usage: vek_xls2csv <workbook> <csv file>. The exit code says how it
// went (import/ConverterStatus.h); the reason of a failed write is on standard error.
#include "FreexlSheet.h"
#include "SheetToCsv.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The CSV file, created or emptied on opening; every write is checked.
class CsvFile {
public:
    explicit CsvFile(const char* path) : m_fd(::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) {}
    ~CsvFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CsvFile(const CsvFile&) = delete;
    CsvFile& operator=(const CsvFile&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    bool write(std::string_view bytes)
    {
        const char* p = bytes.data();
        std::size_t left = bytes.size();
        while (left > 0) {
            const ssize_t n = ::write(m_fd, p, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            p += n;
            left -= std::size_t(n);
        }
        return true;
    }
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

int csvFailed()
{
    std::fprintf(stderr, "%s\n", std::strerror(errno));
    return ConverterCsvFailed;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: vek_xls2csv <workbook> <csv file>\n");
        return ConverterUsage;
    }
    CsvFile csv(argv[2]);
    if (!csv.isOpen())
        return csvFailed();

    FreexlSheet sheet;
    const ConverterStatus opened = sheet.open(argv[1]);
    if (opened != ConverterOk)
        return opened;
    const SheetOutcome outcome = convertSheet(
        sheet, [&](std::string_view bytes) { return csv.write(bytes); },
        [](std::uint32_t done, std::uint32_t all) {
            std::printf("%u %u\n", done, all);
            std::fflush(stdout);
        });
    switch (outcome) {
    case SheetOutcome::Damaged:
        return ConverterDamaged;
    case SheetOutcome::WriteFailed:
        return csvFailed();
    case SheetOutcome::Converted:
        break;
    }
    if (!csv.close())
        return csvFailed();
    // The process ends here without freeing the reader's hundreds of thousands of pieces of memory one by
    // one: the system takes the whole heap back at once, in a fraction of the time.
    std::fflush(stdout);
    std::_Exit(ConverterOk);
}
