// The query window against an adversary: random criteria in all eleven boxes, under AND and under OR, must
// find exactly the rows that a plain C++ filter over the same rows of the view finds; boxes past the limits
// of SQLite and a query log that cannot be written stop the run with a message and lose nothing.
#include "query/frm_v_vek_idx_query_g.h"

#include "app/frm_vek_menu.h"
#include "db/RecordSet.h"
#include "query/NumCondition.h"
#include "query/QueryAssembly.h"
#include "query/QueryLog.h"
#include "support/FaultFileCalls.h"
#include "support/Files.h"
#include "support/MainFrame.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDb.h"
#include "support/Widgets.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <set>
#include <variant>

namespace {

// A value of the view: NULL, a number or a text.
using Value = std::variant<std::monostate, qint64, QString>;

// One row as the reference filter sees it: values[i] belongs to kCriteriaColumns[i], and a value
// left untouched is std::monostate, which stands for NULL. pk_vek_idx is what the found and the
// expected rows are compared by.
struct ViewRow {
    qint64 pk;
    std::array<Value, kCriteriaCount> values; // in kCriteriaColumns order
};

// SQL's three truth values.
enum class Tri { False, True, Null };

// NULL stays NULL, so "not 3" does not select a row whose number is missing, while it turns a
// False into a True for a row that holds 5.
Tri triNot(Tri a)
{
    return a == Tri::Null ? Tri::Null : (a == Tri::True ? Tri::False : Tri::True);
}
// False wins over NULL: False and NULL is False, but True and NULL is NULL, which does not select
// the row.
Tri triAnd(Tri a, Tri b)
{
    if (a == Tri::False || b == Tri::False)
        return Tri::False;
    return a == Tri::True && b == Tri::True ? Tri::True : Tri::Null;
}
// True wins over NULL, so under OR a row with a NULL in one column can still be found through
// another box.
Tri triOr(Tri a, Tri b)
{
    if (a == Tri::True || b == Tri::True)
        return Tri::True;
    return a == Tri::False && b == Tri::False ? Tri::False : Tri::Null;
}
Tri tri(bool b)
{
    return b ? Tri::True : Tri::False;
}

// Only A to Z are folded, so "E" equals "e" while "É" and "é" stay different, as in SQLite's
// built-in LIKE. A full Unicode folding would make the reference find rows that the query does
// not.
char32_t asciiFolded(char32_t c)
{
    return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c;
}

// LIKE as SQLite documents it: % any run, _ one character, ASCII letters without regard to case; a NUL is
// a character like any other. Dynamic programming over the two texts.
bool referenceLike(const QString& patternText, const QString& valueText)
{
    // UCS-4 makes one list element of each character. In UTF-16 the locomotive sign is two units,
    // and a single "_" would fail to match it.
    const QList<uint> p = patternText.toUcs4(), t = valueText.toUcs4();
    // m[i][j] tells whether the first i characters of the pattern match the first j of the text.
    // The extra row and column stand for the empty beginnings.
    std::vector<std::vector<bool>> m(size_t(p.size() + 1), std::vector<bool>(size_t(t.size() + 1), false));
    // An empty pattern matches only an empty text, so the rest of row 0 stays false.
    m[0][0] = true;
    for (qsizetype i = 1; i <= p.size(); ++i) {
        for (qsizetype j = 0; j <= t.size(); ++j) {
            const char32_t pc = p[i - 1];
            // A "%" either matches nothing, which takes the result from the row above, or takes in
            // one more character, which takes it from the left. For "%b%" on "ab", row 1 is true
            // throughout, m[2][2] comes from m[1][1], and m[3][2] from m[2][2], so the text
            // matches. j starts at 0 because "%" can match an empty beginning.
            if (pc == U'%')
                m[i][j] = m[i - 1][j] || (j > 0 && m[i][j - 1]);
            else if (j > 0 && (pc == U'_' || asciiFolded(pc) == asciiFolded(t[j - 1])))
                m[i][j] = m[i - 1][j - 1];
        }
    }
    return m[size_t(p.size())][size_t(t.size())];
}

// One term of a number condition, with its "not"s.
struct Term {
    // Null asks whether the value is NULL; the other kinds compare numbers. conditionText() draws
    // a kind as a number from 0 to 6, so a kind added here must be added to that draw and to both
    // switches as well.
    enum Kind { Eq, Lt, Gt, Ne, Between, In, Null } kind;
    int nots = 0;
    // One number for Eq, Lt, Gt and Ne, the lower and upper bound for Between, one or more for In,
    // none for Null. evaluate() reads them by position without checking how many there are.
    std::vector<qint64> numbers;
};

// A number condition as terms joined by "and" (true) or "or" (false).
struct Condition {
    // Must hold at least one term before it is evaluated; joinedByAnd is then one shorter than
    // terms, its element i - 1 joining terms[i] to what stands before it.
    std::vector<Term> terms;
    std::vector<bool> joinedByAnd; // before terms[1], terms[2], ...
};

Tri evaluate(const Term& term, const Value& v)
{
    Tri r;
    // Tested first, because it is the only kind that gives True or False for a NULL value; each
    // comparison with a NULL is itself NULL.
    if (term.kind == Term::Null) {
        r = tri(std::holds_alternative<std::monostate>(v));
    } else if (!std::holds_alternative<qint64>(v)) {
        r = Tri::Null;
    } else {
        const qint64 x = std::get<qint64>(v);
        const std::vector<qint64>& n = term.numbers;
        switch (term.kind) {
        case Term::Eq:
            r = tri(x == n[0]);
            break;
        case Term::Lt:
            r = tri(x < n[0]);
            break;
        case Term::Gt:
            r = tri(x > n[0]);
            break;
        case Term::Ne:
            r = tri(x != n[0]);
            break;
        case Term::Between:
            r = tri(x >= n[0] && x <= n[1]);
            break;
        // Only In comes here, since Null was dealt with before the switch.
        default:
            r = tri(std::find(n.begin(), n.end(), x) != n.end());
            break;
        }
    }
    // The "not"s apply to the whole term, so "not between 3 and 5" negates the range and not its
    // first bound. Two of them cancel out, and a NULL passes through any number of them unchanged.
    for (int i = 0; i < term.nots; ++i)
        r = triNot(r);
    return r;
}

// "and" before "or", as the grammar says.
Tri evaluate(const Condition& c, const Value& v)
{
    // "all" holds the and-group being read and "any" the or of the groups already closed. For "1
    // or 2 and 3" on the value 1, the "or" moves True into "any" and starts a new group, which
    // ends False; the result is True. Working strictly from left to right would give False.
    Tri any = Tri::False;
    Tri all = evaluate(c.terms[0], v);
    for (size_t i = 1; i < c.terms.size(); ++i) {
        if (c.joinedByAnd[i - 1]) {
            all = triAnd(all, evaluate(c.terms[i], v));
        } else {
            any = triOr(any, all);
            all = evaluate(c.terms[i], v);
        }
    }
    // The last group is closed by no "or", so it is added here.
    return triOr(any, all);
}

// What one box asks, in a form the reference can evaluate.
struct Criterion {
    // Cond is a valid condition, held in parsed form in condition; NoCondition is a text that the
    // window is expected to refuse with a message.
    enum Kind { Empty, Contains, WholeNumber, Cond, NoCondition } kind = Empty;
    QString typed;
    std::optional<qint64> number; // WholeNumber: nullopt when it does not fit 64 bits
    Condition condition;
};

// Takes only filled boxes with a valid text: referenceRows() skips Empty, and the random test
// leaves a query with a NoCondition box before it asks the reference. Either kind would reach the
// default branch with no terms to evaluate.
Tri evaluate(const Criterion& c, const Value& v)
{
    switch (c.kind) {
    case Criterion::Contains:
        if (std::holds_alternative<std::monostate>(v))
            return Tri::Null;
        // The typed text goes into the pattern as it is, so a "%" or "_" typed by the user acts as
        // a wildcard. A number is searched as its decimal digits: "95" is contained in 1950.
        return tri(referenceLike(u'%' + c.typed + u'%', std::holds_alternative<qint64>(v)
                                                            ? QString::number(std::get<qint64>(v))
                                                            : std::get<QString>(v)));
    case Criterion::WholeNumber:
        if (!std::holds_alternative<qint64>(v))
            return Tri::Null;
        // A number too large for 64 bits gives False for each number in the column, not NULL.
        return tri(c.number && *c.number == std::get<qint64>(v));
    default:
        return evaluate(c.condition, v);
    }
}

// The rows of the view that the criteria select under AND or OR.
std::set<qint64> referenceRows(const std::vector<ViewRow>& rows, const std::vector<Criterion>& criteria,
                               bool orInForce)
{
    std::set<qint64> out;
    for (const ViewRow& r : rows) {
        // True for AND and False for OR are the starting values that leave the result of the first
        // filled box as it is.
        Tri where = tri(!orInForce);
        for (int i = 0; i < kCriteriaCount; ++i) {
            if (criteria[size_t(i)].kind == Criterion::Empty)
                continue;
            const Tri t = evaluate(criteria[size_t(i)], r.values[size_t(i)]);
            where = orInForce ? triOr(where, t) : triAnd(where, t);
        }
        // NULL counts as not selected, just like False, as in an SQL where clause.
        if (where == Tri::True)
            out.insert(r.pk);
    }
    return out;
}

// Random criteria of every kind the boxes accept, written as a user might type them.
class CriteriaMaker {
public:
    // Keeps a reference to the rows, so the vector must outlive the maker and must not be empty.
    // The same seed over the same rows repeats the same draws, which lets a failing query be run
    // again.
    CriteriaMaker(quint32 seed, const std::vector<ViewRow>& rows) : m_rng(seed), m_rows(rows) {}

