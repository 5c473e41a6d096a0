#pragma once
#include <QString>

// The outcome of checking a number criteria box.
struct NumFieldResult {
    QString boxText; // what the box holds afterwards
    bool passes = false;
    QString result; // the validated text with its keywords blanked out; empty when it does not pass
};

// The check every number criteria box goes through before a query is built:
// 1. ASCII capitals are lower-cased and leading and trailing blanks and control characters removed;
// 2. a working copy has each of "and", "between", "or", "in", "not", "null", in this order, replaced by
//    one blank at every occurrence (plain substrings, left to right, no rescanning);
// 3. every character of the working copy must be one of "1234567890<> ", else the text fails and the box
//    keeps the text of step 1;
// 4. when it passes, the result is the working copy and every keyword in the box gets one blank on each
//    side, in the same order and manner.
NumFieldResult parseNumField(const QString& typed);
