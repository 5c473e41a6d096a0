/*
 * Holds the vocabulary of the invented index and turns it into text. A title pattern from
 * genHeadings goes through genExpand, which replaces each {key} with a random word from the list
 * of that name in wordLists, turns "a" into "an" where needed and capitalises the first letter.
 * Author names and notes are drawn straight from flat lists. The tables are constant, and the
 * caller's GenRandom moves on with each draw. Since a draw is an index into a list, adding,
 * removing or reordering words changes the output of a seed.
 */
#include "gen_vocabulary.h"

#include <unordered_map>

namespace {

using WordList = std::vector<const char*>;

// The word lists that title patterns refer to by name.
const std::unordered_map<std::string_view, WordList>& wordLists()
{
    // clang-format off
    static const std::unordered_map<std::string_view, WordList> lists = {
        {"gauge",
         {"5-inch gauge", "3\u00BD-inch gauge", "7\u00BC-inch gauge", "2\u00BD-inch gauge", "Gauge 1",
          "Gauge 0", "10\u00BC-inch gauge", "5-inch gauge", "3\u00BD-inch gauge"}},
        {"loco",
         {"Pannier tank", "Pacific", "Atlantic", "0-6-0 tank engine", "0-4-0 saddle tank",
          "4-4-0 express engine", "2-6-0 Mogul", "2-8-0 freight engine", "2-6-4 tank engine", "Prairie tank",
          "Shay", "Baltic tank", "Garratt", "4-6-0 mixed-traffic engine", "0-4-2 tank", "Terrier",
          "Schools class", "King class", "Castle class", "Black Five", "Britannia", "quarry Hunslet",
          "diesel shunter", "Class 37", "tram engine", "Dean Goods", "Jinty", "0-6-0 tender engine",
          "4-2-2 single", "narrow gauge Mallet", "contractor's locomotive", "Stirling single", "Royal Scot",
          "Coronation Pacific", "Mikado"}},
        {"lococomp",
         {"Walschaerts valve gear", "Stephenson's link motion", "Joy's valve gear", "Baker valve gear",
          "an axle-driven pump", "a mechanical lubricator", "an injector", "the cylinders", "the regulator",
          "the smokebox", "the firebox", "the tender", "the bogie", "a whistle", "the reversing gear",
          "hornblocks", "the coupling rods", "the brake gear", "a superheater", "the cab fittings",
          "the frames", "the wheels", "a blast pipe", "the sanding gear", "a steam dome",
          "the motion brackets"}},
        {"loconame", {"Firefly",      "Petrolea",     "Mona",           "Lady Anne",    "Highland Lass",
                      "Pansy",        "Dolgoch",      "Hielan' Lassie", "Evening Star", "Juliet",
                      "Maid of Kent", "Morning Mist", "Sir Gareth",     "Rosemary",     "Bantam Cock",
                      "Trojan",       "Black Prince", "Minnie",         "Caledonia",    "Tinkerbell"}},
        {"tmaker",
         {"Burrell", "Fowler", "Aveling", "Garrett", "Foster", "McLaren", "Allchin", "Marshall", "Ruston",
          "Clayton", "Tasker", "Wallis and Steevens", "Sentinel", "Savage", "Mann"}},
        {"tengine",
         {"traction engine", "showman's engine", "steam roller", "ploughing engine", "road locomotive",
          "steam tractor", "portable engine", "steam wagon", "general-purpose engine"}},
        {"tcomp",
         {"the crankshaft", "hornplates", "the differential", "road wheels", "the governor", "a canopy",
          "a tender tank", "the flywheel", "a winding drum", "the motion work", "the steering gear",
          "a water lifter", "the belly tank", "the dynamo"}},
        {"scale", {"1", "1\u00BD", "2", "3", "4", "6", "1\u00BD", "2"}},
        {"senginetype",
         {"single-cylinder", "twin-cylinder", "compound", "triple-expansion", "horizontal", "vertical",
          "high-speed", "slide-valve", "piston-valve", "Corliss", "double-acting", "inverted vertical"}},
        {"sengine",
         {"mill engine", "beam engine", "oscillating engine", "launch engine", "pumping engine",
          "winding engine", "table engine", "grasshopper engine", "steam turbine", "donkey pump",
          "steam hammer", "side-lever engine"}},
        {"scomp",
         {"a governor", "the crosshead", "cylinder covers", "a displacement lubricator", "a flywheel",
          "the valve chest", "an eccentric", "a bedplate", "the crankshaft", "a reversing lever",
          "the piston rod gland"}},
        {"boiler",
         {"copper locomotive boiler", "vertical boiler", "centre-flue boiler", "Scotch marine boiler",
          "water-tube boiler", "pot boiler", "Yarrow boiler", "flash boiler", "launch boiler",
          "return-flue boiler", "Cornish boiler", "Lancashire boiler", "Belpaire boiler"}},
        {"bfitting",
         {"a safety valve", "a water gauge", "a pressure gauge siphon", "a blower valve", "clack valves",
          "a hand pump", "a gas burner", "a blowdown valve", "a paraffin blowlamp", "a check valve",
          "fusible plugs"}},
        {"process",
         {"marking out", "screw cutting", "silver soldering", "hardening and tempering", "cutting gears",
          "knurling", "reaming", "tapping", "boring", "taper turning", "heat treatment", "lapping",
          "scraping", "filing", "drilling accurate holes", "broaching", "brazing", "spinning metal",
          "riveting", "dividing", "making springs", "case hardening", "grinding tool bits", "engraving",
          "sharpening drills", "parting off", "turning between centres", "cutting keyways", "milling flats",
          "soft soldering"}},
        {"tool",
         {"tailstock die holder", "boring head", "dividing head", "rotary table", "fly cutter",
          "quick-change toolpost", "tangential tool holder", "filing rest", "toolmakers' clamp",
          "surface gauge", "centre finder", "knurling tool", "four-tool turret", "mandrel handle",
          "radius turning attachment", "collet chuck", "drill sharpening jig", "height gauge",
          "micrometer stand", "machine vice", "travelling steady", "ball-turning tool", "keyway cutter",
          "depth gauge", "tapping guide", "wobbler", "indexing attachment", "grinding rest", "boring bar",
          "fixed steady", "angle plate", "sine bar", "tap wrench", "scribing block"}},
        {"machine",
         {"lathe", "milling machine", "drilling machine", "shaper", "bench grinder", "Myford lathe",
          "mill-drill", "bench drill", "small lathe", "vertical mill", "surface grinder", "bandsaw"}},
        {"lathe",
         {"Myford ML7", "Myford Super 7", "Drummond lathe", "Boxford lathe", "Colchester Bantam",
          "South Bend lathe", "Adept lathe", "Unimat", "watchmaker's lathe", "3\u00BD-inch lathe", "Sieg C3",
          "Cowells lathe", "Lorch lathe", "small bench lathe", "treadle lathe"}},
        {"millpart",
         {"a keyway", "hexagons", "a crankshaft", "slots", "a dovetail", "gears", "a connecting rod",
          "the axleboxes", "squares on shafts", "a coupling rod", "T-slots", "a cam"}},
        {"mill",
         {"vertical mill", "horizontal mill", "Centec mill", "Dore-Westbury mill", "milling attachment",
          "mill-drill", "turret mill", "small milling machine", "pillar drill"}},
        {"clock",
         {"regulator clock", "skeleton clock", "longcase clock", "bracket clock", "English dial clock",
          "turret clock", "electric master clock", "synchronous clock", "year clock", "grasshopper clock",
          "rolling-ball clock", "wall clock", "lantern clock", "chronometer", "carriage clock",
          "astronomical clock"}},
        {"clockpart",
         {"escapement", "pendulum", "dial", "motion work", "going train", "striking work", "case", "weights",
          "suspension spring", "pallets", "fusee", "hands", "maintaining power", "count wheel"}},
        {"escapement",
         {"deadbeat", "grasshopper", "anchor", "pin-wheel", "gravity", "Brocot", "detent", "lever",
          "cylinder", "verge"}},
        {"ship",
         {"steam launch", "tug", "paddle steamer", "puffer", "destroyer", "trawler", "pilot cutter",
          "cross-Channel steamer", "lifeboat", "yacht", "hydroplane", "coaster", "river launch",
          "steam pinnace", "fishing drifter", "ferry", "submarine", "clipper"}},
        {"mscale",
         {"1:24 scale", "1:32 scale", "1:48 scale", "1:12 scale", "3-foot", "4-foot", "half-inch scale",
          "quarter-inch scale"}},
        {"shippart",
         {"a hull", "propeller shafts", "a rudder", "paddle wheels", "deck fittings", "a marine engine",
          "a steering engine", "a stern gland", "a reversing engine", "a funnel", "lifeboat davits"}},
        {"wagon",
         {"brake van", "coal wagon", "milk tanker", "bogie coach", "goods van", "cattle wagon",
          "observation car", "parcels van", "passenger coach", "riding car", "ballast wagon", "tank wagon"}},
        {"track",
         {"points", "a turntable", "a traverser", "signals", "a steaming bay", "an elevated track",
          "a ground-level track", "a loading bay", "a level crossing", "a station building", "a water tower",
          "an engine shed"}},
        {"icengine",
         {"four-stroke engine", "two-stroke engine", "hit-and-miss engine", "gas engine",
          "radial aero engine", "V-twin engine", "flat-four engine", "diesel engine", "glowplug engine",
          "compression-ignition engine", "rotary engine", "hot-bulb engine", "overhead-valve engine",
          "side-valve engine"}},
        {"icscale", {"half-size", "quarter-scale", "5cc", "10cc", "30cc", "sixth-scale", "2cc", "small"}},
        {"iccomp",
         {"an ignition system", "a carburettor", "the cam gear", "a crankcase", "piston rings",
          "a flywheel magneto", "the connecting rod", "a water-cooled cylinder", "a governor",
          "the valve gear", "a fuel tank"}},
        {"hotair",
         {"Stirling engine", "Robinson hot air engine", "Rider-Ericsson pumping engine", "Heinrici engine",
          "low-temperature-difference Stirling engine", "vacuum engine", "flame-licker engine",
          "hot air fan"}},
        {"electric",
         {"battery charger", "speed controller", "phase converter", "digital readout", "tachometer",
          "work light", "stepper motor driver", "low-voltage supply", "dust extractor", "electronic ignition",
          "thermostat", "timer"}},
        {"vehicle",
         {"steam car", "vintage motor car", "motorcycle", "steam lorry", "fire engine", "bus",
          "horse-drawn van", "racing car", "tractor", "Stanley steamer"}},
        {"instrument",
         {"reflecting telescope", "microscope", "spectroscope", "theodolite", "sextant", "barometer",
          "seismograph", "orrery", "planetarium", "sundial", "equatorial mounting", "dividing engine"}},
        {"place", {"Bristol",  "Harrogate",  "Ascot",    "Doncaster", "Sandown Park", "York",     "Brighton",
                   "Leeds",    "Llangollen", "Kinver",   "Maidstone", "Guildford",    "Chester",  "Bath",
                   "Norwich",  "Ipswich",    "Exeter",   "Derby",     "Ickenham",     "Welling",  "Stockport",
                   "Tyneside", "Malden",     "Rugby",    "Swindon",   "Edinburgh",    "Glasgow",  "Cardiff",
                   "Belfast",  "Dublin",     "Auckland", "Melbourne", "Toronto",      "Cape Town"}},
        {"engineer",
         {"Brunel", "Stephenson", "Trevithick", "Maudslay", "Whitworth", "Nasmyth", "Churchward", "Gresley",
          "Bulleid", "Stanier", "Watt", "Newcomen", "Harrison", "Bramah", "Holtzapffel", "Murdoch",
          "Fowler"}},
        {"material",
         {"phosphor bronze", "stainless steel", "gunmetal", "silver steel", "cast iron", "aluminium alloys",
          "brass", "copper", "PTFE", "mild steel", "free-cutting steel", "anaerobic adhesives", "Delrin",
          "nickel silver", "tool steel", "high-speed steel", "solders and fluxes"}},
        {"casting",
         {"a cylinder block", "a flywheel", "a loco wheel", "a bedplate", "a pump body", "an axlebox",
          "a chimney", "a smokebox door", "a gear blank", "a crankcase"}},
        {"metal", {"aluminium", "brass", "bronze", "cast iron", "zinc alloy", "gunmetal"}},
        {"simple",
         {"a centre punch", "a tap wrench", "a toolmakers' clamp", "a small vice", "a scriber",
          "a depth gauge", "a drill stand", "a hammer", "a lathe carrier", "a screwdriver set",
          "a set of parallels"}},
        {"year",
         {"first", "second", "tenth", "twenty-first", "twenty-fifth", "fiftieth", "hundredth", "annual",
          "spring", "summer", "autumn", "winter"}},
        {"book",
         {"the amateur's lathe", "model boilers", "workshop hints", "clock repairing",
          "locomotive valve gears", "gear cutting", "milling for beginners", "building a traction engine",
          "the home foundry", "model marine steam"}},
    };
    // clang-format on
    return lists;
}

// Goes by the first letter, not by the sound. U does not count as a vowel, so "a Unimat" keeps its
// "a", and digits do not count either, so "a 5-inch gauge" is left alone. Before adding a word to
// the lists, check that its sound agrees with its first letter under this rule.
bool startsWithVowel(std::string_view word)
{
    // front() on an empty view is undefined, so this check comes first.
    if (word.empty())
        return false;
    // Both cases are listed because the word lists mix them: "electric master clock" and
    // "Atlantic" both need "an".
    switch (word.front()) {
    case 'a':
    case 'e':
    case 'i':
    case 'o':
    case 'A':
    case 'E':
    case 'I':
    case 'O':
        return true;
    default:
        return false;
    }
}

// Appends the expanded pattern to out, so a title grows in one string through the nested calls.
// Drawn words are expanded as patterns themselves, which lets a list entry contain placeholders;
// at present none does, so a nested call copies its word and returns. An entry must not lead back
// to its own list, as "{tool} stand" under "tool" would, or the nesting has no bound. Each
// placeholder costs one draw, from left to right: "A {gauge} {loco}" takes two, first the gauge,
// then the engine.
void expandInto(std::string& out, std::string_view pattern, GenRandom& rng)
{
    // Start of the text not yet copied. In "A {gauge} {loco}" the first turn finds open = 2 and
    // close = 8, takes the key from position 3 with length 5 and leaves i = 9; the second finds 10
    // and 15, takes "loco" and leaves i = 16, the length of the pattern, which ends the loop.
    std::size_t i = 0;
    while (i < pattern.size()) {
        const std::size_t open = pattern.find('{', i);
        // No further placeholder, so the rest is copied as it stands. A pattern without braces,
        // such as "Smoke rings", comes straight here and costs no draw.
        if (open == std::string_view::npos) {
            out.append(pattern.substr(i));
            return;
        }
        out.append(pattern.substr(i, open - i));
        // Each '{' needs its '}'. Without one, find returns npos and the key runs to the end of
        // the pattern; if that happens to name a list, close + 1 wraps to 0 and the loop begins
        // again from the start. There is no escape, so a title cannot contain an opening brace.
        const std::size_t close = pattern.find('}', open);
        const std::string_view key = pattern.substr(open + 1, close - open - 1);
        // at throws std::out_of_range for a key that has no list, and a misspelt key shows up only
        // when its pattern is drawn, not at start-up. The reference stays good through the nested
        // call below, because the map is a constant built once on first use.
        const WordList& words = wordLists().at(key);
        // Each entry has the same chance, so one written twice counts double: of the nine under
        // "gauge", "5-inch gauge" stands twice and comes up 2 times in 9, "Gauge 1" once in 9.
        // Removing what looks like a duplicate changes these odds. No list may be empty, since
        // below needs a number above 0 and there would be no word to index.
        expandInto(out, words[rng.below(words.size())], rng);
        // Copying goes on right behind the brace, so letters may follow a placeholder directly:
        // "Storage for {tool}s" can give "Storage for sine bars".
        i = close + 1;
    }
}

// "a" or "A" as a word before a word that starts with a vowel becomes "an" / "An".
void fixArticles(std::string& text)
{
    // Written as i + 2 < size() because size() - 2 would wrap round for a text shorter than two
    // characters. The bound leaves room for the article, the space and one letter of the next
    // word. The length is read anew on each turn, since an insertion makes the text longer; the
    // turn after one looks at the new "n", which matches nothing.
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        // Only an "a" that stands alone counts. Without this test the last letter of "Britannia"
        // in "Britannia in 5-inch gauge" would pass for an article before "in" and give
        // "Britannian in". A space is the one separator known here, so an article straight after a
        // hyphen or a bracket is left as it is.
        const bool wordStart = i == 0 || text[i - 1] == ' ';
        // The loop condition keeps text[i + 1] within bounds. The view of the remaining text is
        // gone before insert runs, which matters because an insertion may move the characters to
        // new memory.
        if (wordStart && (text[i] == 'a' || text[i] == 'A') && text[i + 1] == ' ' &&
            startsWithVowel(std::string_view(text).substr(i + 2)))
            text.insert(i + 1, 1, 'n');
    }
}

