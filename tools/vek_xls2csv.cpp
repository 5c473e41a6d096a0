// vek_xls2csv: converts the first worksheet of an Excel 97-2003 workbook into the import CSV file.
// The import window runs it as a child process, so that a workbook that crashes or hangs the reader
// cannot take the program with it. Usage: vek_xls2csv <workbook> <csv file>. The exit code says how it
// went (import/ConverterStatus.h); the reason of a failed write, or the address of a formula cell without
// a readable value, is on standard error. Whatever fails, the CSV file is left empty.
#include "WorkbookConversion.h"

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
    // Cuts the file back to nothing, so that no part of a failed conversion stays in it (the window empties
    // it again, which tells when that fails).
    void empty()
    {
        if (m_fd >= 0)
            (void)::ftruncate(m_fd, 0);
    }

private:
    int m_fd;
};

int csvFailed(int error)
{
    std::fprintf(stderr, "%s\n", std::strerror(error));
    return ConverterCsvFailed;
}

} // namespace

// In a build with LeakSanitizer: the workbook reader's memory is left to the end of the process on purpose
// (see the end of main), and so are its own leaks on damaged files; leaks of this program's code are still
// reported.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name LeakSanitizer looks for
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfreexl.so\n";
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: vek_xls2csv <workbook> <csv file>\n");
        return ConverterUsage;
    }
    CsvFile csv(argv[2]);
    if (!csv.isOpen())
        return csvFailed(errno);

    int writeError = 0;
    const ConversionResult result = convertWorkbook(
        argv[1],
        [&](std::string_view bytes) {
            const bool written = csv.write(bytes);
            if (!written)
                writeError = errno ? errno : ENOSPC;
            return written;
        },
        [](std::uint32_t done, std::uint32_t all) {
            std::printf("%u %u\n", done, all);
            std::fflush(stdout);
        });
    if (result.status != ConverterOk) {
        csv.empty();
        if (result.status == ConverterCsvFailed)
            return csvFailed(writeError);
        if (result.status == ConverterFormula)
            std::fprintf(stderr, "%s\n", result.cell.c_str());
        return result.status;
    }
    if (!csv.close()) {
        const int error = errno;
        // The file can only be emptied by name now.
        (void)::truncate(argv[2], 0);
        return csvFailed(error);
    }
    // The process ends here without freeing the reader's hundreds of thousands of pieces of memory one by
    // one: the system takes the whole heap back at once, in a fraction of the time.
    std::fflush(stdout);
    std::_Exit(ConverterOk);
}
