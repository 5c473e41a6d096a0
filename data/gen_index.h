#pragma once
#include <cstdint>
#include <string>

// One issue of the magazine: a row of cross_issue_date.
struct GenIssue {
    int volume;
    int year;
    int issue;
    std::string date;  // "YYYY-MM-DD"
    std::string notes; // empty for none
};

// One indexed article: a row of vek_idx.
struct GenArticle {
    std::int64_t line;
    int volume;
    int issue;
    int page;
    int part; // 0 for an article that is not one of a series
    int subject;
    int author;
    std::string title;
    std::string notes;
    std::string userNotes;
};

// Receives the invented index: every author, then every subject, then the issues in date order, each
// issue before its articles, the articles in order of line.
class GenSink {
public:
    virtual ~GenSink() = default;
    virtual void author(int pk, const std::string& name, const std::string& notes) = 0;
    virtual void subject(int pk, const std::string& subject) = 0;
    virtual void issue(const GenIssue& issue) = 0;
    virtual void article(const GenArticle& article) = 0;
};

struct GenCounts {
    std::int64_t articles = 0;
    int authors = 0;
    int subjects = 0;
    int issues = 0;
};

// The most articles genIndex makes: the issues' years stay within four digits.
inline constexpr std::int64_t kGenMaxArticles = 4'000'000;

// Invents an index of exactly `articles` articles (1 to kGenMaxArticles), the same for the same seed:
// one author per ten articles, a few hundred subjects, a fortnightly issue of 20 to 25 articles from
// January 1898 on, one volume per year, issue numbers running on across volumes, serials in parts.
GenCounts genIndex(std::int64_t articles, std::uint64_t seed, GenSink& sink);