// genAuthorName uses an entry whole or cuts it to its first byte for an initial, so each has to
// start with a plain ASCII letter; a letter of several bytes in UTF-8 would be cut apart. These
// flat lists, unlike the map in wordLists, are filled during static initialisation, so a static
// object in another file cannot count on finding them ready.
const WordList kFirstNames = {
    "John",    "James",   "William", "George",   "Thomas",    "Henry",   "Arthur",    "Frank",    "Harold",
    "Albert",  "Edward",  "Robert",  "Charles",  "Frederick", "Walter",  "Ernest",    "Alfred",   "Percy",
    "Stanley", "Leonard", "Cyril",   "Reginald", "Norman",    "Kenneth", "Donald",    "Ronald",   "Peter",
    "Michael", "David",   "Brian",   "Keith",    "Colin",     "Alan",    "Derek",     "Geoffrey", "Malcolm",
    "Roger",   "Graham",  "Trevor",  "Nigel",    "Martin",    "Andrew",  "Stephen",   "Richard",  "Philip",
    "Ian",     "Neil",    "Gordon",  "Douglas",  "Hugh",      "Owen",    "Gareth",    "Dylan",    "Seamus",
    "Patrick", "Liam",    "Angus",   "Hamish",   "Margaret",  "Mary",    "Elizabeth", "Dorothy",  "Joan",
    "Anne",    "Susan",   "Jean",    "Helen",    "Ruth",      "Jane",    "Tubal",     "Edgar",    "Laurence",
    "Basil",   "Victor",  "Bernard", "Rex",      "Jack",      "Tom",     "Bill",      "Mike",     "Chris",
    "Paul",    "Tony",    "Jim",     "Dave",     "Pete"};

