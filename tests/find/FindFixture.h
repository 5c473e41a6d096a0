#pragma once
#include <QStringList>

// A small index whose texts carry accents, names in several fields and numbers:
//   1: line 100, volume 12, issue 3 (1985), J. Walker, Cranes, "A steam crane for the garden line"
//   2: line 101, volume 12, issue 4 (1985), Émile Dupré, Clocks, "Régulateur: a clock escapement"
//   3: line 102, volume 40, issue 7 (2001), A. O'Brien, Cranes, "Crane hooks and "safe" loads"
//   4: line 1985, volume 40, issue 7 (2001), J. Walker, Clocks, "Steamers of the lake"
QStringList findRows();

// Two articles whose values need quoting: a comma, a quote, a line break, accents, an empty note.
QStringList quotingRows();
