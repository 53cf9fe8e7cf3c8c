// "导入入库单" (FUN5): a summary sheet from a csv/xls/xlsx file becomes a new summary whose lines
// carry state_id 2; bad rows are listed by row number; a file without a matching column leaves
// no summary behind.
#include <fixtures/hostfixture.h>
#include <host/db/dataset.h>
#include <host/report/gridexport.h>
#include <host/tools/messages.h>
#include <host/tools/myimport.h>
#include <host/tools/tools.h>
#include <schema/provisioning.h>
#include <tplus/tplusroom.h>

#include <QDateEdit>
#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace korvex;

namespace {

// A tab page with the import button and a TPlusRoom on it, with recorders in place of message
// boxes and progress display, and a file chooser that answers with `chosen`. A test calls fetch()
// first if the import is to be let through, makes a file with write(), stores its path in `chosen`
// and then presses fun5 or calls FUN5Click().
struct Tab {
    explicit Tab(hostdb::Dialect dialect = hostdb::Dialect::Server)
        : f(fixtures::HostFixtureOptions { dialect, true, dialect == hostdb::Dialect::Server })
    {
        messages = std::make_shared<tessik::RecordingMessages>();
        tessik::setMessages(messages);
        tessik::setProgress(std::make_shared<tessik::RecordingProgress>());
        ctx.conn = f.conn();
        ctx.user = kAdministrator;
        Provisioning::run(ctx, {});
        auto *layout = new QVBoxLayout(&tab);
        auto *bar = new QWidget(&tab);
        bar->setObjectName("Panel13");
        auto *barLayout = new QHBoxLayout(bar);
        fun5 = new QPushButton("导入入库单", bar);
        fun5->setObjectName("FUN5");
        barLayout->addWidget(fun5);
        layout->addWidget(bar);
        new QVBoxLayout(&options);
        room = std::make_unique<TPlusRoom>(ctx, &tab, &options, fun5, TPlusLinks {});
        // The lambda reads `chosen` at the moment of the import, so a test can change the file
        // between imports. An empty string stands for a cancelled choice.
        tessik::setImportFileChooser([this](QWidget *) { return chosen; });
        // Drops whatever provisioning and the room's constructor reported, so the recorded
        // messages are those of the steps a test takes.
        messages->clear();
    }
    ~Tab()
    {
        // The chooser holds a pointer to this object and has to go before the object does. The
        // room is then destroyed while its widgets, its connection and this fixture's recorders
        // are still there.
        tessik::setImportFileChooser({});
        room.reset();
        tessik::setMessages(std::make_shared<tessik::RecordingMessages>());
        tessik::setProgress(std::make_shared<tessik::RecordingProgress>());
    }
    // An import is refused until vouchers have been extracted once. This does it as the user
    // would: enter the page, set the date, press the extraction button. Messages are cleared so
    // that a test can count those of the import alone.
    void fetch()
    {
        room->pageEntered();
        tab.findChild<QDateEdit *>("DateTimePicker3")->setDate(day);
        room->BitBtn9Click();
        messages->clear();
    }
    // Writes the bytes as given, so the test decides the encoding. The file is closed when the
    // function returns, which is before the import opens it, and the directory is removed together
    // with the fixture.
    QString write(const QString &name, const QByteArray &bytes)
    {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName();
    }
    int count(const QString &sql, const hostdb::Params &p = {})
    {
        return tessik::GetSqli(sql, f.conn(), p);
    }
    fixtures::HostFixture f;
    PluginContext ctx;
    QWidget tab, options;
    QPushButton *fun5 = nullptr;
    std::unique_ptr<TPlusRoom> room;
    std::shared_ptr<tessik::RecordingMessages> messages;
    QTemporaryDir dir;
    QString chosen;
    // Yesterday, so a summary dated by the clock instead of the date picker would be noticed.
    QDate day = QDate::currentDate().addDays(-1);
};

TEST(SummaryImport, GoodRowsBecomeLinesOfANewSummaryWithState2AndBadRowsAreListed)
{
    Tab t;
    t.fetch();
    // The extraction leaves summaries and lines of its own, so the import is measured against
    // these counts.
    const int headersBefore = t.count("select count(*) from f_UFRK_HZH");
    const int linesBefore = t.count("select count(*) from f_UFRK_HZB");
    QStringEncoder gbk("GBK");
    // The file is GBK, while the other csv files here are written as UTF-8. The captions are row
    // 1. Rows 2 and 5 are good, row 3 has a quantity in words and row 4 has no product code.
    t.chosen = t.write("汇总.csv",
        gbk(QStringLiteral("部门,产品编号,产品名称,规格,质量等级,数量\n"
                           "一车间,P001,O'Brien\"s 螺栓,M8,A级,120\n"
                           "一车间,P002,螺母,M8,B级,十二\n"
                           "二车间,,垫片,,A级,5\n"
                           "二车间,P003,');delete from f_UFRK_HZB;--,,C级,7.5\n")));
    QTest::mouseClick(t.fun5, Qt::LeftButton);
    EXPECT_FALSE(t.fun5->isEnabled());   // until the next extraction
    EXPECT_EQ(t.count("select count(*) from f_UFRK_HZH"), headersBefore + 1);
    const qint64 id = t.count("select max(RKHZ_ID) from f_UFRK_HZH");
    // RKHZ_ZD holds the user who imported. The last check of AFailedImportUsesUpNoSummaryNumber
    // uses this column to tell imported summaries from those of the extraction.
    EXPECT_EQ(tessik::GetSqlStr("select RKHZ_ZD from f_UFRK_HZH where RKHZ_ID=?", t.f.conn(), { id }), kAdministrator);
    EXPECT_EQ(t.f.conn()->query("select VoucherDate from f_UFRK_HZH where RKHZ_ID=?", { id })
                  .rows.value(0).value(0).toDateTime().date(), t.day);
    EXPECT_FALSE(tessik::GetSqlStr("select DJNO from f_UFRK_HZH where RKHZ_ID=?", t.f.conn(), { id }).isEmpty());
    // Two good rows, each as it stood in the file, marked as imported.
    const auto rows = t.f.conn()->query(
        "select InventoryCode,Inventory,Specification,质量等级,Department,ReceiveQuantity,state_id "
        "from f_UFRK_HZB where RKHZ_ID=? order by InventoryCode", { id }).rows;
    // Has to hold before rows[0] and rows[1] are read. Sorted by code they are P001 and P003.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0][1].toString(), "O'Brien\"s 螺栓");
    EXPECT_EQ(rows[0][3].toString(), "A级");
    EXPECT_DOUBLE_EQ(rows[0][5].toDouble(), 120);
    EXPECT_EQ(rows[1][1].toString(), "');delete from f_UFRK_HZB;--");
    EXPECT_DOUBLE_EQ(rows[1][5].toDouble(), 7.5);
    for (const auto &r : rows)
        EXPECT_EQ(r[6].toInt(), 2);
    // Exactly two lines more also shows that the SQL text in a product name was stored as text and
    // deleted nothing.
    EXPECT_EQ(t.count("select count(*) from f_UFRK_HZB"), linesBefore + 2);
    // The whole report is a single message: the totals first, then one entry for each refused row
    // under its row number in the file.
    ASSERT_EQ(t.messages->records.size(), 1) << t.messages->texts().join('|').toStdString();
    EXPECT_EQ(t.messages->records[0].text,
              "共4行，已导入2行，未导入2行：\r第3行：「数量」不是数字：十二\r第4行：「产品编号」为空");
    // The summary lists stand on the new summary.
    EXPECT_EQ(t.room->summaryHeaders()->value("RKHZ_ID").toLongLong(), id);
    EXPECT_EQ(t.room->summaryLines()->rowCount(), 2);
    // Imported lines may be deleted by command 15; the summary's ERP lines may not.
    t.room->summaryLineGrid()->setRowSelected(0, true);
    // The line can go because its state_id is 2. One of the two imported lines is left afterwards.
    t.room->deleteImported(t.room->summaryLineGrid());
    EXPECT_EQ(t.count("select count(*) from f_UFRK_HZB where RKHZ_ID=?", { id }), 1);
}

TEST(SummaryImport, XlsAndXlsxSheetsAreImportedToo)
{
    Tab t;
    t.fetch();
    // The sheet has neither a department nor a product name, and its first row is still accepted.
    // The second row has a quantity that is no number, and as the third row of the file it is
    // reported as 第3行.
    QStandardItemModel model(2, 3);
    model.setHorizontalHeaderLabels({ "产品编号", "数量", "质量等级" });
    model.setData(model.index(0, 0), "P010");
    model.setData(model.index(0, 1), 3);
    model.setData(model.index(0, 2), "A级");
    model.setData(model.index(1, 0), "P011");
    model.setData(model.index(1, 1), "x");
    tessik::RecordingProgress progress;
    for (auto format : { tessik::ExportFormat::Xls, tessik::ExportFormat::Xlsx }) {
        SCOPED_TRACE(tessik::exportSuffix(format).toStdString());
        t.chosen = t.dir.filePath("汇总." + tessik::exportSuffix(format));
        ASSERT_TRUE(tessik::exportModel(&model, t.chosen, format, &progress).ok);
        // Both formats run on the same tab, so without this the message of the first file would
        // satisfy the check for the second.
        t.messages->clear();
        t.room->FUN5Click();
        const qint64 id = t.count("select max(RKHZ_ID) from f_UFRK_HZH");
        EXPECT_EQ(t.count("select count(*) from f_UFRK_HZB where RKHZ_ID=? and state_id=2 and "
                          "InventoryCode='P010' and ReceiveQuantity=3", { id }), 1);
        EXPECT_EQ(t.count("select count(*) from f_UFRK_HZB where RKHZ_ID=?", { id }), 1);
        EXPECT_TRUE(t.messages->contains("第3行：「数量」不是数字：x")) << t.messages->texts().join('|').toStdString();
    }
}

TEST(SummaryImport, NothingStoredLeavesNoSummaryBehind)
{
    Tab t;
    t.fetch();
    const int headers = t.count("select count(*) from f_UFRK_HZH");
    const int lines = t.count("select count(*) from f_UFRK_HZB");
    // No caption of the dictionary; cancelled; a damaged file.
    const QString files[] = { t.write("a.csv", "Code,Qty\nP1,2\n"), QString(),
                              t.write("b.xlsx", "PK\x03\x04 not really a zip") };
    const char *const says[] = { "没有可导入的列标题", nullptr, "文件已损坏" };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        t.chosen = files[i];
        t.messages->clear();
        t.room->FUN5Click();
        EXPECT_EQ(t.count("select count(*) from f_UFRK_HZH"), headers);
        EXPECT_EQ(t.count("select count(*) from f_UFRK_HZB"), lines);
        if (says[i])
            EXPECT_TRUE(t.messages->contains(QString::fromUtf8(says[i]))) << t.messages->texts().join('|').toStdString();
        else
            EXPECT_TRUE(t.messages->records.isEmpty());
    }
}