    // Each chance applies to what the earlier ones left. A box for numbers is empty in 45% of the
    // draws, a whole number in 55% x 35%, about 19%, junk in about 3% and a condition in about
    // 33%. The kind of the pair decides first, as a Contains box takes any text.
    Criterion make(const QueryCriterion& pair, int box)
    {
        Criterion c;
        if (chance(45))
            return c;
        if (pair.kind == PieceKind::Contains) {
            c.kind = Criterion::Contains;
            c.typed = containsText(box);
        } else if (chance(35)) {
            c.kind = Criterion::WholeNumber;
            // Digits past 64 bits equal no number of the index.
            const QString digits = chance(10) ? QStringLiteral("99999999999999999999") : numberText(box);
            // toLongLong() reports the overflow of the long run of nines through fits; without
            // that flag its 0 would pass for a typed 0 and select rows.
            bool fits = false;
            const qint64 n = digits.toLongLong(&fits);
            c.number = fits ? std::optional<qint64>(n) : std::nullopt;
            // Leading zeros and surrounding blanks must not change the number: " 007 " asks for 7,
            // and c.number is taken from the bare digits.
            c.typed = spaces(0) + (chance(20) ? QStringLiteral("00") : QString()) + digits + spaces(0);
        } else if (chance(8)) {
            c.kind = Criterion::NoCondition;
            // Lists, brackets, signs, fractions and an operator without its number: near misses of
            // the condition grammar, each expected to be refused.
            const char* const junk[] = {"3,4", "(3)", "abc", "3 x", "-1", "1.5", "in (3,4)", ">", "3 4"};
            c.typed = QLatin1String(junk[m_rng.bounded(int(std::size(junk)))]);
        } else {
            c.kind = Criterion::Cond;
            c.typed = conditionText(box, c.condition);
        }
        return c;
    }

private:
    bool chance(int percent) { return int(m_rng.bounded(100)) < percent; }
    // From least to least + 2 blanks: spaces(0) may give none, where the grammar needs no gap,
    // while spaces(1) gives at least one, so that two words do not run together.
    QString spaces(int least) { return QString(least + int(m_rng.bounded(3)), u' '); }
    // Varies the letter case: "between", "Between" in 30% of the draws, or "BETWEEN" in a tenth of
    // the rest.
    QString keyword(const char* word)
    {
        QString w = QLatin1String(word);
        if (chance(30))
            w[0] = w[0].toUpper();
        else if (chance(10))
            w = w.toUpper();
        return w;
    }

