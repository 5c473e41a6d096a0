#include "db/SqliteLike.h"

#include <algorithm>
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

void likeFunction(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    // The pattern comes first: "x LIKE y ESCAPE z" calls like(y, x, z).
    const auto* pattern = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int patternSize = sqlite3_value_bytes(argv[0]);
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    const int textSize = sqlite3_value_bytes(argv[1]);
    if (patternSize >
        sqlite3_limit(sqlite3_context_db_handle(context), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1)) {
        sqlite3_result_error(context, "LIKE or GLOB pattern too complex", -1);
        return;
    }
    const char* escape = nullptr;
    size_t escapeSize = 0;
    if (argc == 3) {
        // As SQLite's own: the escape is one character, whatever the NULLs of the others.
        escape = reinterpret_cast<const char*>(sqlite3_value_text(argv[2]));
        escapeSize = size_t(sqlite3_value_bytes(argv[2]));
        size_t len = 0;
        if (!escape || escapeSize == 0 ||
            (readChar(reinterpret_cast<const unsigned char*>(escape), escapeSize, len), len != escapeSize)) {
            sqlite3_result_error(context, "ESCAPE expression must be a single character", -1);
            return;
        }
    }
    if (!pattern || !text)
        return; // NULL, as SQLite's own LIKE gives
    sqlite3_result_int(
        context,
        likeMatches(pattern, size_t(patternSize), text, size_t(textSize), escape, escapeSize) ? 1 : 0);
}

} // namespace

bool likeMatches(const char* patternChars, size_t patternSize, const char* textChars, size_t textSize,
                 const char* escapeChars, size_t escapeSize)
{
    // Greedy matching that returns to the last '%' on a mismatch, without recursion whatever the pattern.
    const auto* pat = reinterpret_cast<const unsigned char*>(patternChars);
    const auto* txt = reinterpret_cast<const unsigned char*>(textChars);
    const auto* esc = reinterpret_cast<const unsigned char*>(escapeChars);
    const size_t m = patternSize, n = textSize;
    auto escapeAt = [&](size_t p) {
        return esc && escapeSize > 0 && p + escapeSize <= m && std::equal(esc, esc + escapeSize, pat + p);
    };
    auto wildcardAt = [&](size_t p) { return p < m && (pat[p] == '%' || pat[p] == '_') && !escapeAt(p); };
    // After a '%' followed by an ASCII character, the text can only go on where that character stands.
    auto seek = [&](size_t p, size_t t) {
        if (p >= m || escapeAt(p))
            return t;
        const unsigned char c = pat[p];
        if (c >= 0x80 || c == '%' || c == '_')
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
            if (wildcardAt(p) && pat[p] == '%') {
                // A run of '%' and '_' is one '%' after as many single characters as it has '_'s.
                for (; wildcardAt(p); ++p) {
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
            if (wildcardAt(p)) { // '_'
                ++p;
                t += charLength(txt + t, n - t);
                continue;
            }
            size_t at = p;
            if (escapeAt(p)) {
                at = p + escapeSize;
                if (at >= m)
                    return false; // an escape that escapes nothing matches nothing
            }
            const unsigned char pc = pat[at];
            if (pc < 0x80) {
                if (folded(pc) == folded(txt[t])) {
                    p = at + 1;
                    ++t;
                    continue;
                }
            } else {
                size_t pLen, tLen;
                if (readChar(pat + at, m - at, pLen) == readChar(txt + t, n - t, tLen)) {
                    p = at + pLen;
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
    while (wildcardAt(p) && pat[p] == '%')
        ++p;
    return p == m;
}

void registerLike(sqlite3* db)
{
    for (const int args : {2, 3})
        sqlite3_create_function_v2(db, "like", args, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                   nullptr, likeFunction, nullptr, nullptr, nullptr);
}
