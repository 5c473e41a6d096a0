/*
 * Runs a RecordSet over a small authors table and checks what RecordSetModel shows of it to Qt
 * views. Changes made on the record set must reach the model as signals and new cell texts, while
 * setData() goes the other way, into the record set's edit buffer. The fixture opens the record
 * set but leaves it unattached, so each test calls setRecordSet() at the point it needs.
 */
#include "db/RecordSetModel.h"

#include "common/AppError.h"
#include "db/RecordSet.h"
#include "support/TestDb.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <ostream>

// Failures show texts as texts.
static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Collects what QAbstractItemModelTester reports, so that a broken model promise fails the test.
class ModelTesterLog {
public:
    ModelTesterLog()
    {
        // The list is static because a Qt message handler is a plain function pointer with no
        // object behind it. Emptying it here keeps one log's messages out of the next.
        s_messages.clear();
        m_previous = qInstallMessageHandler(&ModelTesterLog::handle);
    }
    ~ModelTesterLog() { qInstallMessageHandler(m_previous); }
    QStringList messages() const { return s_messages; }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        // Debug output and other categories are dropped, not passed on to the previous handler, so
        // they go unseen while a log lives.
        if (type != QtDebugMsg && QByteArray(context.category) == "qt.modeltest")
            s_messages << text;
    }
    static inline QStringList s_messages;
    QtMessageHandler m_previous;
};

class RecordSetModelTest : public ::testing::Test {
protected:
    RecordSetModelTest()
    {
        rs.setFileName(db.path());
        rs.setTableName(QStringLiteral("authors"));
        rs.setPrimaryKey(QStringLiteral("pk_authors"));
        rs.setAutoIncrementKey(true);
        rs.open();
    }

    // Every cell of the model, rows joined by "|" and cells by ",".
    QString cells() const
    {
        QStringList rows;
        for (int r = 0; r < model.rowCount(); ++r) {
            QStringList row;
            for (int c = 0; c < model.columnCount(); ++c)
                row << model.index(r, c).data().toString();
            rows << row.join(u',');
        }
        return rows.join(u'|');
    }

    // Declared first so that it is destroyed last, after the model and then the record set. The
    // extra row has a NULL in notes, which cells() shows as empty text: "3,C. Brown,".
    TestDb db{sampleRows() << QStringLiteral("insert into authors values (3, 'C. Brown', NULL)")};
    RecordSet rs;
    RecordSetModel model;
};

} // namespace

TEST_F(RecordSetModelTest, ShowsEveryFieldTitledWithItsNameByDefault)
{
    model.setRecordSet(&rs);
    ASSERT_EQ(model.rowCount(), 3);
    ASSERT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "pk_authors");
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "notes");
    EXPECT_EQ(cells(), "1,J. Smith,|2,A. O'Brien,bench work|3,C. Brown,");
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
}

TEST_F(RecordSetModelTest, ShowsTheChosenColumnsWithTheirTitles)
{
    // The first column resolves to field 1, the second has an empty title and falls back on the
    // field name, and the third matches no field, so it keeps its title but has empty cells and
    // fieldOfColumn() gives -1. Cells and header take separate alignments.
    model.setColumns({{QStringLiteral("AUTHOR_NAME"), QStringLiteral("Name")},
                      {QStringLiteral("pk_authors"), {}, Qt::AlignCenter, Qt::AlignRight},
                      {QStringLiteral("no_such_field"), QStringLiteral("Missing")}});
    model.setRecordSet(&rs);
    ASSERT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Name");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "pk_authors");
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "Missing");
    EXPECT_EQ(cells(), "J. Smith,1,|A. O'Brien,2,|C. Brown,3,");
    EXPECT_EQ(model.index(0, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignCenter);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>(),
              Qt::AlignRight);
    EXPECT_FALSE(model.index(0, 0).data(Qt::TextAlignmentRole).isValid())
        << "no alignment given: the default";
    EXPECT_EQ(model.fieldOfColumn(0), 1);
    EXPECT_EQ(model.fieldOfColumn(2), -1);
    EXPECT_EQ(model.columnOfField(QStringLiteral("pk_authors")), 1);
    EXPECT_EQ(model.columnOfField(QStringLiteral("notes")), -1);
}

