// Fuzz target: the converter's own reading of a workbook file, as the converter program does it: the scan
// of the compound document and its records (the protection, the claimed sizes, the cached results of
// formula cells), then the workbook reader (FreeXL, in this process) over what the scan let through, and
// the CSV lines. Nothing may crash or read out of bounds, a refused workbook writes nothing, and the
// output stays within its limit.
#include "SheetToCsv.h"
#include "WorkbookConversion.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

// The workbook reader leaves memory unfreed on some damaged files; the converter leaves all of the reader's
// memory to the end of its process anyway. Leaks of our own code are still reported.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfreexl.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The workbook as a file in memory, which the reader opens by name.
    const int fd = memfd_create("workbook", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) {
            ::close(fd);
            return 0;
        }
        done += std::size_t(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    std::size_t written = 0;
    const ConversionResult result = convertWorkbook(path.c_str(), [&](std::string_view bytes) {
        written += bytes.size();
        return true;
    });
    ::close(fd);
    if (written > kMaxCsvBytes)
        std::abort();
    if (result.status != ConverterOk && result.status != ConverterTooLarge &&
        result.status != ConverterDamaged && written > 0)
        std::abort();
    return 0;
}
