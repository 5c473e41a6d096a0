// Checks the user manual that the Help command opens in the browser: it must be one self-contained HTML5
// file that works offline, whose links all lead somewhere and whose contents list reaches every section.

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// One tag as scanTag() read it. An attribute written without a value is stored with an empty one,
// so contains() and not value() tells whether it is there at all.
struct Tag {
    QString name; // lower case
    bool closing = false;
    QHash<QString, QString> attributes; // names lower case, values as written between the quotes
};

// The markup of an HTML file as a flat list of tags, plus what a reader sees.
struct Document {
    QString text;
    QString declaration; // the first <!...> declaration
    QList<Tag> tags;
    QString visibleText; // text outside tags, style and script, runs of white space as one blank
    QStringList scanProblems;
};

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'-' || c == u':' || c == u'_';
}

// Reads one tag starting at text[i] == '<'; returns the index after its '>' or -1 when it never ends.
qsizetype scanTag(const QString& text, qsizetype i, Tag& tag)
{
    // Works in a single forward pass: the name, then the attributes one at a time until '>' or
    // '/>'. Running off the end of the text gives -1. For <p title='a > b'> the name is p, and the
    // quoted value is taken as a whole, so its '>' does not end the tag. The caller must pass a
    // fresh Tag, since name is appended to and closing is not cleared.
    ++i;
    if (i < text.size() && text[i] == u'/') {
        tag.closing = true;
        ++i;
    }
    while (i < text.size() && isNameChar(text[i]))
        tag.name += text[i++].toLower();
    while (i < text.size()) {
        while (i < text.size() && text[i].isSpace())
            ++i;
        if (i < text.size() && text[i] == u'>')
            return i + 1;
        if (text.mid(i, 2) == u"/>")
            return i + 2;
        QString name;
        while (i < text.size() && !text[i].isSpace() && text[i] != u'=' && text[i] != u'>' && text[i] != u'/')
            name += text[i++].toLower();
        // The name is empty at a '/' that no '>' follows or at a stray '='. Without the step over
        // it the loop would stay at the same character for ever.
        if (name.isEmpty()) {
            ++i; // a stray character, such as a lone slash
            continue;
        }
        while (i < text.size() && text[i].isSpace())
            ++i;
        QString value;
        if (i < text.size() && text[i] == u'=') {
            ++i;
            while (i < text.size() && text[i].isSpace())
                ++i;
            if (i < text.size() && (text[i] == u'"' || text[i] == u'\'')) {
                // The value ends at the same kind of quote that opened it, so "it's" is read
                // whole. A quote that never closes makes the whole tag endless.
                const qsizetype end = text.indexOf(text[i], i + 1);
                if (end < 0)
                    return -1;
                value = text.mid(i + 1, end - i - 1);
                i = end + 1;
            } else {
                while (i < text.size() && !text[i].isSpace() && text[i] != u'>')
                    value += text[i++];
            }
        }
        tag.attributes.insert(name, value);
    }
    return -1;
}

// Walks the text once and sorts each piece into reading text, comment, declaration or tag. A piece
// that never ends is noted in scanProblems and stops the walk, so tags and visibleText then reach
// no further than the fault. Entities are not decoded: &amp; stays as it is in visibleText.
Document parse(const QString& text)
{
    Document doc;
    doc.text = text;
    QString visible;
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] != u'<') {
            visible += text[i++];
            continue;
        }
        // This test must come before the one for "<!", which a comment also matches: a declaration
        // ends at the first '>', so a tag inside the comment would cut it short.
        if (text.mid(i, 4) == u"<!--") {
            const qsizetype end = text.indexOf(u"-->", i + 4);
            if (end < 0) {
                doc.scanProblems << QStringLiteral("unterminated comment");
                break;
            }
            i = end + 3;
            continue;
        }
        if (text.mid(i, 2) == u"<!") {
            const qsizetype end = text.indexOf(u'>', i);
            if (end < 0) {
                doc.scanProblems << QStringLiteral("unterminated declaration");
                break;
            }
            if (doc.declaration.isEmpty())
                doc.declaration = text.mid(i, end - i + 1);
            i = end + 1;
            continue;
        }
        // Neither a tag nor a comment leaves a blank in the reading text: <b>1.</b>File reads as
        // 1.File, and two paragraphs with no white space between them run together.
        Tag tag;
        const qsizetype next = scanTag(text, i, tag);
        if (next < 0) {
            doc.scanProblems << QStringLiteral("unterminated tag at offset %1").arg(i);
            break;
        }
        i = next;
        if (!tag.closing && (tag.name == u"style" || tag.name == u"script")) {
            // Raw text: skip it, so that CSS or code is neither taken for tags nor for reading text.
            const qsizetype end = text.indexOf(QStringLiteral("</") + tag.name, i, Qt::CaseInsensitive);
            if (end < 0) {
                doc.scanProblems << QStringLiteral("unterminated <%1>").arg(tag.name);
                break;
            }
            // i stays on the '<' of the end tag, so the next round scans it as a tag and the list
            // holds both the opening and the closing one.
            i = end;
        }
        doc.tags << tag;
    }
    doc.visibleText = visible.simplified();
    return doc;
}

