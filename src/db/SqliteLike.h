#pragma once
#include <cstddef>
#include <sqlite3.h>

// SQLite's LIKE of a text against a pattern: '%' matches any run of characters, '_' one character (of
// UTF-8, read as SQLite reads it, also when it is not valid), and the ASCII letters match without regard
// to case. Unlike SQLite's own, both texts are taken with their full byte length, so a NUL is a character
// like any other.
// With an escape character (its UTF-8 bytes), the character after it in the pattern stands for itself,
// '%' and '_' included, as in LIKE ... ESCAPE.
bool likeMatches(const char* pattern, size_t patternSize, const char* text, size_t textSize,
                 const char* escape = nullptr, size_t escapeSize = 0);

// Makes like() with two and three arguments, and so the LIKE operator with and without ESCAPE, of this
// connection use likeMatches().
void registerLike(sqlite3* db);