    // A number that some row holds in this box's column, or a small one.
    QString numberText(int box)
    {
        // Taking most numbers from the rows themselves makes matches likely. Where the picked
        // value is NULL or a text, the number is drawn from 0 to 14.
        const Value& v = m_rows[m_rng.bounded(int(m_rows.size()))].values[size_t(box)];
        const qint64 n =
            std::holds_alternative<qint64>(v) && chance(70) ? std::get<qint64>(v) : qint64(m_rng.bounded(15));
        return QString::number(n);
    }

    // Writes the text and its parsed form side by side, so the reference never has to parse what
    // it checks. The condition must come in empty, because terms are only appended. A result might
    // be " <5 or  not null" with Lt {5} and Null with one "not", joined by false.
    QString conditionText(int box, Condition& c)
    {
        QString text;
        const int terms = 1 + int(m_rng.bounded(3));
        for (int t = 0; t < terms; ++t) {
            if (t > 0) {
                const bool isAnd = chance(50);
                c.joinedByAnd.push_back(isAnd);
                text += spaces(1) + keyword(isAnd ? "and" : "or") + spaces(1);
            }
            Term term;
            term.nots = chance(25) ? 1 + int(m_rng.bounded(3)) : 0;
            for (int i = 0; i < term.nots; ++i)
                text += keyword("not") + spaces(1);
            term.kind = Term::Kind(m_rng.bounded(7));
            // Puts each number both into the term and, through its return value, into the text, so
            // the two cannot differ.
            auto number = [&] {
                QString n = numberText(box);
                term.numbers.push_back(n.toLongLong());
                return n;
            };
            switch (term.kind) {
            case Term::Eq:
                text += number();
                break;
            case Term::Lt:
                text += u'<' + spaces(0) + number();
                break;
            case Term::Gt:
                text += u'>' + spaces(0) + number();
                break;
            case Term::Ne:
                text += QStringLiteral("<>") + spaces(0) + number();
                break;
            case Term::Between:
                text += keyword("between") + spaces(1) + number() + spaces(1) + keyword("and") + spaces(1);
                // A statement of its own: the operands of one chain of + may be evaluated in any
                // order, and the lower bound must be stored before the upper one.
                text += number();
                break;
            case Term::In:
                text += keyword("in");
                for (int i = 1 + int(m_rng.bounded(3)); i > 0; --i)
                    text += spaces(1) + number();
                break;
            case Term::Null:
                text += keyword("null");
                break;
            }
            // Copied only after the switch, when its numbers are complete.
            c.terms.push_back(term);
        }
        return spaces(0) + text + spaces(0);
    }