using Check = QStringList (*)(const Document&);

QStringList headProblems(const Document& doc)
{
    QStringList problems;
    if (!doc.text.trimmed().startsWith(u"<!DOCTYPE html>", Qt::CaseInsensitive) ||
        doc.declaration.compare(u"<!DOCTYPE html>", Qt::CaseInsensitive) != 0)
        problems << QStringLiteral("the file does not begin with <!DOCTYPE html>");
    bool lang = false, charset = false, viewport = false, title = false;
    for (const Tag& tag : doc.tags) {
        if (tag.closing)
            continue;
        if (tag.name == u"html" && !tag.attributes.value(QStringLiteral("lang")).trimmed().isEmpty())
            lang = true;
        if (tag.name == u"meta" && tag.attributes.value(QStringLiteral("charset"))
                                           .trimmed()
                                           .compare(u"utf-8", Qt::CaseInsensitive) == 0)
            charset = true;
        // value() returns a copy, so remove() leaves the tag alone; dropping the blanks lets
        // "width = device-width" pass too.
        if (tag.name == u"meta" &&
            tag.attributes.value(QStringLiteral("name")).compare(u"viewport", Qt::CaseInsensitive) == 0 &&
            tag.attributes.value(QStringLiteral("content")).remove(u' ').contains(u"width=device-width"))
            viewport = true;
        if (tag.name == u"title")
            title = true;
    }
    if (!lang)
        problems << QStringLiteral("no lang on <html>");
    if (!charset)
        problems << QStringLiteral("no <meta charset=\"utf-8\">");
    if (!viewport)
        problems << QStringLiteral("no viewport meta with width=device-width");
    if (!title)
        problems << QStringLiteral("no <title>");
    return problems;
}

// Targets of "#x" links: every id, and the name of <a> elements.
QStringList linkProblems(const Document& doc)
{
    QStringList problems;
    // How often each target name occurs. All targets are gathered before any link is looked at,
    // because a link may point further down the page. A count above 1 is a problem of its own,
    // since it leaves open which element a link means.
    QHash<QString, int> targets;
    for (const Tag& tag : doc.tags) {
        if (tag.closing)
            continue;
        if (tag.attributes.contains(QStringLiteral("id")))
            ++targets[tag.attributes.value(QStringLiteral("id"))];
        if (tag.name == u"a" && tag.attributes.contains(QStringLiteral("name")))
            ++targets[tag.attributes.value(QStringLiteral("name"))];
    }
    for (auto it = targets.cbegin(); it != targets.cend(); ++it)
        if (it.value() > 1)
            problems << QStringLiteral("id \"%1\" is used %2 times").arg(it.key()).arg(it.value());
    for (const Tag& tag : doc.tags) {
        const QString href = tag.attributes.value(QStringLiteral("href"));
        if (!tag.closing && href.startsWith(u'#') && !targets.contains(href.mid(1)))
            problems << QStringLiteral("link %1 leads nowhere").arg(href);
    }
    return problems;
}

