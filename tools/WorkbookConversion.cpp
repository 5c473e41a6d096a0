#include "WorkbookConversion.h"

#include "FreexlSheet.h"
#include "SheetToCsv.h"
#include "WorkbookScan.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The bytes of a workbook file, mapped into memory for reading.
class MappedFile {
public:
    // ConverterOk, or why the file cannot be read: it does not exist or cannot be opened, it is no regular
    // file (a device or a pipe, which is no workbook), or it is too large to be an index.
    ConverterStatus open(const char* path)
    {
        // Not blocking: a pipe must not hang the converter on opening.
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return ConverterNotFound;
        struct stat info {};
        ConverterStatus status = ConverterOk;
        if (::fstat(fd, &info) != 0)
            status = ConverterNotFound;
        else if (!S_ISREG(info.st_mode))
            status = ConverterNotBiff8;
        else if (std::uint64_t(info.st_size) > kMaxWorkbookBytes)
            status = ConverterDamaged;
        else if (info.st_size > 0) {
            void* p = ::mmap(nullptr, std::size_t(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (p == MAP_FAILED) {
                status = errno == ENOMEM ? ConverterNoMemory : ConverterNotFound;
            } else {
                m_data = static_cast<const unsigned char*>(p);
                m_size = std::size_t(info.st_size);
            }
        }
        ::close(fd);
        return status;
    }
    ~MappedFile() { release(); }
    void release()
    {
        if (m_data)
            ::munmap(const_cast<unsigned char*>(m_data), m_size);
        m_data = nullptr;
        m_size = 0;
    }
    const unsigned char* data() const { return m_data; }
    std::size_t size() const { return m_size; }

private:
    const unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
};

ConverterStatus refusal(WorkbookScan::Verdict verdict)
{
    switch (verdict) {
    case WorkbookScan::Readable:
        return ConverterOk;
    case WorkbookScan::NotWorkbook:
    case WorkbookScan::Biff5:
        return ConverterNotBiff8;
    case WorkbookScan::NewerFormat:
        return ConverterNewerFormat;
    case WorkbookScan::Incomplete:
        return ConverterIncomplete;
    case WorkbookScan::Password:
        return ConverterPassword;
    case WorkbookScan::TooManyCells:
    case WorkbookScan::Damaged:
        break;
    }
    return ConverterDamaged;
}

// A file in memory with a path of its own, for the reader, which opens files by name only.
class MemoryFile {
public:
    explicit MemoryFile(const std::string& bytes) : m_fd(memfd_create("workbook", MFD_CLOEXEC))
    {
        std::size_t done = 0;
        while (m_fd >= 0 && done < bytes.size()) {
            const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) {
                ::close(m_fd);
                m_fd = -1;
            } else {
                done += std::size_t(n);
            }
        }
    }
    ~MemoryFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    bool isOpen() const { return m_fd >= 0; }
    std::string path() const { return "/proc/self/fd/" + std::to_string(m_fd); }

private:
    int m_fd;
};

// The first formula cell, row by row, in the rows and columns A to I that the conversion reads, whose
// cached result cannot be read; empty when there is none.
std::string unreadableFormula(const WorkbookScan& scan, std::uint32_t rows, std::uint32_t columns)
{
    std::uint64_t first = UINT64_MAX;
    for (const auto& [key, value] : scan.formulas) {
        const std::uint32_t row = std::uint32_t(key >> 16);
        const std::uint16_t column = std::uint16_t(key & 0xFFFF);
        if (value.kind == FormulaValue::Unreadable && row < rows && column < columns && column < 9)
            first = std::min(first, key);
    }
    return first == UINT64_MAX ? std::string()
                               : cellAddress(std::uint32_t(first >> 16), std::uint16_t(first & 0xFFFF));
}

} // namespace

ConversionResult convertWorkbook(const char* path, const std::function<bool(std::string_view)>& write,
                                 const std::function<void(std::uint32_t, std::uint32_t)>& progress)
{
    MappedFile bytes;
    if (const ConverterStatus read = bytes.open(path); read != ConverterOk)
        return {read, {}};
    const WorkbookScan scan = scanWorkbook(bytes.data(), bytes.size(), path);
    if (scan.verdict != WorkbookScan::Readable)
        return {refusal(scan.verdict), {}};

    // A workbook that also holds an Excel 5.0/95 stream is read from a copy without it.
    std::string readerPath = path;
    std::optional<MemoryFile> copy;
    if (scan.hasOlderStream) {
        copy.emplace(withoutOlderStream(bytes.data(), bytes.size()));
        if (!copy->isOpen())
            return {ConverterNoMemory, {}};
        readerPath = copy->path();
    }
    bytes.release();

    FreexlSheet sheet;
    if (const ConverterStatus opened = sheet.open(readerPath.c_str()); opened != ConverterOk)
        return {opened, {}};
    sheet.setFormulas(&scan.formulas);
    if (std::string cell = unreadableFormula(scan, sheet.rows(), sheet.columns()); !cell.empty())
        return {ConverterFormula, cell};
    switch (convertSheet(sheet, write, progress)) {
    case SheetOutcome::Converted:
        return {ConverterOk, {}};
    case SheetOutcome::Damaged:
        return {ConverterDamaged, {}};
    case SheetOutcome::TooLarge:
        return {ConverterTooLarge, {}};
    case SheetOutcome::WriteFailed:
        break;
    }
    return {ConverterCsvFailed, {}};
}
