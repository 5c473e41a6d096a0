#pragma once
#include "gen_random.h"

#include <string>
#include <string_view>
#include <vector>

// One subject heading of the magazine's index: its sub-headings (each a subject of its own, written
// "heading - sub-heading") and the title patterns of its articles.
struct GenHeading {
    const char* name;
    int weight; // relative share of the articles under this heading
    std::vector<const char*> subs;
    std::vector<const char*> titles;
};

// The headings, in the order in which their subjects are numbered.
const std::vector<GenHeading>& genHeadings();

// Fills a title pattern: every "{key}" becomes a word of the list of that name (lists may refer to
// other lists), "a" before a vowel becomes "an" and the first letter becomes a capital.
std::string genExpand(std::string_view pattern, GenRandom& rng);

// A name like "J. A. Smith", "Frank O'Neill" or "Harold B. McAllister"; not unique by itself.
std::string genAuthorName(GenRandom& rng);

// Pen-names that some contributors write under.
const std::vector<const char*>& genPenNames();

// A note of the source index for a one-off article ("With drawings", ...).
std::string genArticleNote(GenRandom& rng);

// A note of the user's own ("Have the castings", ...).
std::string genUserNote(GenRandom& rng);

// A note about an author.
std::string genAuthorNote(GenRandom& rng);