TEST(SummaryImport, BeforeAnyExtractionAndOnTheDesktopDatabaseNothingHappens)
{
    {
        // The braces destroy this tab before the next one is built. Otherwise its destructor would
        // replace the recorders that the second tab had just installed.
        Tab t;
        t.chosen = t.write("a.csv", "产品编号,数量\nP1,2\n");
        t.room->FUN5Click();
        EXPECT_TRUE(t.messages->contains("尚未提取过入库单，请先提取入库单。"));
        // The refusal comes before any table is made.
        EXPECT_FALSE(tessik::TableExists("f_UFRK_HZH", t.f.conn()));
        EXPECT_TRUE(t.fun5->isEnabled());
    }
    {
        Tab t(hostdb::Dialect::Desktop);
        t.chosen = t.write("a.csv", "产品编号,数量\nP1,2\n");
        t.room->FUN5Click();
        EXPECT_TRUE(t.messages->contains("您当前版本无法使用此功能！\r此功能是对用友ERP软件的拓展。"));
        EXPECT_FALSE(t.fun5->isEnabled());
    }
}

// A failed import leaves no summary and uses up no summary number: the header, its number and
// its lines come and go together.
TEST(SummaryImport, AFailedImportUsesUpNoSummaryNumber)
{
    Tab t;
    t.fetch();
    auto codes = [&] {
        return tessik::GetSqlList("select DJNO from f_UFRK_HZH order by RKHZ_ID", t.f.conn());
    };
    // A good import first, so that there is a last number for the next one to follow.
    t.chosen = t.write("good.csv", "产品编号,数量\nG1,2\n");
    t.room->FUN5Click();
    const QStringList first = codes();
    ASSERT_FALSE(first.isEmpty());
    // every row refused; no caption; a damaged file
    for (const QByteArray &bad : { QByteArray("产品编号,数量\nB1,x\n"), QByteArray("Code\nB2\n") }) {
        t.chosen = t.write("bad.csv", bad);
        t.room->FUN5Click();
        // Compares the whole list of numbers, so a summary that was added, lost or renumbered
        // would be seen.
        EXPECT_EQ(codes(), first);
    }
    t.chosen = t.write("bad.xls", "not a workbook");
    t.room->FUN5Click();
    EXPECT_TRUE(t.messages->contains("文件已损坏或不是有效的xls文件。")) << t.messages->texts().join('|').toStdString();
    t.chosen = t.write("good2.csv", "产品编号,数量\nG2,3\n");
    t.room->FUN5Click();
    const QStringList after = codes();
    ASSERT_EQ(after.size(), first.size() + 1);
    const QString last = first.last();
    // The last four characters are a counter and the rest is kept. A number ending in 0007 has to
    // be followed by the same beginning and 0008, so a failed import that used up a number would
    // make this one 0009 or higher.
    const QString expected = last.left(last.size() - 4)
        + QStringLiteral("%1").arg(last.right(4).toInt() + 1, 4, 10, QLatin1Char('0'));
    EXPECT_EQ(after.last(), expected);
    // no reserved number is left without its summary
    EXPECT_EQ(t.count("select count(*) from f_autocode a where a.table_name='f_UFRK_HZH' and not exists "
                      "(select * from f_UFRK_HZH h where h.DJNO=a.code)"), 0);
    // and no summary without lines but the ones the fetch made
    EXPECT_EQ(t.count("select count(*) from f_UFRK_HZH h where RKHZ_ZD is not null and not exists "
                      "(select * from f_UFRK_HZB b where b.RKHZ_ID=h.RKHZ_ID)"), 0);
}

