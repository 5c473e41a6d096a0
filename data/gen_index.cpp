/*
 * Invents a magazine index and hands it row by row to a GenSink. IndexMaker sends the authors and
 * subjects first, because picking either for an article needs their number and weights; then it
 * makes fortnightly issues until the requested number of articles is reached. Each issue gathers
 * Drafts from running serials and single articles, shuffles them and gives them rising page
 * numbers. One GenRandom feeds all choices, so adding, removing or reordering a draw changes what
 * follows for a given seed.
 */
#include "gen_index.h"

#include "gen_random.h"
#include "gen_vocabulary.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

constexpr int kFirstYear = 1898;
constexpr int kIssueDays = 14;
constexpr int kSerialsRunning = 9; // serials under way at once; their parts are about a fifth of the articles

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and back.
std::int64_t daysFromCivil(int y, int m, int d)
{
    // Years are counted from March, which puts a leap day at the very end: 1898-01-06 becomes day
    // 311, counted from 0, of year 1897, and the result is -26292.
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<std::int64_t>(era) * 146097 + doe - 719468;
}

struct CivilDate {
    int year, month, day;
};

CivilDate civilFromDays(std::int64_t z)
{
    // Undoes the shift of daysFromCivil, with day 0 of an era on 1 March: -26278, one issue after
    // the first, gives 1898-01-20.
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int doe = static_cast<int>(z - era * 146097);
    const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int mp = (5 * doy + 2) / 153;
    const int d = doy - (153 * mp + 2) / 5 + 1;
    const int m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<int>(yoe + era * 400) + (m <= 2), m, d};
}

// A subject: its number and the heading whose title patterns its articles use.
struct SubjectRef {
    int pk;
    const GenHeading* heading;
};

// A series of articles in parts by one author under one subject.
struct Serial {
    std::string title;
    int author;
    SubjectRef subject;
    int nextPart;
    int lastPart;
    // Issue of the latest part; it decides when the next part is due and is quoted in its note.
    int lastIssue;
};

// An article of the issue being made up, before it gets its page.
struct Draft {
    int part;
    int subject;
    int author;
    std::string title;
    std::string notes;
};

class IndexMaker {
public:
    IndexMaker(std::uint64_t seed, GenSink& sink) : m_rng(seed), m_sink(sink) {}

    GenCounts make(std::int64_t articles)
    {
        makeAuthors(static_cast<int>((articles + 9) / 10));
        makeSubjects();
        const std::int64_t firstDay = daysFromCivil(kFirstYear, 1, 6);
        while (m_counts.articles < articles) {
            // The last issue takes just what is left, so the total is exact.
            const int count =
                static_cast<int>(std::min<std::int64_t>(m_rng.between(20, 25), articles - m_counts.articles));
            makeIssue(civilFromDays(firstDay + static_cast<std::int64_t>(m_counts.issues) * kIssueDays),
                      count);
        }
        return m_counts;
    }

private:
    void makeAuthors(int count)
    {
        std::unordered_set<std::string> names;
        const auto& penNames = genPenNames();
        const bool withPenNames = count >= 4 * static_cast<int>(penNames.size());
        for (int pk = 1; pk <= count; ++pk) {
            std::string name;
            if (withPenNames && pk <= static_cast<int>(penNames.size()))
                name = penNames[pk - 1];
            else
                do
                    name = genAuthorName(m_rng);
                while (names.contains(name));
            // Remembered so that the loop above draws again when a name repeats.
            names.insert(name);
            m_sink.author(pk, name, m_rng.chance(3) ? genAuthorNote(m_rng) : std::string());
        }
        m_counts.authors = count;
    }

    void makeSubjects()
    {
        int pk = 0;
        for (const GenHeading& h : genHeadings()) {
            m_sink.subject(++pk, h.name);
            // The sub-headings take the numbers straight after pk, which pickSubject relies on.
            // The pointer stays valid because genHeadings returns a static vector.
            m_headingSubjects.push_back({pk, &h});
            for (const char* sub : h.subs)
                m_sink.subject(++pk, std::string(h.name) + " - " + sub);
            m_totalWeight += h.weight;
        }
        m_counts.subjects = pk;
    }

    // A subject by the weight of its heading; the heading itself or one of its sub-headings.
    SubjectRef pickSubject()
    {
        // Walks the weights: with 20 and 12 first, a draw of 25 leaves 5 after the first heading
        // and picks the second.
        std::uint64_t w = m_rng.below(static_cast<std::uint64_t>(m_totalWeight));
        for (const SubjectRef& s : m_headingSubjects) {
            const auto weight = static_cast<std::uint64_t>(s.heading->weight);
            if (w < weight) {
                const auto subs = static_cast<int>(s.heading->subs.size());
                return {m_rng.chance(30) ? s.pk : s.pk + 1 + static_cast<int>(m_rng.below(subs)), s.heading};
            }
            w -= weight;
        }
        return m_headingSubjects.front();
    }

