#pragma once
#include <cstddef>
#include <sqlite3.h>

// SQLite's LIKE of a text against a pattern: '%' matches any run of characters, '_' one character (of
// UTF-8, read as SQLite reads it, also when it is not valid), and the ASCII letters match without regard
// to case. Unlike SQLite's own, both texts are taken with their full byte length, so a NUL is a character
// like any other.
bool likeMatches(const char* pattern, size_t patternSize, const char* text, size_t textSize);

// Makes the two-argument like() and so the LIKE operator of this connection use likeMatches().
void registerLike(sqlite3* db);