// The quantities of a summary sheet: greater than 0, within the column, a comma only as a
// thousands separator.
TEST(SummaryImport, QuantitiesAreCheckedBeforeTheyArePaid)
{
    Tab t;
    t.fetch();
    // 1e308 is a valid double but too large for the column. In "1,5" the comma does not separate
    // thousands, while "1,234.5" is read as 1234.5. The quotation marks keep such a value in one
    // csv field.
    t.chosen = t.write("q.csv", "产品编号,数量\nQ1,1e308\nQ2,\"1,5\"\nQ3,-5\nQ4,0\nQ5,\"1,234.5\"\n");
    t.room->FUN5Click();
    ASSERT_EQ(t.messages->records.size(), 1);
    EXPECT_EQ(t.messages->records[0].text,
              "共5行，已导入1行，未导入4行：\r第2行：「数量」超出此列能存的范围：1e308"
              "\r第3行：「数量」不是数字：1,5（逗号只能作千位分隔符，小数点请用“.”）"
              "\r第4行：「数量」必须大于0：-5\r第5行：「数量」必须大于0：0");
    const qint64 id = t.count("select max(RKHZ_ID) from f_UFRK_HZH");
    EXPECT_EQ(t.count("select count(*) from f_UFRK_HZB where RKHZ_ID=?", { id }), 1);
    EXPECT_EQ(t.count("select count(*) from f_UFRK_HZB where RKHZ_ID=? and InventoryCode='Q5' and "
                      "ReceiveQuantity=1234.5", { id }), 1);
}

} // namespace