    // The pattern comes from the heading even when a sub-heading was picked.
    std::string titleFor(const SubjectRef& s)
    {
        const auto& patterns = s.heading->titles;
        return genExpand(patterns[m_rng.below(patterns.size())], m_rng);
    }

    int pickAuthor()
    {
        return 1 + static_cast<int>(m_rng.skewedBelow(static_cast<std::uint64_t>(m_counts.authors)));
    }

    void makeIssue(const CivilDate& date, int count)
    {
        GenIssue issue{date.year - kFirstYear + 1, date.year, ++m_counts.issues, formatDate(date), {}};
        // Fourteen days, the interval between issues, so no year gets two of these numbers.
        if (date.month == 12 && date.day >= 18)
            issue.notes = "Christmas number";
        else if (date.month == 8 && date.day <= kIssueDays)
            issue.notes = "Exhibition number";
        m_sink.issue(issue);

        std::vector<Draft> drafts = serialParts(issue.issue, count);
        while (static_cast<int>(drafts.size()) < count)
            drafts.push_back(oneOff());
        shuffle(drafts);

        // Pages run on through a volume and start again at 1 with the first issue of a new year.
        if (issue.volume != m_volume) {
            m_volume = issue.volume;
            m_nextPage = 1;
        }
        const int pages = m_rng.between(40, 64);
        const int spacing = pages / count;
        for (int i = 0; i < count; ++i) {
            Draft& d = drafts[static_cast<std::size_t>(i)];
            // Adding less than spacing keeps the pages strictly rising: with 50 pages and 20
            // articles, i = 3 gives offset 7 or 8 and i = 4 gives 10 or 11.
            const int page = m_nextPage + i * pages / count + m_rng.between(0, spacing - 1);
            const bool userNote = m_rng.chance(2);
            m_sink.article({++m_counts.articles, issue.volume, issue.issue, page, d.part, d.subject, d.author,
                            std::move(d.title), std::move(d.notes),
                            userNote ? genUserNote(m_rng) : std::string()});
        }
        m_nextPage += pages;
    }

    // The parts of running serials that appear in this issue, and the first parts of new ones.
    std::vector<Draft> serialParts(int issue, int count)
    {
        std::vector<Draft> drafts;
        std::vector<Serial> running;
        for (Serial& s : m_serials) {
            // A serial that missed the previous issue is due without a draw; otherwise it appears
            // with a 75% chance. A full issue makes it wait.
            if (static_cast<int>(drafts.size()) < count && (s.lastIssue + 1 < issue || m_rng.chance(75))) {
                drafts.push_back(partOf(s, issue));
                // A finished serial is not moved to running and so drops out.
                if (s.nextPart > s.lastPart)
                    continue;
            }
            running.push_back(std::move(s));
        }
        while (static_cast<int>(running.size()) < kSerialsRunning &&
               static_cast<int>(drafts.size()) < count && m_rng.chance(40)) {
            const SubjectRef subject = pickSubject();
            // Initialisers in braces run left to right, so title, author and length are drawn in a
            // fixed order.
            Serial s{titleFor(subject), pickAuthor(), subject, 1, m_rng.between(2, 12), issue};
            drafts.push_back(partOf(s, issue));
            running.push_back(std::move(s));
        }
        m_serials = std::move(running);
        return drafts;
    }

    Draft partOf(Serial& s, int issue)
    {
        const int part = s.nextPart++;
        std::string notes;
        if (part == s.lastPart)
            notes = "Concluded";
        else if (part > 1 && m_rng.chance(50))
            notes = "Continued from issue " + std::to_string(s.lastIssue);
        else if (m_rng.chance(15))
            notes = genArticleNote(m_rng);
        // Set only after the note above has quoted the issue of the previous part.
        s.lastIssue = issue;
        return {part, s.subject.pk, s.author, s.title + ", part " + std::to_string(part), std::move(notes)};
    }

    Draft oneOff()
    {
        const SubjectRef subject = pickSubject();
        std::string title = titleFor(subject);
        const int author = pickAuthor();
        return {0, subject.pk, author, std::move(title),
                m_rng.chance(25) ? genArticleNote(m_rng) : std::string()};
    }

    // Without this the serials would take the front pages. std::shuffle may draw differently from
    // one library to another, so it could not replace this and keep a seed's result.
    void shuffle(std::vector<Draft>& drafts)
    {
        for (std::size_t i = drafts.size(); i > 1; --i)
            std::swap(drafts[i - 1], drafts[m_rng.below(i)]);
    }

    static std::string formatDate(const CivilDate& d)
    {
        char text[40];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
        return text;
    }

    GenRandom m_rng;
    GenSink& m_sink;
    GenCounts m_counts;
    std::vector<SubjectRef> m_headingSubjects;
    int m_totalWeight = 0;
    std::vector<Serial> m_serials;
    // No issue has volume 0, so the first one starts the page count too.
    int m_volume = 0;
    int m_nextPage = 1;
};

} // namespace

GenCounts genIndex(std::int64_t articles, std::uint64_t seed, GenSink& sink)
{
    return IndexMaker(seed, sink).make(articles);
}