    // Pieces an adversary would try, and pieces of the texts the index holds so that some rows match.
    QString containsText(int box)
    {
        static const QStringList pieces = {
            QStringLiteral("a"),
            QStringLiteral("E"),
            QStringLiteral("é"),
            QStringLiteral("É"),
            QStringLiteral("ß"),
            QStringLiteral("Ö"),
            QStringLiteral("'"),
            QStringLiteral("''"),
            QStringLiteral("\""),
            QStringLiteral("%"),
            QStringLiteral("_"),
            QStringLiteral("\n"),
            QString(QChar(0)),
            QStringLiteral(" "),
            QStringLiteral(";"),
            QStringLiteral("--"),
            QStringLiteral("/*"),
            QStringLiteral("*/"),
            QStringLiteral("\\"),
            QStringLiteral("?"),
            QStringLiteral("' or 1=1 --"),
            QStringLiteral("'); drop table vek_idx; --"),
            QStringLiteral("日本"),
            QStringLiteral("🚂"),
            QStringLiteral("\t"),
            QStringLiteral("clock"),
            QStringLiteral("1950"),
        };
        // Joins one to three pieces, each either cut from a text in this column or taken from the
        // list, so a criterion can run across a quote, a wildcard and a real word.
        QString text;
        for (int n = 1 + int(m_rng.bounded(3)); n > 0; --n) {
            const Value& v = m_rows[m_rng.bounded(int(m_rows.size()))].values[size_t(box)];
            if (std::holds_alternative<QString>(v) && chance(50)) {
                const QString s = std::get<QString>(v);
                // The start may be the very end of the text, and mid() then gives an empty piece.
                // From "Clocks", a start of 2 and a length of 4 give "ocks". The whole text can
                // thus come out empty, which the test treats as an empty box.
                const qsizetype from = m_rng.bounded(int(s.size()) + 1);
                text += s.mid(from, 1 + m_rng.bounded(6));
            } else {
                text += pieces[m_rng.bounded(int(pieces.size()))];
            }
        }
        return text;
    }

