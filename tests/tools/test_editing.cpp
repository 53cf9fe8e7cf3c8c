// New rows with the dictionary's defaults, automatic codes across workstations, saving,
// deleting and value limits.

#include "toolstest.h"

#include <QSet>

using namespace tessik;
using toolstest::ToolsTest;

namespace {

// Gives the date part of the mask YYYYMMDD0000: on 1 December 2026 it is 20261201, and the first
// code of that day is 202612010001.
QString today()
{
    return QDate::currentDate().toString("yyyyMMdd");
}

// The last argument of DatasetEditor selects the action: 1 begins a new row, 2 edits the current
// one, 3 saves, 4 cancels, 5 deletes after a question and 6 reads again. It returns whether the
// action was carried out. The tests start from an empty F_GroupPW and run once for each dialect.
class Editing : public ToolsTest, public ::testing::WithParamInterface<hostdb::Dialect> {
protected:
    Editing()
        : ToolsTest(GetParam())
    {
    }
    void SetUp() override
    {
        ToolsTest::SetUp();
        // The batch table has to exist before the dataset below can be opened on it.
        makeBatchTable();
        m_batches = openDataset("select * from F_GroupPW");
    }
    std::unique_ptr<hostdb::Dataset> m_batches;
};

// The table is empty, so the first code ends in 0001 and the one after the save in 0002. GP_type
// is set on the first row only, which lets the last query show that the value was saved under the
// right code.
TEST_P(Editing, NewRowGetsTodayAndTheNextCodeOfTheDay)
{
    ASSERT_TRUE(DatasetEditor(m_batches.get(), "F_GroupPW", conn(), 1));
    EXPECT_EQ(m_batches->state(), hostdb::Dataset::State::Insert);
    EXPECT_EQ(m_batches->text("GP_NO"), today() + "0001");
    EXPECT_EQ(m_batches->value("riqi").toDate(), QDate::currentDate());
    m_batches->setValue("GP_type", 2);
    ASSERT_TRUE(DatasetEditor(m_batches.get(), "F_GroupPW", conn(), 3));
    EXPECT_EQ(m_batches->state(), hostdb::Dataset::State::Browse);

    ASSERT_TRUE(DatasetEditor(m_batches.get(), "F_GroupPW", conn(), 1));
    EXPECT_EQ(m_batches->text("GP_NO"), today() + "0002");
    ASSERT_TRUE(DatasetEditor(m_batches.get(), "F_GroupPW", conn(), 3));
    EXPECT_EQ(
        GetSqli("select count(*) from F_GroupPW where GP_NO like ?", conn(), { today() + "%" }), 2);
    EXPECT_EQ(
        GetSqli("select GP_type from F_GroupPW where GP_NO=?", conn(), { today() + "0001" }), 2);
    // Saving without trouble must be silent; a message here would mean that the user is disturbed
    // for nothing.
    EXPECT_TRUE(msgs().records.isEmpty()) << msgs().texts().join('\n').toStdString();
}

// Only codes that fit the mask and carry today's date count. 202001010007 has the shape but
// another day, the others have no such shape, so 0041 is the highest and 0042 comes next.
TEST_P(Editing, CodesOfEarlierDaysAndOtherShapesDoNotCount)
{
    for (const char *code : { "202001010007", "ABC", "", "20991231x999" })
        EXPECT_EXEC(
            conn(), QStringLiteral("insert into F_GroupPW (GP_NO) values (?)"), { QString(code) });
    EXPECT_EXEC(
        conn(), QStringLiteral("insert into F_GroupPW (GP_NO) values (?)"), { today() + "0041" });
    EXPECT_EQ(NextAutoCode("F_GroupPW", "GP_NO", "YYYYMMDD0000", conn()), today() + "0042");
    // Nothing was saved under 0042, yet 0043 follows: a code counts as used once it has been
    // handed out.
    EXPECT_EQ(NextAutoCode("F_GroupPW", "GP_NO", "YYYYMMDD0000", conn()), today() + "0043");
    // Another mask has its own run. No code begins with this year, month and a dash, so it starts
    // at 001 although the daily run is at 0043.
    EXPECT_EQ(NextAutoCode("F_GroupPW", "GP_NO", "YYMM-000", conn()),
        QDate::currentDate().toString("yyMM") + "-001");
    // A field name that carries SQL gives an empty code, and so does an empty mask. The table
    // check below shows that the appended statement was not run.
    EXPECT_EQ(NextAutoCode("F_GroupPW", "GP_NO; drop table f_jijm", "YYYYMMDD0000", conn()), "");
    EXPECT_EQ(NextAutoCode("F_GroupPW", "GP_NO", "", conn()), "");
    EXPECT_TRUE(TableExists("f_jijm", conn()));
}

// When the second workstation draws, the first row is still unsaved, so F_GroupPW alone cannot
// tell that its code is taken. The draw itself has to be recorded where both connections see it.
TEST_P(Editing, TwoWorkstationsNeverDrawTheSameCode)
{
    auto second = m_host->reopen(GetParam());
    ASSERT_TRUE(second);
    auto theirs = openDataset("select * from F_GroupPW", second.get());

    // both begin a batch before either saves
    ASSERT_TRUE(DatasetEditor(m_batches.get(), "F_GroupPW", conn(), 1));
    ASSERT_TRUE(DatasetEditor(theirs.get(), "F_GroupPW", second.get(), 1));
    EXPECT_NE(m_batches->text("GP_NO"), theirs->text("GP_NO"));
    ASSERT_TRUE(DatasetEditor(theirs.get(), "F_GroupPW", second.get(), 3));
    ASSERT_TRUE(DatasetEditor(m_batches.get(), "F_GroupPW", conn(), 3));

    // The draws alternate, even i on the own connection and odd i on the second. A set drops
    // repeated codes, so its size is 10 only if all ten differ.
    QSet<QString> codes;
    for (int i = 0; i < 10; ++i) {
        hostdb::Connection *c = i % 2 ? second.get() : conn();
        codes.insert(NextAutoCode("F_GroupPW", "GP_NO", "YYYYMMDD0000", c));
    }
    EXPECT_EQ(codes.size(), 10);
    // The ten codes of the loop were drawn but not saved, so the table holds just the two batches.
    EXPECT_EQ(GetSqli("select count(distinct GP_NO) from F_GroupPW", conn()), 2);
}

// The other program's row never passed through NextAutoCode, so the save has to look into the
// table itself. On a clash the own row gets a new number and the other row keeps the drawn one.
TEST_P(Editing, SaveDrawsANewCodeWhenSomeoneTookIt)
{
    ASSERT_TRUE(DatasetEditor(m_batches.get(), "F_GroupPW", conn(), 1));
    // Kept apart because the save replaces the number in the record.
    const QString drawn = m_batches->text("GP_NO");
    // another program saves a batch with that number meanwhile, without reserving it
    auto second = m_host->reopen(GetParam());
    EXPECT_EXEC(
        second.get(), QStringLiteral("insert into F_GroupPW (GP_NO) values (?)"), { drawn });
    ASSERT_TRUE(DatasetEditor(m_batches.get(), "F_GroupPW", conn(), 3));
    EXPECT_NE(m_batches->text("GP_NO"), drawn);
    EXPECT_EQ(GetSqli("select count(*) from F_GroupPW where GP_NO=?", conn(), { drawn }), 1);
    EXPECT_EQ(GetSqli("select count(distinct GP_NO) from F_GroupPW", conn()), 2);

    // an empty number is filled on save as well
    ASSERT_TRUE(DatasetEditor(m_batches.get(), "F_GroupPW", conn(), 1));
    // Emptied after action 1 has filled it, so the save cannot rely on the number drawn at the
    // beginning.
    m_batches->setValue("GP_NO", QVariant());
    ASSERT_TRUE(DatasetEditor(m_batches.get(), "F_GroupPW", conn(), 3));
    EXPECT_FALSE(m_batches->text("GP_NO").isEmpty());
    // The other program's batch and the two saved here. count(distinct) skips nulls, so 3 also
    // means that no row was saved without a number.
    EXPECT_EQ(GetSqli("select count(distinct GP_NO) from F_GroupPW", conn()), 3);
}

// A clashing batch number can be drawn again, but a name cannot be made up. The save therefore
// fails and leaves the row in editing, so that another name can be typed and the same row saved.
TEST_P(Editing, UniqueFieldsThatAreNotCodesAreRefused)
{
    // The rule is switched on in the dictionary row alone; the table itself gets no unique index
    // here.
    EXPECT_EXEC(conn(),
        QStringLiteral("update f_system set field_unique='唯一性' "
                       "where table_name='F_GroupPW' and field_name='zhidan'"));
    EXPECT_EXEC(
        conn(), QStringLiteral("insert into F_GroupPW (GP_NO,zhidan) values ('X1','王五')"));
    ASSERT_TRUE(DatasetEditor(m_batches.get(), "F_GroupPW", conn(), 1));
    m_batches->setValue("zhidan", "王五");
    EXPECT_FALSE(DatasetEditor(m_batches.get(), "F_GroupPW", conn(), 3));
    EXPECT_TRUE(m_batches->isEditing());
    // The message names the field by its caption 制单人 and not as zhidan.
    EXPECT_TRUE(msgs().contains("制单人不能重复！"));
    m_batches->setValue("zhidan", "赵六");
    EXPECT_TRUE(DatasetEditor(m_batches.get(), "F_GroupPW", conn(), 3));
}

// GP_type 5 marks the first row. Action 1 on a row still in editing must throw that row away
// instead of saving it, so the new one starts without a type and only one row reaches the table.
TEST_P(Editing, NewRowDropsARowThatFailedBefore)
{
    ASSERT_TRUE(DatasetEditor(m_batches.get(), "F_GroupPW", conn(), 1));
    m_batches->setValue("GP_type", 5);
    ASSERT_TRUE(DatasetEditor(m_batches.get(), "F_GroupPW", conn(), 1));
    EXPECT_TRUE(m_batches->isNull("GP_type"));
    ASSERT_TRUE(DatasetEditor(m_batches.get(), "F_GroupPW", conn(), 3));
    EXPECT_EQ(GetSqli("select count(*) from F_GroupPW", conn()), 1);
    EXPECT_EQ(GetSqli("select count(*) from F_GroupPW where GP_type=5", conn()), 0);
}

TEST_P(Editing, CancelEditDeleteAndRefresh)
{
    ASSERT_TRUE(DatasetEditor(m_batches.get(), "F_GroupPW", conn(), 1));
    ASSERT_TRUE(DatasetEditor(m_batches.get(), "F_GroupPW", conn(), 4));
    // Cancel takes the unsaved row out of the dataset, so the edit and delete below find nothing
    // to work on.
    EXPECT_EQ(m_batches->rowCount(), 0);
    // nothing to edit or delete
    EXPECT_FALSE(DatasetEditor(m_batches.get(), "F_GroupPW", conn(), 2));
    EXPECT_FALSE(DatasetEditor(m_batches.get(), "F_GroupPW", conn(), 5));
    EXPECT_TRUE(msgs().contains("没有可删除的记录！"));

    ASSERT_TRUE(DatasetEditor(m_batches.get(), "F_GroupPW", conn(), 1));
    ASSERT_TRUE(DatasetEditor(m_batches.get(), "F_GroupPW", conn(), 3));
    // No row is selected first: after the save the dataset still stands on the saved row, and that
    // is the one edited.
    ASSERT_TRUE(DatasetEditor(m_batches.get(), "F_GroupPW", conn(), 2));
    m_batches->setValue("GP_type", 3);
    ASSERT_TRUE(DatasetEditor(m_batches.get(), "F_GroupPW", conn(), 3));
    EXPECT_EQ(GetSqli("select GP_type from F_GroupPW", conn()), 3);

    // delete asks; No keeps the row, Yes deletes it
    msgs().clear();
    // The answer must be queued before the call, as the question is asked and answered inside it.
    msgs().queueAnswer(No);
    EXPECT_FALSE(DatasetEditor(m_batches.get(), "F_GroupPW", conn(), 5));
    ASSERT_EQ(msgs().records.size(), 1);
    EXPECT_EQ(msgs().records.first().type, MsgType::Confirmation);
    EXPECT_EQ(GetSqli("select count(*) from F_GroupPW", conn()), 1);
    msgs().queueAnswer(Yes);
    EXPECT_TRUE(DatasetEditor(m_batches.get(), "F_GroupPW", conn(), 5));
    EXPECT_EQ(GetSqli("select count(*) from F_GroupPW", conn()), 0);

    // re-read shows what others wrote
    EXPECT_EXEC(conn(), QStringLiteral("insert into F_GroupPW (GP_NO) values ('X')"));
    // The insert went past the dataset, which does not know of the row until it is read again.
    EXPECT_TRUE(DatasetEditor(m_batches.get(), "F_GroupPW", conn(), 6));
    EXPECT_EQ(m_batches->rowCount(), 1);
    EXPECT_EXEC(conn(), QStringLiteral("insert into F_GroupPW (GP_NO) values ('Y')"));
    SetDataSetRefresh(m_batches.get());
    EXPECT_EQ(m_batches->rowCount(), 2);

    // 7 is no action, and a missing dataset is refused in the same way, with false.
    EXPECT_FALSE(DatasetEditor(m_batches.get(), "F_GroupPW", conn(), 7));
    EXPECT_FALSE(DatasetEditor(nullptr, "F_GroupPW", conn(), 1));
}

// Two failures at different points: the read-only dataset cannot even begin a row, while the other
// row begins well and is turned down only when saved. Each gives one message, whose opening words
// tell which step failed.
TEST_P(Editing, FailuresAreReportedAndTheRowStays)
{
    auto readOnly = openDataset("select * from F_GroupPW");
    readOnly->setReadOnly(true);
    EXPECT_FALSE(DatasetEditor(readOnly.get(), "F_GroupPW", conn(), 1));
    ASSERT_EQ(msgs().records.size(), 1);
    EXPECT_TRUE(msgs().records.first().text.startsWith("新增失败！"));

    // a row the engine refuses (columns that must not be empty)
    msgs().clear();
    auto reserved = openDataset("select * from f_autocode");
    // Beginning a row with empty columns is allowed; the engine's rule is met only by the save.
    ASSERT_TRUE(DatasetEditor(reserved.get(), "f_autocode", conn(), 1));
    EXPECT_FALSE(DatasetEditor(reserved.get(), "f_autocode", conn(), 3));
    EXPECT_TRUE(reserved->isEditing());
    ASSERT_EQ(msgs().records.size(), 1);
    EXPECT_EQ(msgs().records.first().type, MsgType::Warning);
    EXPECT_TRUE(msgs().records.first().text.startsWith("保存失败！"));
}

// Without this line none of the TEST_P tests above would run; with it each runs once per dialect.
INSTANTIATE_TEST_SUITE_P(
    BothDialects, Editing, ::testing::Values(hostdb::Dialect::Server, hostdb::Dialect::Desktop));

// Adds nothing to ToolsTest; the type only gives its tests a suite name of their own.
class Deleting : public ToolsTest { };

// The result of MyEdit_del reads the other way round than that of DatasetEditor: true means that
// the delete must not go on. The last argument says whether to ask first; with false and a row
// present it returns false without a message.
TEST_F(Deleting, MyEditDelRules)
{
    auto ds = openDataset("select * from f_rfyr");
    EXPECT_TRUE(MyEdit_del("", ds.get(), false));
    EXPECT_TRUE(msgs().contains("没有可删除的记录！"));
    // A missing dataset counts as one without rows.
    EXPECT_TRUE(MyEdit_del("", nullptr, false));

    EXPECT_EXEC(conn(), QStringLiteral("insert into f_rfyr (ry_no) values ('001')"));
    ds->refresh();
    msgs().clear();
    EXPECT_FALSE(MyEdit_del("", ds.get(), false));
    EXPECT_TRUE(msgs().records.isEmpty());

    // An empty text stands for the standard question, any other text is shown as given. Cancel
    // refuses just as No does.
    struct Case {
        QString text;
        MsgButton answer;
        bool refused;
        QString shown;
    };
    const QList<Case> cases = {
        { "", Yes, false, "确定要删除当前记录吗？" },
        { "", No, true, "确定要删除当前记录吗？" },
        { "删除张三吗？", Yes, false, "删除张三吗？" },
        { "删除张三吗？", Cancel, true, "删除张三吗？" },
    };
    // MyEdit_del only asks and deletes nothing itself, so the one row serves all four cases.
    for (const Case &c : cases) {
        msgs().clear();
        msgs().queueAnswer(c.answer);
        EXPECT_EQ(MyEdit_del(c.text, ds.get(), true), c.refused);
        ASSERT_EQ(msgs().records.size(), 1);
        EXPECT_EQ(msgs().records.first().text, c.shown);
    }
}

// Quantity is limited to 0 to 1000, the price only from below at 0.5. The record is in the insert
// state, so the tests can set values without saving.
class Limits : public ToolsTest {
protected:
    void SetUp() override
    {
        ToolsTest::SetUp();
        // Gives the caption 数量, which the message about a broken limit shows instead of the field
        // name.
        EXPECT_EXEC(conn(),
            QStringLiteral("insert into f_system (table_name,field_name,field_caption) "
                           "values ('f_jijm','ip_uuld','数量')"));
        EXPECT_EXEC(conn(),
            QStringLiteral("insert into f_datalimit (table_name,field_name,min_value,"
                           "max_value) values ('f_jijm','ip_uuld',0,1000)"));
        // max_value stays null, which means no upper bound: a price of 99999 passes.
        EXPECT_EXEC(conn(),
            QStringLiteral("insert into f_datalimit (table_name,field_name,min_value) "
                           "values ('f_jijm','ip_djjw',0.5)"));
        m_record = openDataset("select * from f_jijm");
        m_record->append();
    }
    std::unique_ptr<hostdb::Dataset> m_record;
};

// MyGetdataLimit returns true when a limit is broken. The bounds themselves are allowed: 0, 1000
// and 0.5 pass, while 1000.5, -1 and 0.4 do not. An empty value passes, text is compared as a
// number where it is one, and abc is not held against the limit.
TEST_F(Limits, ValuesOutsideTheirLimits)
{
    // At most one of the two values breaks its limit in each case, so the number of messages is
    // one or none.
    struct Case {
        QVariant quantity, price;
        bool broken;
    };
    const QList<Case> cases = {
        { QVariant(), QVariant(), false },
        { 0, 0.5, false },
        { 1000, 99999, false },
        { 1000.5, 1, true },
        { -1, 1, true },
        { 10, 0.4, true },
        { "12", "0.6", false },
        { "abc", QVariant(), false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.quantity.toString().toStdString() + " " + c.price.toString().toStdString());
        m_record->setValue("ip_uuld", c.quantity);
        m_record->setValue("ip_djjw", c.price);
        msgs().clear();
        EXPECT_EQ(MyGetdataLimit(m_record.get(), "f_jijm", conn()), c.broken);
        EXPECT_EQ(msgs().records.size(), c.broken ? 1 : 0);
    }
    m_record->setValue("ip_uuld", 2000);
    m_record->setValue("ip_djjw", 1);
    msgs().clear();
    EXPECT_TRUE(MyGetdataLimit(m_record.get(), "f_jijm", conn()));
    EXPECT_EQ(msgs().records.first().text, "数量的值2000超出允许范围（0～1000）！");
    // the save refuses the row
    EXPECT_FALSE(DatasetEditor(m_record.get(), "f_jijm", conn(), 3));
    EXPECT_EQ(GetSqli("select count(*) from f_jijm", conn()), 0);
    // The limits are looked up by the table name passed in. The quantity is still 2000, but f_rfyr
    // has no limits, so the same record passes.
    EXPECT_FALSE(MyGetdataLimit(m_record.get(), "f_rfyr", conn()));
}

// A database without the limit table must go on working: 1e9 is far above 1000, yet it passes, and
// the missing table is not reported either.
TEST_F(Limits, NoLimitTableMeansNoLimits)
{
    EXPECT_EXEC(conn(), QStringLiteral("drop table f_datalimit"));
    m_record->setValue("ip_uuld", 1e9);
    EXPECT_FALSE(MyGetdataLimit(m_record.get(), "f_jijm", conn()));
    EXPECT_TRUE(msgs().records.isEmpty());
}

} // namespace
