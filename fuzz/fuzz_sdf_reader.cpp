// Fuzz target: the reader of the delimited-text import file. Any bytes must split into records without a
// crash, every value cut to the field width must stay within it and be whole UTF-8.
#include "import/SdfText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QStringList& record : splitSdfRecords(text, u'|')) {
        for (const QString& value : record) {
            const QString cut = cutToBytes(value, 241);
            const QByteArray bytes = cut.toUtf8();
            if (bytes.size() > 241 || !value.startsWith(cut))
                std::abort();
        }
    }
    return 0;
}