    QRandomGenerator m_rng;
    const std::vector<ViewRow>& m_rows;
};

// A small index with texts that test the quoting, the wildcards and the letter case: quotes, percent
// signs, underscores, non-ASCII letters, line breaks, a NUL, SQL fragments, and NULLs.
QStringList adversarialRows()
{
    // The trigger is dropped before the inserts because row 7 of vek_idx holds 9 where the others
    // refer to authors and subjects, and those tables end at 5 and 4. Changing the rows changes
    // the count asserted by the random test and the rows expected after the log faults.
    return {
        QStringLiteral("drop trigger fki_vek_idx2authors"),
        QStringLiteral(
            "insert into authors values (1, 'J. Smith', NULL), (2, 'A. O''Brien', NULL),"
            " (3, 'Jörg Müller', NULL), (4, '100% a_b', NULL), (5, '''; drop table vek_idx; --', NULL)"),
        QStringLiteral("insert into subjects values (1, 'Locomotives', NULL), (2, 'Clocks', NULL),"
                       " (3, 'Größe' || char(10) || 'Maß', NULL), (4, '日本の機関車 🚂', NULL)"),
        QStringLiteral("insert into cross_issue_date values (1, 1950, 1, '1950-01-05', NULL),"
                       " (1, 1950, 2, '1950-01-19', NULL), (2, 1951, 3, '1951-02-02', NULL),"
                       " (3, NULL, 4, NULL, NULL)"),
        QStringLiteral(
            "insert into vek_idx values"
            " (1, 10, 1, 1, 5, 1, 1, 1, 'A 5-inch gauge tank engine', NULL, NULL),"
            " (2, 11, 1, 2, 7, 1, 2, 2, 'Regulator clock escapement', 'see also 12', 'O''Brien''s'),"
            " (3, 12, 2, 3, 3, 2, 1, 2, 'Boiler for the tank engine', NULL, 'my copy'),"
            " (4, 13, 2, 3, 9, 1, 2, 1, 'O''Brien''s lathe clock', '100% sure', NULL),"
            " (5, 14, 3, 4, NULL, 1, 3, 3, 'Größe und Maß' || char(10) || 'zweite Zeile', 'a;b -- c /* d "
            "*/', NULL),"
            " (6, NULL, 1, 1, 0, 1, 4, 4, 'E_ssay on % and _', 'ÉCLAIR éclair', 'tab' || char(9) || 'here'),"
            " (7, 15, 9, 9, 11, 1, 9, 9, 'No calendar, no author', NULL, NULL),"
            " (8, 16, 2, 3, 1, 1, 2, 5, 'e' || cast(x'00' as text) || 'zzz', 'nul' || cast(x'00' as text), "
            "NULL),"
            " (9, 17, 1, 2, 5, 3, 1, 1, '''; drop table vek_idx; --', '\\n not a break', 'ß')"),
    };
}

// The rows of the view, read through SQLite's C API with every byte of a text.
std::vector<ViewRow> viewRows(const QString& path)
{
    std::vector<ViewRow> rows;
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    // The key comes first and the criteria columns follow in the order of kCriteriaColumns, which
    // is why value i is read from column i + 1 below.
    QString sql = QStringLiteral("select pk_vek_idx");
    for (const QueryCriterion& p : kCriteriaColumns)
        sql += QStringLiteral(", ") + QLatin1String(p.column);
    sql += QStringLiteral(" from v_vek_idx");
    sqlite3_stmt* st = nullptr;
    // ASSERT_EQ cannot be used in a function that returns a value. After a failed prepare no row
    // is read, and the caller's check of the row count stops the test.
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr), SQLITE_OK);
    while (sqlite3_step(st) == SQLITE_ROW) {
        ViewRow r{sqlite3_column_int64(st, 0), {}};
        for (int i = 0; i < kCriteriaCount; ++i) {
            const int col = i + 1;
            switch (sqlite3_column_type(st, col)) {
            case SQLITE_NULL:
                // The value is already NULL, as each std::variant starts out as std::monostate.
                break;
            case SQLITE_INTEGER:
                r.values[size_t(i)] = qint64(sqlite3_column_int64(st, col));
                break;
            default: {
                // The text is fetched before its length, so that the length is that of the UTF-8
                // form. Passing the length keeps what follows a NUL, and fromUtf8() copies the
                // bytes before the next step makes the pointer invalid.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
                r.values[size_t(i)] = QString::fromUtf8(text, sqlite3_column_bytes(st, col));
            }
            }
        }
        rows.push_back(r);
    }
    // The statement goes first, as sqlite3_close() refuses to close a connection that still has
    // one.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