QStringList externalProblems(const Document& doc)
{
    // Attributes that can make a browser fetch or open something. Relative values pass this list,
    // except in src, which must hold a data: URL: href="other.htm" on a link in the text is
    // accepted, while src="pic.png" is reported.
    static const QStringList resourceAttributes = {QStringLiteral("src"),       QStringLiteral("href"),
                                                   QStringLiteral("srcset"),    QStringLiteral("poster"),
                                                   QStringLiteral("data"),      QStringLiteral("action"),
                                                   QStringLiteral("xlink:href")};
    static const QStringList outside = {QStringLiteral("http:"), QStringLiteral("https:"),
                                        QStringLiteral("//"), QStringLiteral("file:")};
    QStringList problems;
    for (const Tag& tag : doc.tags) {
        if (tag.closing)
            continue;
        if (tag.name == u"link")
            problems << QStringLiteral("<link> loads another file");
        for (const QString& name : resourceAttributes) {
            const QString value = tag.attributes.value(name).trimmed().toLower();
            for (const QString& start : outside)
                if (value.startsWith(start))
                    problems << QStringLiteral("%1=\"%2\" on <%3>").arg(name, value, tag.name);
            if (name == u"src" && tag.attributes.contains(name) && !value.startsWith(u"data:"))
                problems << QStringLiteral("<%1> loads \"%2\"").arg(tag.name, value);
        }
    }
    // The raw text is searched because parse() leaves style contents out of both tags and
    // visibleText. The word would therefore be reported in the reading text too.
    if (doc.text.contains(u"@import", Qt::CaseInsensitive))
        problems << QStringLiteral("@import in a style");
    static const QRegularExpression url(QStringLiteral(R"(url\(\s*['"]?(?!data:|#))"),
                                        QRegularExpression::CaseInsensitiveOption);
    if (doc.text.contains(url))
        problems << QStringLiteral("url(...) refers to another file");
    return problems;
}

// Every <section> has an id, and the contents list (<nav id="toc">) links to each of them.
QStringList tocProblems(const Document& doc)
{
    QStringList problems;
    QStringList tocLinks;
    // Depth of open <nav> elements, so that one nested in the contents list does not end it: <nav
    // id="toc"> gives 1, an inner <nav> 2, its end 1, and the end of the list 0, where inToc is
    // cleared. The id is looked at on an outermost <nav> alone.
    int navDepth = 0;
    bool inToc = false;
    for (const Tag& tag : doc.tags) {
        if (tag.name == u"nav") {
            if (tag.closing) {
                if (--navDepth == 0)
                    inToc = false;
            } else if (navDepth++ == 0 && tag.attributes.value(QStringLiteral("id")) == u"toc") {
                inToc = true;
            }
        } else if (inToc && !tag.closing && tag.name == u"a") {
            tocLinks << tag.attributes.value(QStringLiteral("href"));
        }
    }
    if (tocLinks.isEmpty())
        problems << QStringLiteral("no contents list <nav id=\"toc\"> with links");
    int sections = 0;
    // A second pass, so that the contents list may stand before or after the sections. Nested
    // sections need an entry too, as they are taken from the flat list whatever their depth.
    for (const Tag& tag : doc.tags) {
        if (tag.closing || tag.name != u"section")
            continue;
        ++sections;
        const QString id = tag.attributes.value(QStringLiteral("id"));
        if (id.isEmpty())
            problems << QStringLiteral("a section without id");
        else if (!tocLinks.contains(u'#' + id))
            problems << QStringLiteral("section \"%1\" is missing from the contents").arg(id);
    }
    if (sections == 0)
        problems << QStringLiteral("no sections");
    return problems;
}

// read is false if the file could not be opened; doc is then empty and validUtf8 false as well.
struct Manual {
    Document doc;
    bool read = false;
    bool validUtf8 = false;
};

// Loads and parses the file on the first call and returns the same object after that. A file that
// cannot be opened is no test failure here, so a test that uses the manual must assert read first;
// the empty Document would otherwise give misleading messages.
const Manual& manual()
{
    static const Manual m = [] {
        Manual result;
        QFile file(QStringLiteral(VEK_HELP_FILE));
        if (!file.open(QIODevice::ReadOnly))
            return result;
        result.read = true;
        const QByteArray bytes = file.readAll();
        QStringDecoder decoder(QStringDecoder::Utf8);
        // The decoder converts when its result is turned into a QString, so the type must be
        // written out here; with auto, hasError() would be asked before anything was decoded.
        const QString text = decoder(bytes);
        result.validUtf8 = !decoder.hasError();
        result.doc = parse(text);
        return result;
    }();
    return m;
}

TEST(HelpManual, IsReadableUtf8AndScansCleanly)
{
    ASSERT_TRUE(manual().read) << VEK_HELP_FILE;
    EXPECT_TRUE(manual().validUtf8);
    EXPECT_EQ(manual().doc.scanProblems, QStringList());
}

// name becomes the last part of the test's name, so it must be unique and made of letters, digits
// and underscores, or googletest rejects it.
struct NamedCheck {
    const char* name;
    Check check;
};

class HelpManualCheck : public ::testing::TestWithParam<NamedCheck> {};

TEST_P(HelpManualCheck, FindsNothingWrong)
{
    ASSERT_TRUE(manual().read) << VEK_HELP_FILE;
    EXPECT_EQ(GetParam().check(manual().doc), QStringList());
}

INSTANTIATE_TEST_SUITE_P(All, HelpManualCheck,
                         ::testing::Values(NamedCheck{"Head", headProblems},
                                           NamedCheck{"Links", linkProblems},
                                           NamedCheck{"External", externalProblems},
                                           NamedCheck{"Contents", tocProblems}),
                         [](const auto& info) { return std::string(info.param.name); });

// The manual quotes the program's own file names, captions and messages; a typo here misleads the user.
TEST(HelpManual, QuotesTheProgramsFilesCaptionsAndMessages)
{
    ASSERT_TRUE(manual().read) << VEK_HELP_FILE;
    // White space is collapsed and tags are gone in visibleText, so a phrase is found even if the
    // source breaks its line or sets part of it in bold. Case counts.
    const QString& text = manual().doc.visibleText;
    for (const char* phrase : {"VeK_idx.db",
                               "VeK_Indexes.ini",
                               "VeK_Indexes_help.htm",
                               "SQL_Queries_VeK.log",
                               "ins_csv_VeK_index.log",
                               "fromExcel_VeK2CSV.csv",
                               "Excel 97-2003",
                               "1.File",
                               "Exit",
                               "Import from an Excel file",
                               "Chose a font for the application",
                               "2.Query the VeK index",
                               "3.Maintain VeK index",
                               "4.Maintain Authors",
                               "5.Maintain Subjects",
                               "6.Maintain cross issue/date",
                               "7.Help",
                               "8.About",
                               "9.Find articles",
                               "Export results...",
                               "Copy rows",
                               "EntQry",
                               "ExecQry",
                               "Browse results",
                               "to Form",
                               "Start Import",
                               "Delete the author",
                               "must be a whole number from 6 to 72",
                               "No records were found obeying Your criteria.",
                               "No record was found obeying Your conditions.",
                               "Select an author",
                               "Velkaro index"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(phrase))) << phrase;
}

// The checks themselves: each must notice the fault it is there for, and pass a sound page.
QString soundPage()
{
    // This page passes all four checks and offers a hook for each fault: <p>x</p> is where many
    // cases put something else. Section b lies inside section a, so nesting is covered as well.
    return QStringLiteral(
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>t</title>"
        "<style>p { color: red; }</style></head><body>"
        "<nav id=\"toc\"><a href=\"#a\">A</a><a href=\"#b\">B</a></nav>"
        "<section id=\"a\"><p>x</p><section id=\"b\"><a href=\"#toc\">up</a></section></section>"
        "</body></html>");
}

QString soundPageWith(const QString& from, const QString& to)
{
    QString page = soundPage();
    // If the page is edited and from no longer occurs, the case would test an unchanged page; this
    // check names the text that is missing. replace() changes every occurrence of from.
    EXPECT_TRUE(page.contains(from)) << from.toStdString();
    return page.replace(from, to);
}

struct FaultCase {
    const char* name;
    QString page;
    Check check;
};

// If a check complained about the sound page, the fault cases below would pass whatever they held,
// so this test gives them their meaning.
TEST(HelpManualChecks, PassASoundPage)
{
    const Document doc = parse(soundPage());
    EXPECT_EQ(doc.scanProblems, QStringList());
    const Check checks[] = {headProblems, linkProblems, externalProblems, tocProblems};
    for (Check check : checks)
        EXPECT_EQ(check(doc), QStringList());
}

TEST(HelpManualChecks, NoticeEachFault)
{
    const QString body = QStringLiteral("<p>x</p>");
    // Each case alters the sound page and names the check that must object; the other checks are
    // not run on it. The doubled id works because section a already has that id, and section c is
    // missing because the contents list links to a and b alone.
    const FaultCase cases[] = {
        {"no doctype", soundPageWith(QStringLiteral("<!DOCTYPE html>"), QString()), headProblems},
        {"no lang", soundPageWith(QStringLiteral(" lang=\"en\""), QString()), headProblems},
        {"other charset", soundPageWith(QStringLiteral("utf-8"), QStringLiteral("iso-8859-1")), headProblems},
        {"no viewport", soundPageWith(QStringLiteral("name=\"viewport\""), QStringLiteral("name=\"author\"")),
         headProblems},
        {"dangling link", soundPageWith(body, QStringLiteral("<a href=\"#nowhere\">n</a>")), linkProblems},
        {"doubled id", soundPageWith(body, QStringLiteral("<p id=\"a\">x</p>")), linkProblems},
        {"web image", soundPageWith(body, QStringLiteral("<img src=\"https://example.org/a.png\" alt=\"\">")),
         externalProblems},
        {"local image", soundPageWith(body, QStringLiteral("<img src='pic.png' alt=''>")), externalProblems},
        {"protocol-relative script",
         soundPageWith(body, QStringLiteral("<script src=\"//cdn.example.org/x.js\"></script>")),
         externalProblems},
        {"file link", soundPageWith(body, QStringLiteral("<a href=\"file:///tmp/x.htm\">x</a>")),
         externalProblems},
        {"web link", soundPageWith(body, QStringLiteral("<a href=\"http://example.org/\">x</a>")),
         externalProblems},
        {"style sheet",
         soundPageWith(QStringLiteral("<title>"),
                       QStringLiteral("<link rel=\"stylesheet\" href=\"a.css\"><title>")),
         externalProblems},
        {"@import", soundPageWith(QStringLiteral("p {"), QStringLiteral("@import 'a.css'; p {")),
         externalProblems},
        {"url() to the web",
         soundPageWith(body,
                       QStringLiteral("<p style=\"background: url( 'http://example.org/a.png')\">x</p>")),
         externalProblems},
        {"section missing from contents",
         soundPageWith(body, QStringLiteral("<section id=\"c\">c</section>")), tocProblems},
        {"section without id", soundPageWith(body, QStringLiteral("<section>c</section>")), tocProblems},
        {"no contents", soundPageWith(QStringLiteral("id=\"toc\""), QStringLiteral("id=\"menu\"")),
         tocProblems},
    };
    for (const FaultCase& c : cases)
        EXPECT_FALSE(c.check(parse(c.page)).isEmpty()) << c.name;
}

TEST(HelpManualChecks, ScannerReadsQuotedAttributesAndSkipsStyles)
{
    const Document doc =
        parse(QStringLiteral("<p title='a > b' class=x data-k = \"v\">one <!-- <a id=\"no\"> -->"
                             "two</p><style>a[href=\"#q\"] { }</style>"));
    // The four are <p>, </p>, <style> and </style>: the <a> in the comment and the selector in the
    // style yield none. Asserted, because the lines below index the list.
    ASSERT_EQ(doc.tags.size(), 4);
    EXPECT_EQ(doc.tags[0].attributes.value(QStringLiteral("title")), u"a > b");
    EXPECT_EQ(doc.tags[0].attributes.value(QStringLiteral("class")), u"x");
    EXPECT_EQ(doc.tags[0].attributes.value(QStringLiteral("data-k")), u"v");
    EXPECT_TRUE(doc.tags[1].closing);
    EXPECT_EQ(doc.visibleText, u"one two");
    // The quote never closes, so the '>' belongs to the value and scanTag() returns -1.
    EXPECT_EQ(parse(QStringLiteral("<p title=\"open>")).scanProblems.size(), 1);
}

} // namespace