// The lists limit how many different names there are, and makeAuthors draws again until it has a
// new one. With 86 first names and 300 surnames, the plain form gives 86 * 300 = 25,800 names and
// the form with a middle initial 26 times as many, 670,800. That is well above the 400,000 authors
// of the largest index, one for every ten of 4,000,000 articles. Much shorter lists would make
// that loop slow or endless.
const WordList kSurnames = {
    "Smith",      "Jones",      "Williams",   "Taylor",    "Brown",      "Davies",     "Evans",
    "Wilson",     "Thomas",     "Johnson",    "Roberts",   "Robinson",   "Thompson",   "Wright",
    "Walker",     "White",      "Edwards",    "Hughes",    "Green",      "Hall",       "Lewis",
    "Harris",     "Clarke",     "Patel",      "Jackson",   "Wood",       "Turner",     "Martin",
    "Cooper",     "Hill",       "Ward",       "Morris",    "Moore",      "Clark",      "Lee",
    "King",       "Baker",      "Harrison",   "Morgan",    "Allen",      "James",      "Scott",
    "Phillips",   "Watson",     "Davis",      "Parker",    "Price",      "Bennett",    "Young",
    "Griffiths",  "Mitchell",   "Kelly",      "Cook",      "Carter",     "Richardson", "Bailey",
    "Collins",    "Bell",       "Shaw",       "Murphy",    "Miller",     "Cox",        "Richards",
    "Khan",       "Marshall",   "Anderson",   "Simpson",   "Ellis",      "Adams",      "Singh",
    "Begum",      "Wilkinson",  "Foster",     "Chapman",   "Powell",     "Webb",       "Rogers",
    "Gray",       "Mason",      "Ali",        "Hunt",      "Hussain",    "Campbell",   "Matthews",
    "Owen",       "Palmer",     "Holmes",     "Mills",     "Barnes",     "Knight",     "Lloyd",
    "Butler",     "Russell",    "Barker",     "Fisher",    "Stevens",    "Jenkins",    "Murray",
    "Dixon",      "Harvey",     "Graham",     "Pearson",   "Ahmed",      "Fletcher",   "Walsh",
    "Kaur",       "Gibson",     "Howard",     "Andrews",   "Stewart",    "Elliott",    "Reynolds",
    "Saunders",   "Payne",      "Fox",        "Ford",      "Pearce",     "Day",        "Brooks",
    "West",       "Lawrence",   "Cole",       "Atkinson",  "Bradley",    "Spencer",    "Gill",
    "Dawson",     "Ball",       "Burton",     "O'Brien",   "Watts",      "Rose",       "Booth",
    "Perry",      "Ryan",       "Grant",      "Wells",     "Armstrong",  "Francis",    "Rees",
    "Hayes",      "Hart",       "Hudson",     "Newman",    "Barrett",    "Webster",    "Hunter",
    "Gregory",    "Carr",       "Lowe",       "Page",      "Marsh",      "Riley",      "Dunn",
    "Woods",      "Parsons",    "Berry",      "Stone",     "Reid",       "Holland",    "Hawkins",
    "Harding",    "Porter",     "Robertson",  "Newton",    "Oliver",     "Reed",       "Kennedy",
    "Williamson", "Bird",       "Gardner",    "Shah",      "Dean",       "Lane",       "Cooke",
    "Bates",      "Henderson",  "Parry",      "Burgess",   "Bishop",     "Walton",     "Burns",
    "Nicholson",  "Shepherd",   "Ross",       "Cross",     "Long",       "Freeman",    "Warren",
    "Nicholls",   "Hamilton",   "Byrne",      "Sutton",    "McDonald",   "Yates",      "Hodgson",
    "Robson",     "Curtis",     "Hopkins",    "O'Connor",  "Harper",     "Coleman",    "Watkins",
    "Moss",       "McCarthy",   "Chambers",   "O'Neill",   "Griffin",    "Sharp",      "Hardy",
    "Wheeler",    "Potter",     "Osborne",    "Johnston",  "Gordon",     "Doyle",      "Wallace",
    "George",     "Jordan",     "Hutchinson", "Rowe",      "Burke",      "May",        "Pritchard",
    "Gilbert",    "Willis",     "Higgins",    "Read",      "Miles",      "Stevenson",  "Stephenson",
    "Hammond",    "Arnold",     "Buckley",    "Walters",   "Hewitt",     "Barber",     "Nelson",
    "Slater",     "Austin",     "Sullivan",   "Whitehead", "Mann",       "Frost",      "Lambert",
    "Stephens",   "Blake",      "Akhtar",     "Lynch",     "Goodwin",    "Barton",     "Woodward",
    "Thomson",    "Cunningham", "Quinn",      "Barnett",   "Baxter",     "Bibi",       "Clayton",
    "Nash",       "Greenwood",  "Jennings",   "Holt",      "Kemp",       "Poole",      "Gallagher",
    "Bond",       "Stokes",     "Tucker",     "Davidson",  "Fowler",     "Heath",      "Norman",
    "Middleton",  "Lawson",     "Banks",      "French",    "Stanley",    "Jarvis",     "Gibbs",
    "Ferguson",   "Hayward",    "Carroll",    "Atkins",    "McAllister", "D'Arcy",     "O'Hara",
    "O'Donnell",  "O'Sullivan", "McGregor",   "MacLeod",   "Fairbairn",  "Penrose",    "Trelawney",
    "Ashworth",   "Hargreaves", "Sowerby",    "Duckworth", "Entwistle",  "Pendleton"};