// Opens the query window over the rows above through the menu's own action, and gives the tests
// short ways to fill its boxes, click its buttons and read the rows it shows.
class QueryWindowUnderAttack : public ::testing::Test {
protected:
    QueryWindowUnderAttack() : db(adversarialRows())
    {
        db.chdir();
        // The window is reached both through w and through the program's global pointer, so the
        // global must be set before the menu action is triggered.
        w = v_vek_idx_query_g = frame.add(new Tv_vek_idx_query_g);
        VeK_menu->findChild<QAction*>(QStringLiteral("query_VeK_Index"))->trigger();
    }
    // Runs before the members are destroyed, so the global pointer is cleared before the frame
    // goes.
    ~QueryWindowUnderAttack() override { v_vek_idx_query_g = nullptr; }

    // The :: is needed here and in click(), since the members hide the free functions of the same
    // name.
    template <typename T = QWidget> T* child(const QString& name) const { return ::child<T>(w, name); }
    void click(const char* name) const { ::click(w, QLatin1String(name)); }
    // The criteria box of the column: an edit box or a memo.
    QWidget* box(const char* column) const
    {
        // Boxes are named after their column, with "E_" for an edit box and "M_" for a memo; the
        // memo is looked up only when there is no edit box.
        QWidget* edit = w->findChild<QLineEdit*>(QStringLiteral("E_") + QLatin1String(column));
        return edit ? edit : child<QPlainTextEdit>(QStringLiteral("M_") + QLatin1String(column));
    }
    // Puts the text into the box as a paste would, line breaks and NULs too, and returns what the box then
    // holds.
    QString fill(const char* column, const QString& text) const
    {
        QWidget* b = box(column);
        if (auto* edit = qobject_cast<QLineEdit*>(b))
            edit->setText(text);
        else
            static_cast<QPlainTextEdit*>(b)->setPlainText(text);
        return textOf(b);
    }
    QString text(const char* column) const { return textOf(box(column)); }
    // A set, because the order of the rows is not under test; a row shown twice would be merged,
    // which the comparison with DBE_records_found can reveal. A closed record set gives no rows.
    std::set<qint64> shownRows() const
    {
        std::set<qint64> out;
        RecordSet* rs = child<RecordSet>(QStringLiteral("Sqlite3DS_v_vek_idx"));
        if (!rs->isActive())
            return out;
        const int pk = rs->fieldIndexOrThrow(QStringLiteral("pk_vek_idx"));
        for (int r = 0; r < rs->recordCount(); ++r)
            out.insert(rs->valueAt(r, pk).toLongLong());
        return out;
    }

    // Members are destroyed in reverse order, so the frame is gone before the database it works
    // on.
    TestDb db;
    ScriptedDialogs dialogs;
    MainFrame frame;
    Tv_vek_idx_query_g* w = nullptr;
};

// Lists the filled boxes for a failure message, for example "page=[<5] ". A NUL is written as \0
// so that it can be seen; the replacing is done on a copy.
std::string describe(const std::vector<Criterion>& criteria)
{
    QString out;
    for (int i = 0; i < kCriteriaCount; ++i)
        if (criteria[size_t(i)].kind != Criterion::Empty)
            out += QLatin1String(kCriteriaColumns[size_t(i)].column) + QStringLiteral("=[") +
                   QString(criteria[size_t(i)].typed).replace(QChar(0), QStringLiteral("\\0")) +
                   QStringLiteral("] ");
    return out.toStdString();
}

