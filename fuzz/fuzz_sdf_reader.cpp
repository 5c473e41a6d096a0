// Fuzz target: the reader of the delimited-text import file. Any bytes must split into records without a
// crash, and every value cut to the field width must stay within it.
#include "import/SdfReader.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    SdfReader reader(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), '|', 241);
    std::vector<QByteArray> values;
    while (reader.next(values)) {
        for (const QByteArray& value : values) {
            if (value.size() > 241 || QString::fromUtf8(value).toUtf8().size() > 241)
                std::abort();
        }
    }
    return 0;
}
