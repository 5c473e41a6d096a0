// Fuzz target: the reader of the delimited-text import file. Any bytes must split into records without a
// crash, and every value cut to the field width must stay within it.
#include "import/SdfText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QStringList& record : splitSdfRecords(text, '|', 241)) {
        for (const QString& value : record) {
            if (value.toUtf8().size() > 241)
                std::abort();
        }
    }
    return 0;
}
