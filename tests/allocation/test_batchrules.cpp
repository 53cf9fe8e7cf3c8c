// Batch rules a clerk relies on without seeing them: the header's quantity keeps its
// decimals, the clear after an overtime batch leaves no hours for the next one, and deleting
// a batch frees its stock-in summary lines.
#include "test_generation_window.h"

using namespace allocationtest;

namespace {

class BatchRules : public ::testing::TestWithParam<hostdb::Dialect> {
protected:
    void SetUp() override { qputenv("QT_QPA_PLATFORM", "offscreen"); }
};

// 12.5 stays 12.5 in GP_Quantity, on a database the module provisioned itself.
TEST_P(BatchRules, TheHeadersQuantityKeepsItsDecimals)
{
    struct Case {
        int page;
        const char *quantity;
    };
    const Case cases[] = { { 0, "12.5" }, { 1, "12.5" }, { 2, "0.25" }, { 3, "1234.5678" } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page);
        ModuleWindow w(adminName(), [&c](hostdb::Connection *conn) {
            exec(conn, QStringLiteral("update f_rfyr set ry_xishu=1"));
            setPageItems(conn, c.page, QStringLiteral("数量,"));
        }, GetParam());
        ASSERT_TRUE(w.opened);
        w.page(c.page);
        w.input(QStringLiteral("riqi"), today());
        const QString quantity = QString::fromLatin1(c.quantity);
        switch (c.page) {
        case 0:
            w.input(QStringLiteral("ip_uuld"), quantity);
            break;
        case 1:
            w.number(QStringLiteral("LEdit2"), quantity);
            break;
        default:
            w.item(QStringLiteral("ip_uuld"), quantity);
            break;
        }
        if (c.page == 3)
            w.number(QStringLiteral("SEdit1"), QStringLiteral("8"));
        w.tickCandidates({ QStringLiteral("R0001"), QStringLiteral("R0002") });
        ASSERT_TRUE(w.generate()) << w.messages->texts().join("|").toStdString();
        ASSERT_GT(w.lastBatch(), 0) << w.messages->texts().join("|").toStdString();
        EXPECT_DOUBLE_EQ(tessik::GetSqlFloat(
                             QStringLiteral("select GP_Quantity from F_GroupPW where GP_ID=?"),
                             w.conn(), { w.lastBatch() }),
            quantity.toDouble());
    }
}

// After a page 6 batch the clear command empties the typed attendance, so the next batch
// does not share by the old hours.
TEST_P(BatchRules, ThePage6ClearLeavesNoHoursForTheNextBatch)
{
    ModuleWindow w(adminName(),
        [](hostdb::Connection *c) { setPageItems(c, 5, QStringLiteral("数量,")); }, GetParam());
    w.page(5);
    w.input(QStringLiteral("riqi"), today());
    w.item(QStringLiteral("ip_uuld"), QStringLiteral("190"));
    tessik::Grid *candidates = w.personnel()->candidateGrid();
    ModuleWindow::cell(candidates, QStringLiteral("R0001"), QStringLiteral("出勤"),
        QStringLiteral("8"));
    ModuleWindow::cell(candidates, QStringLiteral("R0002"), QStringLiteral("出勤"),
        QStringLiteral("8"));
    ModuleWindow::cell(candidates, QStringLiteral("R0001"), QStringLiteral("加班"),
        QStringLiteral("2"));
    w.tickCandidates({ QStringLiteral("R0001"), QStringLiteral("R0002") });
    ASSERT_TRUE(w.generate());
    EXPECT_EQ(w.shares(w.lastBatch()),
        (QList<QStringList> { { "R0001", "110" }, { "R0002", "80" } }));
    const qint64 first = w.lastBatch();
    // The clear ran: no attendance left in the snapshot or the list.
    EXPECT_EQ(tessik::GetSqli(QStringLiteral("select count(*) from ")
                      + w.form->context().snapshotTable()
                      + QStringLiteral(" where chuqin is not null"),
                  w.conn()),
        0);
    // The next batch for the same workers finds no hours: refused, nothing written.
    w.input(QStringLiteral("riqi"), today());
    w.item(QStringLiteral("ip_uuld"), QStringLiteral("100"));
    ModuleWindow::cell(candidates, QStringLiteral("R0001"), QStringLiteral("加班"), QString());
    w.tickCandidates({ QStringLiteral("R0001"), QStringLiteral("R0002") });
    w.messages->clear();
    w.generate();
    EXPECT_TRUE(w.messages->contains(QStringLiteral("出勤加班总和为0，不能完成计算！")))
        << w.messages->texts().join("|").toStdString();
    EXPECT_EQ(w.lastBatch(), first);
}

// Deleting a batch frees its summary lines (state empty or 3) and leaves the imported ones
// (state 2) and other batches' lines alone.
TEST_P(BatchRules, DeletingABatchFreesItsSummaryLines)
{
    ModuleWindow w(adminName(), {}, GetParam());
    exec(w.conn(),
        QStringLiteral("create table f_UFRK_HZB (HZB_ID int, RKHZ_ID int, GP_ID int, "
                       "state_id int)"));
    w.page(0);
    w.input(QStringLiteral("riqi"), today());
    w.input(QStringLiteral("ip_uuld"), QStringLiteral("3"));
    w.tickCandidates({ QStringLiteral("R0001") });
    ASSERT_TRUE(w.generate());
    const qint64 gp = w.lastBatch();
    const qint64 other = gp + 100;
    const QList<QVariantList> lines = { { 1, gp, QVariant() }, { 2, gp, 3 }, { 3, gp, 2 },
        { 4, other, 3 }, { 5, other, QVariant() } };
    for (const QVariantList &l : lines)
        exec(w.conn(),
            QStringLiteral("insert into f_UFRK_HZB (HZB_ID,RKHZ_ID,GP_ID,state_id) "
                           "values (?,1,?,?)"),
            hostdb::Params(l));
    ASSERT_EQ(w.batches()->groupQuery()->value(QStringLiteral("GP_ID")).toLongLong(), gp);
    w.messages->queueAnswer(tessik::Yes);
    ASSERT_TRUE(w.press(QStringLiteral("删除")));
    EXPECT_EQ(w.batchCount(), 0) << w.messages->texts().join("|").toStdString();
    EXPECT_EQ(rows(w.conn(),
                  QStringLiteral("select HZB_ID,GP_ID,state_id from f_UFRK_HZB order by HZB_ID")),
        (QList<QStringList> { { "1", "<null>", "<null>" }, { "2", "<null>", "<null>" },
            { "3", QString::number(gp), "2" }, { "4", QString::number(other), "3" },
            { "5", QString::number(other), "<null>" } }));
}

INSTANTIATE_TEST_SUITE_P(BothKinds, BatchRules,
    ::testing::Values(hostdb::Dialect::Server, hostdb::Dialect::Desktop),
    [](const auto &info) {
        return info.param == hostdb::Dialect::Desktop ? std::string("Access")
                                                      : std::string("Server");
    });

} // namespace