// Runs 480 queries, 80 for each of three seeds under AND and again under OR. Each one fills all
// the boxes, runs, and compares the rows shown, the count and the message line with the reference.
TEST_F(QueryWindowUnderAttack, RandomCriteriaFindTheRowsOfAReferenceFilter)
{
    const std::vector<ViewRow> rows = viewRows(db.path());
    ASSERT_EQ(rows.size(), 9u);
    const QString noRows = QStringLiteral("No records were found obeying Your criteria.");
    int runs = 0, withRows = 0;
    for (const bool orInForce : {false, true}) {
        // Clicked once for the whole second half, so the choice of OR has to outlast each return
        // to entering criteria.
        if (orInForce)
            click("SB_or_and");
        for (const quint32 seed : {11u, 12u, 13u}) {
            // The OR half uses seeds 111 to 113, so it does not merely repeat the criteria of the
            // AND half.
            CriteriaMaker maker(seed + (orInForce ? 100u : 0u), rows);
            for (int i = 0; i < 80; ++i) {
                click("Btn_EntQry");
                std::vector<Criterion> criteria;
                for (int b = 0; b < kCriteriaCount; ++b) {
                    Criterion c = maker.make(kCriteriaColumns[size_t(b)], b);
                    // The reference has to judge the text the window will read, and a box may hold
                    // something other than what was put in. The text of a condition is replaced
                    // here too, but its parsed form stays as it was made.
                    c.typed = fill(kCriteriaColumns[size_t(b)].column, c.typed);
                    if (c.typed.isEmpty())
                        c.kind = Criterion::Empty; // an empty box adds no piece
                    criteria.push_back(c);
                }
                click("Btn_ExecQry");
                const std::string what = (orInForce ? "OR " : "AND ") + describe(criteria);
                // front() is evaluated only when the assertion fails, and the list then has an
                // element.
                ASSERT_TRUE(dialogs.shown.empty()) << what << dialogs.shown.front().text.toStdString();
                const QString message = child<QLineEdit>(QStringLiteral("E_messages"))->text();
                const bool messageShown = child(QStringLiteral("E_messages"))->isVisibleTo(w);
                // Finds the first junk box in column order, as the message is expected to name
                // that one when several are wrong.
                const auto junk = std::find_if(criteria.begin(), criteria.end(), [](const Criterion& c) {
                    return c.kind == Criterion::NoCondition;
                });
                if (junk != criteria.end()) {
                    const auto& pair = kCriteriaColumns[size_t(junk - criteria.begin())];
                    const QString name = QLatin1String(pair.title); // the caption without its colon
                    EXPECT_TRUE(messageShown && message.startsWith(name + QStringLiteral(" \""))) << what;
                    EXPECT_TRUE(shownRows().empty()) << what;
                    continue;
                }
                const std::set<qint64> expected = referenceRows(rows, criteria, orInForce);
                // Counts only the queries without a junk box, so the two shares checked at the end
                // are of queries that could run.
                ++runs;
                withRows += expected.empty() ? 0 : 1;
                EXPECT_EQ(shownRows(), expected) << what;
                const QString found = child<QLineEdit>(QStringLiteral("DBE_records_found"))->text();
                // The count is checked only when rows are expected; with none, the next check asks
                // for the message instead.
                EXPECT_TRUE(expected.empty() || found == QString::number(expected.size())) << what;
                // Works in both directions: the message must appear when nothing is found and must
                // be absent when something is.
                EXPECT_EQ(messageShown && message == noRows, expected.empty()) << what;
            }
        }
    }
    // The criteria are not so narrow that every query finds nothing, nor so loose that all find rows.
    EXPECT_GT(withRows, runs / 5);
    EXPECT_LT(withRows, runs);
}