// makeAuthors gives these, in this order, to authors 1 to 10, but only when there are at least 4 *
// 10 = 40 authors. It does not check them for repeats, so the entries must differ. Their place
// matters too: skewedBelow favours low numbers, and the first k of n authors get about sqrt(k / n)
// of the picks. For these ten that is about half in an index of 40 authors and about half a
// percent with 400,000. A longer list raises the threshold and changes which numbers get drawn
// names.
const WordList kPenNames = {"Ferrous",  "Old Fitter", "Backgear",     "Crosshead",   "Tinplate",
                            "Smokebox", "Artificer",  "Live Steamer", "Scale Speed", "Mandrel"};

// clang-format off
const WordList kArticleNotes = {
    "With drawings", "Photographs", "With drawings and photographs", "Full-size drawings",
    "Castings available", "Cover picture", "Reader's tip", "Letter", "Correction in a later issue",
    "Colour photographs", "Drawings available from the publisher", "See also the editor's reply",
    "Short item", "Exhibition model", "Prize-winning model", "Includes parts list", "Drawings to 1:1 scale",
    "Query and reply"};
// clang-format on

// clang-format off
const WordList kUserNotes = {
    "Have the castings", "Built this one", "Photocopy in the red folder", "Check dimensions",
    "Ask the club about castings", "Drawings ordered", "Good for the boiler test",
    "Compare with the later series", "Lent to Ron", "Errata in the next issue", "Useful jig",
    "Dad's favourite"};
