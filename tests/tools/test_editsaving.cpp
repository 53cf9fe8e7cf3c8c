// Saving an edited row through the package: a row another workstation deleted meanwhile is
// refused with a message, and a unique field that keeps its value is no duplicate of itself.

#include "toolstest.h"

using namespace tessik;
using toolstest::ToolsTest;

namespace {

class EditSaving : public ToolsTest, public ::testing::WithParamInterface<hostdb::Dialect> {
protected:
    EditSaving()
        : ToolsTest(GetParam())
    {
    }
    void SetUp() override
    {
        ToolsTest::SetUp();
        makeBatchTable();
        EXPECT_EXEC(conn(),
            QStringLiteral("update f_system set field_unique='唯一性' "
                           "where table_name='F_GroupPW' and field_name='zhidan'"));
        EXPECT_EXEC(conn(),
            QStringLiteral("insert into F_GroupPW (GP_NO,zhidan,Persons) values "
                           "('X1','王五',1)"));
        EXPECT_EXEC(conn(),
            QStringLiteral("insert into F_GroupPW (GP_NO,zhidan,Persons) values "
                           "('X2','赵六',2)"));
        m_batches = openDataset("select * from F_GroupPW order by GP_NO");
    }
    std::unique_ptr<hostdb::Dataset> m_batches;
};

TEST_P(EditSaving, ARowDeletedByAnotherWorkstationIsNotReportedSaved)
{
    auto second = m_host->reopen(GetParam());
    ASSERT_TRUE(second);
    ASSERT_TRUE(m_batches->setCurrentRow(0));
    ASSERT_TRUE(DatasetEditor(m_batches.get(), "F_GroupPW", conn(), 2));
    m_batches->setValue("Persons", 5);
    // meanwhile the other workstation deletes the batch
    EXPECT_EXEC(second.get(), QStringLiteral("delete from F_GroupPW where GP_NO='X1'"));
    msgs().clear();
    EXPECT_FALSE(DatasetEditor(m_batches.get(), "F_GroupPW", conn(), 3));
    ASSERT_EQ(msgs().records.size(), 1);
    EXPECT_EQ(msgs().records.first().type, MsgType::Warning);
    EXPECT_TRUE(msgs().records.first().text.startsWith("保存失败！"));
    EXPECT_TRUE(m_batches->isEditing()); // what was typed is still there
    EXPECT_EQ(GetSqli("select count(*) from F_GroupPW", conn()), 1);
    // nothing was written anywhere else
    EXPECT_EQ(GetSqli("select Persons from F_GroupPW where GP_NO='X2'", conn()), 2);
}

TEST_P(EditSaving, AUniqueFieldThatKeepsItsValueIsNoDuplicate)
{
    ASSERT_TRUE(m_batches->setCurrentRow(0));
    struct Case {
        const char *zhidan; // typed into the edited row (王五 is its own value)
        bool saved;
    };
    const Case cases[] = { { "王五", true }, { "赵六", false }, { "孙七", true } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.zhidan);
        msgs().clear();
        ASSERT_TRUE(DatasetEditor(m_batches.get(), "F_GroupPW", conn(), 2));
        m_batches->setValue("Persons", 9);
        m_batches->setValue("zhidan", QString::fromUtf8(c.zhidan));
        EXPECT_EQ(DatasetEditor(m_batches.get(), "F_GroupPW", conn(), 3), c.saved);
        EXPECT_EQ(msgs().contains("制单人不能重复！"), !c.saved);
        if (!c.saved)
            DatasetEditor(m_batches.get(), "F_GroupPW", conn(), 4);
    }
    // an edit that leaves the unique field alone altogether
    ASSERT_TRUE(DatasetEditor(m_batches.get(), "F_GroupPW", conn(), 2));
    m_batches->setValue("Persons", 3);
    EXPECT_TRUE(DatasetEditor(m_batches.get(), "F_GroupPW", conn(), 3));
    EXPECT_EQ(GetSqli("select Persons from F_GroupPW where zhidan='孙七'", conn()), 3);
}

INSTANTIATE_TEST_SUITE_P(BothDialects, EditSaving,
    ::testing::Values(hostdb::Dialect::Server, hostdb::Dialect::Desktop));

} // namespace