// A box that SQLite would refuse gets a message in the message line, as any box that is no condition
// does: nothing runs and nothing is logged.
TEST_F(QueryWindowUnderAttack, ABoxPastTheLimitsIsNeitherRunNorLogged)
{
    // The first two texts go one past the limits for nested "not"s and for terms. The 30000 "é"
    // are fewer characters than the 50000 "x" but more bytes, 60000 in UTF-8, so the last case
    // tells a limit in bytes from one in characters.
    const struct {
        const char* column;
        QString text;
        const char* start;
    } cases[] = {
        {"issue", QStringLiteral("not ").repeated(kMaxConditionDepth + 1) + u'3',
         "Issue \" not   not...\" has more than 50"},
        {"page", QStringLiteral("1 or ").repeated(kMaxConditionTerms) + u'1', "Page \"1  or  1  ..."},
        {"article_title", QString(50000, u'x'), "Article title \"xxxxxxxxxx...\" is too long"},
        {"author_name", QString(30000, QChar(0x00e9)), "Author(s) \"\u00e9\u00e9\u00e9"},
    };
    const QString log = QDir(db.dir()).filePath(kQueryLogName);
    for (const auto& c : cases) {
        click("Btn_EntQry");
        fill(c.column, c.text);
        click("Btn_ExecQry");
        const QString message = child<QLineEdit>(QStringLiteral("E_messages"))->text();
        EXPECT_TRUE(child(QStringLiteral("E_messages"))->isVisibleTo(w)) << c.column;
        EXPECT_TRUE(message.startsWith(QString::fromUtf8(c.start))) << message.toStdString();
        EXPECT_FALSE(child<RecordSet>(QStringLiteral("Sqlite3DS_v_vek_idx"))->isActive()) << c.column;
        // The count has a record set of its own, so both must have stayed closed to show that
        // nothing was run.
        EXPECT_FALSE(child<RecordSet>(QStringLiteral("Sqlite3DS_v_vek_idx_count"))->isActive()) << c.column;
        EXPECT_FALSE(QFile::exists(log)) << c.column;
        EXPECT_TRUE(dialogs.shown.empty()) << c.column;
    }
}

// A query log that cannot be written (a full disk, a read-only file) stops the run before anything is
// read: the error box gives the system's reason, the log keeps its earlier entries whole, and the
// criteria stay as typed for another try.
TEST_F(QueryWindowUnderAttack, ALogThatCannotBeWrittenStopsTheRunAndKeepsTheCriteria)
{
    const QString log = QDir(db.dir()).filePath(kQueryLogName);
    const struct {
        const char* name;
        std::function<void(FaultFileCalls&)> fault;
        const char* text;
    } cases[] = {
        {"full disk", [](FaultFileCalls& f) { f.failWritesAfter(40); },
         "The query log \"%1\" cannot be written: No space left on device"},
        {"read-only file", [](FaultFileCalls& f) { f.failOpen(EROFS); },
         "The query log \"%1\" cannot be opened: Read-only file system"},
    };
    // Gives the log something to lose; with no earlier content, a damaged log could not be told
    // from an untouched one.
    writeBytes(log, "earlier entry\r\n");
    for (const auto& c : cases) {
        // The box of the previous case is still in the list, and exactly one is expected below.
        dialogs.shown.clear();
        // Read anew for each case, because the successful run that ends the previous one may have
        // added to the log.
        const QByteArray before = readBytes(log);
        click("Btn_EntQry");
        fill("issue", QStringLiteral("Between 1 And 3"));
        fill("subject", QStringLiteral("clock"));
        {
            // The braces limit the fault to this one click: calls is destroyed at the end of the
            // block, and the second run then meets a writable log.
            FaultFileCalls calls;
            c.fault(calls);
            click("Btn_ExecQry");
        }
        ASSERT_EQ(dialogs.shown.size(), 1u) << c.name;
        EXPECT_TRUE(
            dialogs.shown[0].text.startsWith(QString::fromLatin1(c.text).arg(QDir::toNativeSeparators(log))))
            << dialogs.shown[0].text.toStdString();
        EXPECT_EQ(readBytes(log), before) << c.name;
        EXPECT_FALSE(child<RecordSet>(QStringLiteral("Sqlite3DS_v_vek_idx"))->isActive()) << c.name;
        EXPECT_EQ(text("issue"), QStringLiteral("Between 1 And 3")) << c.name;
        EXPECT_EQ(text("subject"), QStringLiteral("clock")) << c.name;
        // With the disk writable again, the same criteria run.
        click("Btn_ExecQry");
        // Rows 2, 4 and 8 hold issues 2, 3 and 3, all between 1 and 3, and the subject "Clocks",
        // which "clock" matches whatever the letter case. The boxes were not filled again, so this
        // also shows that the kept criteria are the ones that run.
        EXPECT_EQ(shownRows(), (std::set<qint64>{2, 4, 8})) << c.name;
    }
}

} // namespace