// clang-format on

const WordList kAuthorNotes = {
    "Regular contributor", "Club secretary",   "Also writes under a pen-name", "Professional engineer",
    "Overseas reader",     "Exhibition judge", "Writes the workshop column",   "Boiler inspector"};

} // namespace

// Each entry is a name, a weight, the sub-headings and the title patterns. makeSubjects numbers
// them in this order: Locomotives is 1, its 21 sub-headings are 2 to 22 and Workshop practice is
// 23, so an insertion shifts the numbers behind it. The weights add up to 121, which gives
// Locomotives with its 20 about 17% of the picks. Each heading needs at least one sub-heading and
// one pattern, because an index is drawn into both lists. The vector is static, so callers may
// keep pointers into it.
const std::vector<GenHeading>& genHeadings()
{
    // clang-format off
    static const std::vector<GenHeading> headings = {
        {"Locomotives", 20,
         {"Tank engines", "Tender engines", "Narrow gauge", "Geared locomotives", "Electric locomotives",
          "Diesel outline", "Valve gear", "Boilers and fireboxes", "Tenders", "Bogies and trucks", "Brakes",
          "Injectors and pumps", "Painting and lining", "Fittings", "Frames and axleboxes", "Cylinders",
          "Lubrication", "Wheels", "Smokeboxes", "Industrial locomotives", "Foreign railways"},
         {"A {gauge} {loco}", "Building a {gauge} {loco}", "{loco} in {gauge}", "{lococomp} for the {loco}",
          "Notes on {lococomp}", "Making {lococomp}", "{loconame}: a {gauge} {loco}",
          "Erecting the frames of a {gauge} {loco}", "Running a {gauge} {loco}", "{loconame}",
          "Improving {lococomp}", "The {loco} in miniature"}},
        {"Workshop practice", 12,
         {"Measuring and marking out", "Soldering and brazing", "Heat treatment", "Screw cutting", "Fitting",
          "Sheet metal work", "Welding", "Hints and tips", "Grinding", "Drilling", "Filing and scraping",
          "Workshop calculations", "Threads", "Riveting"},
         {"{process} in the {machine}", "Hints on {process}", "A simple approach to {process}",
          "{process} for beginners", "More about {process}", "{process} without a {machine}",
          "Some notes on {process}", "{process} made easy", "Better {process}"}},
        {"Tools", 8,
         {"Hand tools", "Cutting tools", "Measuring tools", "Workholding", "Tool grinding", "Taps and dies",
          "Jigs and fixtures", "Toolmaking", "Reamers and drills", "Files", "Gauges", "Saws and sawing",
          "Abrasives", "Power tools", "Tool storage"},
         {"A {tool} for the {machine}", "Making a {tool}", "An improved {tool}", "A simple {tool}",
          "A {tool}", "Using the {tool}", "A {tool} from scrap"}},
        {"Lathes", 6,
         {"Small lathes", "Lathe accessories", "Screwcutting", "Chucks", "Lathe overhaul", "Lathe tooling",
          "Change gears", "Drives and motors", "Tailstocks", "Saddles and slides", "Collets", "Steadies",
          "Taper turning"},
         {"A {tool} for the {lathe}", "Overhauling a {lathe}", "Setting up a {lathe}",
          "{process} on the {lathe}", "Improvements to the {lathe}", "Getting the best from a {lathe}",
          "Restoring a {lathe}"}},
        {"Milling", 5,
         {"Milling machines", "Milling in the lathe", "Cutters", "Dividing", "Gear cutting", "CNC",
          "Milling attachments", "Fly cutting", "Rotary tables", "Shaping machines", "Boring heads"},
         {"Milling {millpart}", "{process} on the {mill}", "A {tool} for the {mill}", "Milling in the lathe",
          "Converting a {mill} to CNC", "Milling {millpart} on a {mill}", "Cutting gears in the lathe"}},
        {"Clocks", 5,
         {"Regulators", "Skeleton clocks", "Escapements", "Wheel cutting", "Electric clocks", "Turret clocks",
          "Longcase clocks", "Watch repairing", "Pendulums", "Dials and hands", "Clock cases",
          "Striking work", "Chronometers"},
         {"A {clock}", "{clock} {clockpart}", "Making a {clock}", "Cutting wheels for a {clock}",
          "The {escapement} escapement", "A {escapement} escapement for a {clock}", "Restoring a {clock}",
          "The {clockpart} of a {clock}"}},
        {"Boilers", 5,
         {"Copper boilers", "Steel boilers", "Vertical boilers", "Locomotive boilers", "Marine boilers",
          "Testing and inspection", "Silver soldering", "Boiler fittings", "Coal firing",
          "Oil and gas firing", "Feed water", "Safety valves", "Superheaters", "Boiler regulations"},
         {"Silver soldering a {boiler}", "A {boiler} for a {sengine}", "Building a {boiler}",
          "Hydraulic testing of a {boiler}", "{bfitting} for a {boiler}", "Flanging plates for a {boiler}",
          "Staying a {boiler}", "Making {bfitting}", "A {boiler}"}},
        {"Traction engines", 6,
         {"Road locomotives", "Showman's engines", "Steam rollers", "Ploughing engines", "Steam wagons",
          "Portable engines", "Agricultural engines", "Fittings", "Gearing", "Wheels and tyres", "Steering",
          "Canopies and awnings", "Governors"},
         {"A {scale}-inch scale {tmaker} {tengine}", "Building a {scale}-inch scale {tengine}",
          "{tcomp} for a {tengine}", "The {tmaker} {tengine} in {scale}-inch scale",
          "Restoring a full-size {tengine}", "A {tmaker} {tengine}",
          "Making {tcomp} of a {tmaker} {tengine}"}},
        {"Stationary engines", 6,
         {"Mill engines", "Beam engines", "Oscillating engines", "Horizontal engines", "Vertical engines",
          "Steam turbines", "Pumping engines", "Governors", "Winding engines", "Engines from castings",
          "Marine steam engines", "Steam hammers", "Valve gear"},
         {"A {senginetype} {sengine}", "Building a {sengine} from castings", "{scomp} for a {sengine}",
          "A {sengine} from bar stock", "Notes on the {sengine}", "A {senginetype} {sengine} for a {ship}",
          "Making {scomp} for a {senginetype} {sengine}"}},
        {"Marine models", 5,
         {"Steam launches", "Tugs", "Paddle steamers", "Warships", "Yachts", "Radio control",
          "Hulls and fittings", "Marine engines", "Boilers for boats", "Propellers", "Paddle wheels",
          "Sailing ships", "Submarines", "Fishing vessels"},
         {"A {mscale} {ship}", "Building a model {ship}", "{shippart} for a {ship}",
          "A steam plant for a {ship}", "Radio control for a {ship}", "A {senginetype} engine for a {ship}",
          "Sailing a {mscale} {ship}"}},
        {"Gauge 1", 3,
         {"Live steam", "Rolling stock", "Track and points", "Spirit-fired locomotives",
          "Gas-fired locomotives", "Electric traction", "Coaches", "Wagons"},
         {"A Gauge 1 {loco}", "A Gauge 1 {wagon}", "Gauge 1 track in the garden",
          "Gas firing for a Gauge 1 {loco}", "A spirit-fired {loco} for Gauge 1", "Gauge 1 {track}"}},
        {"Garden railways", 3,
         {"Track laying", "Signalling", "Structures", "Elevated tracks", "Ground level tracks",
          "Rolling stock", "Turntables", "Passenger cars", "Stations and sheds"},
         {"Building {track}", "A {gauge} {wagon}", "A garden railway in {place}", "Laying {gauge} track",
          "Signalling for {track}", "A {wagon} for the garden line"}},
        {"Internal combustion engines", 4,
         {"Two-stroke engines", "Four-stroke engines", "Model aircraft engines", "Ignition", "Carburettors",
          "Gas engines", "Hit-and-miss engines", "Aero engines", "Diesel engines", "Radial engines",
          "Engine testing"},
         {"A {icscale} {icengine}", "Building a {icengine}", "{iccomp} for a {icengine}",
          "Timing a {icengine}", "Making {iccomp}", "A {icscale} {icengine} from castings"}},
        {"Hot air engines", 2,
         {"Stirling engines", "Vacuum engines", "Solar engines", "Hot air pumps", "Low-temperature engines"},
         {"A {hotair}", "Building a {hotair}", "A simple {hotair}", "Notes on the {hotair}"}},
        {"Electrics and electronics", 3,
         {"Motors", "Lighting", "Electronics", "Batteries and chargers", "Control", "Digital readouts",
          "Wiring", "Computers in the workshop", "Sensors"},
         {"A {electric} for the workshop", "Wiring a {machine}", "A speed control for the {machine}",
          "A digital readout for the {machine}", "A {electric}", "Fitting a {electric} to the {machine}"}},
        {"Road vehicles", 2,
         {"Steam cars", "Motor cars", "Motorcycles", "Commercial vehicles", "Fire engines", "Steam lorries",
          "Buses and trams", "Horse-drawn vehicles"},
         {"A {scale}-inch scale {vehicle}", "Building a model {vehicle}", "The {vehicle} in miniature",
          "A working {vehicle}"}},
        {"Scientific instruments", 2,
         {"Telescopes", "Microscopes", "Optics", "Measuring instruments", "Astronomy", "Sundials", "Orreries",
          "Surveying"},
         {"A {instrument}", "Making a {instrument}", "Grinding a telescope mirror", "A simple {instrument}",
          "Restoring a {instrument}"}},
        {"The workshop", 2,
         {"Workshop layout", "Heating and lighting", "Storage", "Safety", "Buying second-hand machines",
          "Benches", "Power supply", "Dust and swarf"},
         {"Setting up a workshop", "A workshop in the garden", "Storage for {tool}s",
          "A bench for the {machine}", "Moving a {machine}", "Safety with the {machine}"}},
        {"Exhibitions", 2,
         {"Model Engineer Exhibition", "Club exhibitions", "Competitions", "Rallies", "Overseas exhibitions",
          "Awards", "Loan section"},
         {"The {year} exhibition", "Exhibition report", "Prize winners at the exhibition",
          "A visit to the {place} rally", "The {place} exhibition", "Models at the {year} exhibition"}},
        {"Clubs and societies", 3,
         {"Club news", "Society meetings", "Track openings", "Visits", "Overseas clubs", "Open days",
          "Obituaries"},
         {"News from the {place} society", "The {place} Society of Model Engineers",
          "Opening of the {place} club track", "A visit to the {place} club", "{place} and district news"}},
        {"Correspondence", 4,
         {"Letters", "Queries and replies", "Readers' tips", "Corrections"},
         {"Letters to the editor", "Postbag", "Query: {process}", "Readers' queries", "Readers' letters",
          "Query: {lococomp}", "A reply on {process}"}},
        {"Editorial", 2,
         {"Editor's notes", "Announcements", "Index"},
         {"Smoke rings", "Editorial", "Editor's notes", "News and notes", "Coming events"}},
        {"Book reviews", 2,
         {"Books", "Videos and software", "Drawings and plans", "Trade news"},
         {"Book review: {book}", "Reviews", "New books", "Books for the workshop", "A review of {book}"}},
        {"History", 3,
         {"Railway history", "Engineering history", "Biographies", "Preserved railways", "Museums",
          "Industrial archaeology", "Early locomotives", "Machine tool history", "Famous model engineers",
          "Horology"},
         {"The history of the {loco}", "A visit to the {place} museum", "{engineer}: a life in engineering",
          "{engineer} and the {sengine}", "Preserved at {place}", "The {tmaker} works"}},
        {"Materials and finishes", 2,
         {"Steels", "Non-ferrous metals", "Plastics", "Adhesives", "Painting", "Plating and blacking",
          "Lubricants", "Fasteners", "Springs"},
         {"{material}: properties and uses", "Working with {material}", "Painting and lining",
          "Chemical blacking", "Machining {material}"}},
        {"Casting and pattern making", 2,
         {"Patterns", "Foundry work", "Lost wax casting", "Core boxes", "Furnaces", "Sand moulding"},
         {"Making a pattern for {casting}", "Casting {metal} in the home foundry", "Machining {casting}",
          "A furnace for {metal}"}},
        {"Beginners", 2,
         {"First projects", "Starting out", "Choosing a lathe", "Reading drawings", "Simple engines",
          "Tools to buy first"},
         {"Starting in model engineering", "A first project: {simple}", "Making {simple}",
          "Your first {tengine}", "Beginner's guide to {process}"}},
    };
    // clang-format on
    return headings;
}

