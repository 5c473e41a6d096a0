// Fuzzes the LIKE of the program's connections against SQLite's own: the input is a pattern and a text
// separated by the byte 0x1f. Without a NUL (where SQLite's own stops early) both must agree.
#include "db/SqliteLike.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

sqlite3* plain = nullptr;
sqlite3_stmt* builtIn = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    sqlite3_open_v2(":memory:", &plain, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_prepare_v2(plain, "select ? like ?", -1, &builtIn, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    const void* split = std::memchr(bytes, 0x1f, size);
    const size_t patternSize = split ? size_t(static_cast<const char*>(split) - bytes) : size;
    const char* text = split ? bytes + patternSize + 1 : bytes + size;
    const size_t textSize = split ? size - patternSize - 1 : 0;
    const bool ours = likeMatches(bytes, patternSize, text, textSize);
    if (std::memchr(bytes, 0, size))
        return 0;
    sqlite3_reset(builtIn);
    sqlite3_bind_text(builtIn, 1, text, int(textSize), SQLITE_STATIC);
    sqlite3_bind_text(builtIn, 2, bytes, int(patternSize), SQLITE_STATIC);
    if (sqlite3_step(builtIn) != SQLITE_ROW)
        return 0; // a pattern SQLite finds too complex
    if ((sqlite3_column_int(builtIn, 0) != 0) != ours) {
        std::fprintf(stderr, "LIKE differs from SQLite's: ours %d\n", int(ours));
        std::abort();
    }
    return 0;
}