TEST_F(RecordSetModelTest, KeepsItsPromisesThroughEveryChangeOfTheRecordSet)
{
    ModelTesterLog log;
    model.setRecordSet(&rs);
    // Warning mode makes the tester log a broken rule instead of aborting, so the last check can
    // list them all. The log is declared earlier and therefore outlives the tester.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);

    rs.moveTo(1);
    // The new row takes index 1 and pushes A. O'Brien to 2; posting gives it key 4, the next after
    // 3.
    rs.insert(); // a row in the middle
    rs.setValue(1, QStringLiteral("D. New"));
    rs.post();
    EXPECT_EQ(cells(), "1,J. Smith,|4,D. New,|2,A. O'Brien,bench work|3,C. Brown,");
    rs.first();
    rs.insert(); // a row at the top, then dropped again
    rs.cancel();
    rs.last();
    rs.edit();
    rs.setValue(2, QStringLiteral("edited"));
    rs.cancel();
    rs.moveTo(1);
    // Takes out D. New, at row 1 since the insert. The delete after last() takes C. Brown, which
    // leaves keys 1 and 2.
    rs.deleteRecord();
    rs.last();
    rs.deleteRecord(); // the last row
    EXPECT_EQ(cells(), "1,J. Smith,|2,A. O'Brien,bench work");
    rs.refresh();
    EXPECT_EQ(model.rowCount(), 2);
    rs.close();
    EXPECT_EQ(model.rowCount(), 0);
    rs.open();
    model.setColumns({{QStringLiteral("notes"), {}}});
    model.setRecordSet(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(log.messages().isEmpty()) << log.messages().join(u'\n').toStdString();
}

TEST_F(RecordSetModelTest, AnnouncesEachRowChangeAtItsRow)
{
    model.setRecordSet(&rs);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

    rs.moveTo(2);
    rs.insert();
    ASSERT_EQ(inserted.size(), 1);
    // Argument 0 of rowsInserted is the parent and argument 1 the first row, while dataChanged
    // carries its top left index as argument 0.
    EXPECT_EQ(inserted[0][1].toInt(), 2);
    changed.clear();
    rs.setValue(1, QStringLiteral("typed"));
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_EQ(changed.last()[0].toModelIndex().row(), 2);
    EXPECT_EQ(model.index(2, 1).data().toString(), "typed"); // the edit buffer is shown
    rs.cancel();
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 2);
    changed.clear();
    rs.refresh(); // the row is read again from the file
    EXPECT_EQ(resets.size(), 0);
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_EQ(changed.last()[0].toModelIndex().row(), 2);
}

TEST_F(RecordSetModelTest, AnEditableModelEditsTheRowOfTheCell)
{
    model.setRecordSet(&rs);
    // The model starts read-only: setData() returns false and does not even begin an edit.
    EXPECT_FALSE(model.setData(model.index(1, 1), QStringLiteral("refused")));
    EXPECT_EQ(rs.state(), RecordSetState::Browse);

    model.setReadOnly(false);
    EXPECT_TRUE(model.flags(model.index(1, 1)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.setData(model.index(1, 1), QStringLiteral("Changed")));
    EXPECT_EQ(rs.recNo(), 1);
    EXPECT_EQ(rs.state(), RecordSetState::Edit);
    EXPECT_EQ(rs.asString(1), "Changed");
    EXPECT_EQ(model.index(1, 1).data().toString(), "Changed");
}

TEST_F(RecordSetModelTest, AnErrorWhileEditingGoesToTheErrorHandler)
{
    model.setRecordSet(&rs);
    model.setReadOnly(false);
    QString reported;
    // The handler gets no argument and rethrows the exception in flight, so it must be called
    // while one is being handled; a bare throw with none active would end the program.
    model.setErrorHandler([&] {
        try {
            throw;
        } catch (const AppError& e) {
            reported = e.text();
        }
    });
    rs.setAfterPost([](RecordSet&) { throw DbError(QStringLiteral("SQLITE_ERROR - refused")); });
    rs.edit();
    rs.setValue(1, QStringLiteral("x"));
    // Editing another row posts this one first, and its after-post handler raises.
    EXPECT_FALSE(model.setData(model.index(2, 1), QStringLiteral("y")));
    EXPECT_EQ(reported, "SQLITE_ERROR - refused");
}