// With "{scomp} for a {sengine}", expandInto may give "a governor for a oscillating engine";
// fixArticles makes that "a governor for an oscillating engine", and the last step gives it a
// capital "A". The articles come after the expansion because the word behind an "a" is known only
// then, so patterns can write plain "a" before a placeholder. Lists such as scomp and lococomp
// bring their own article, and a pattern must not put another in front of them.
std::string genExpand(std::string_view pattern, GenRandom& rng)
{
    std::string out;
    // Only this step draws numbers, so the two below can change without disturbing the random
    // sequence.
    expandInto(out, pattern, rng);
    fixArticles(out);
    // Many list words are in lower case, so a title that opens with a placeholder needs this:
    // "marking out in the lathe" becomes "Marking out in the lathe". One that starts with a digit,
    // such as "0-6-0 tank engine in Gauge 1", stays as it is. The test for empty comes first
    // because front() may not be called on an empty string.
    if (!out.empty() && out.front() >= 'a' && out.front() <= 'z')
        out.front() = static_cast<char>(out.front() - 'a' + 'A');
    return out;
}

// Each call takes exactly five numbers: first name, surname, two initials and the form, whichever
// form comes out. The form therefore has no effect on where the random sequence stands afterwards.
// Names can repeat; makeAuthors keeps them unique, and each new try costs it five more draws.
std::string genAuthorName(GenRandom& rng)
{
    // pick cannot deduce its type from a vector, so the span is spelt out. The draws stand in
    // statements of their own because the operands of + have no fixed order of evaluation; drawn
    // inside one expression, the names for a seed could differ between compilers.
    const std::string first = rng.pick(std::span<const char* const>(kFirstNames));
    const std::string surname = rng.pick(std::span<const char* const>(kSurnames));
    // below(26) gives 0 to 25, so the letter runs from A to Z; a draw of 2 gives "C. ". The point
    // and the space belong to the piece, which lets the forms below join initials without
    // separators.
    const std::string i1 = std::string(1, static_cast<char>('A' + rng.below(26))) + ". ";
    const std::string i2 = std::string(1, static_cast<char>('A' + rng.below(26))) + ". ";
    // Six equal outcomes give the forms their weights: two initials in 2 of 6, three in 1, a first
    // name with a middle initial in 1, and the plain first name in the remaining 2, through
    // default. With Seamus, Pendleton, "C. " and "D. " they read "S. C. Pendleton", "S. C. D.
    // Pendleton", "Seamus C. Pendleton" and "Seamus Pendleton".
    switch (rng.below(6)) {
    case 0:
    case 1:
        return first.substr(0, 1) + ". " + i1 + surname;
    case 2:
        return first.substr(0, 1) + ". " + i1 + i2 + surname;
    case 3:
        return first + " " + i1 + surname;
    default:
        return first + " " + surname;
    }
}

// Hands out the list itself, not a copy. makeAuthors depends on its size, for the threshold, as
// well as on its order.
const std::vector<const char*>& genPenNames()
{
    return kPenNames;
}

// One draw among 18 equal entries. oneOff asks for a note for 25% of its articles, so a given note
// stands on about 1.4% of them; partOf asks for 15% of the parts that carry neither "Concluded"
// nor "Continued from issue". Callers express "no note" with an empty string of their own, so the
// list should hold no empty entry.
std::string genArticleNote(GenRandom& rng)
{
    return rng.pick(std::span<const char* const>(kArticleNotes));
}

// Reached for about 2% of articles. makeIssue draws that decision first, and this draw among 12
// entries follows only when it is true, so an article with a user note takes one number more from
// the sequence than one without.
std::string genUserNote(GenRandom& rng)
{
    return rng.pick(std::span<const char* const>(kUserNotes));
}

// One of 8 entries, drawn without regard to the name it goes with. makeAuthors asks for one for 3%
// of authors, so among 1,000 authors about 30 have a note and each entry comes up about four
// times.
std::string genAuthorNote(GenRandom& rng)
{
    return rng.pick(std::span<const char* const>(kAuthorNotes));
}
