#include "db/SqliteLike.h"

#include <cstdint>

namespace {

unsigned char folded(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// One character read as SQLite reads UTF-8: a lead byte takes every continuation byte after it, and a
// sequence that is no valid character reads as U+FFFD. Its length in bytes goes to len.
uint32_t readChar(const unsigned char* p, size_t n, size_t& len)
{
    uint32_t c = p[0];
    len = 1;
    if (c < 0xc0)
        return c;
    c = c < 0xe0   ? c - 0xc0
        : c < 0xf0 ? c - 0xe0
        : c < 0xf8 ? c - 0xf0
        : c < 0xfc ? c - 0xf8
        : c < 0xfe ? c - 0xfc
                   : 0;
    for (; len < n && (p[len] & 0xc0) == 0x80; ++len)
        c = (c << 6) + (0x3f & p[len]);
    if (c < 0x80 || (c & 0xfffff800) == 0xd800 || (c & 0xfffffffe) == 0xfffe)
        c = 0xfffd;
    return c;
}

size_t charLength(const unsigned char* p, size_t n)
{
    size_t len;
    readChar(p, n, len);
    return len;
}

void likeFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    // The pattern comes first: "x LIKE y" calls like(y, x).
    const auto* pattern = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int patternSize = sqlite3_value_bytes(argv[0]);
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    const int textSize = sqlite3_value_bytes(argv[1]);
    if (!pattern || !text)
        return; // NULL, as SQLite's own LIKE gives
    if (patternSize >
        sqlite3_limit(sqlite3_context_db_handle(context), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1)) {
        sqlite3_result_error(context, "LIKE or GLOB pattern too complex", -1);
        return;
    }
    sqlite3_result_int(context, likeMatches(pattern, size_t(patternSize), text, size_t(textSize)) ? 1 : 0);
}

} // namespace

bool likeMatches(const char* patternChars, size_t patternSize, const char* textChars, size_t textSize)
{
    // Greedy matching that returns to the last '%' on a mismatch, without recursion whatever the pattern.
    const auto* pat = reinterpret_cast<const unsigned char*>(patternChars);
    const auto* txt = reinterpret_cast<const unsigned char*>(textChars);
    const size_t m = patternSize, n = textSize;
    // After a '%' followed by an ASCII character, the text can only go on where that character stands.
    auto seek = [&](size_t p, size_t t) {
        const unsigned char c = p < m ? pat[p] : 0;
        if (p >= m || c >= 0x80 || c == '%' || c == '_')
            return t;
        const unsigned char f = folded(c);
        while (t < n && folded(txt[t]) != f)
            ++t;
        return t;
    };
    size_t p = 0, t = 0;
    bool afterPercent = false;
    size_t starP = 0, starT = 0; // just after the last '%' seen, and where the text it skips ends
    while (t < n) {
        if (p < m) {
            const unsigned char pc = pat[p];
            if (pc == '%') {
                // A run of '%' and '_' is one '%' after as many single characters as it has '_'s.
                for (; p < m && (pat[p] == '%' || pat[p] == '_'); ++p) {
                    if (pat[p] == '_') {
                        if (t == n)
                            return false;
                        t += charLength(txt + t, n - t);
                    }
                }
                afterPercent = true;
                starP = p;
                t = starT = seek(p, t);
                continue;
            }
            if (pc == '_') {
                ++p;
                t += charLength(txt + t, n - t);
                continue;
            }
            if (pc < 0x80) {
                if (folded(pc) == folded(txt[t])) {
                    ++p;
                    ++t;
                    continue;
                }
            } else {
                size_t pLen, tLen;
                if (readChar(pat + p, m - p, pLen) == readChar(txt + t, n - t, tLen)) {
                    p += pLen;
                    t += tLen;
                    continue;
                }
            }
        }
        if (!afterPercent)
            return false;
        // The last '%' skips one more character of the text.
        starT = seek(starP, starT + charLength(txt + starT, n - starT));
        p = starP;
        t = starT;
    }
    while (p < m && pat[p] == '%')
        ++p;
    return p == m;
}

void registerLike(sqlite3* db)
{
    sqlite3_create_function_v2(db, "like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                               likeFunction, nullptr, nullptr, nullptr);
}
