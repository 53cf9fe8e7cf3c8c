// Dictionary rows, the worker key lookup and the product/process field-change rules.

#include "toolstest.h"

using namespace tessik;
using toolstest::ToolsTest;

namespace {

// The same table and field name go in twice. The second call has to find the row of the first and
// replace caption and order in it, yet keep field_mark and field_default as the update between the
// two calls left them, since automatic numbering works from such a mask.
TEST_F(ToolsTest, SetSysFieldInsertsThenReplacesKeepingTheCodeSettings)
{
    // Queries anew at each call, so one lambda shows both that the first call inserted the row and
    // that the second added no other.
    auto count = [this] {
        return GetSqli("select count(*) from f_system where table_name='F_GroupPW' and "
                       "field_name='GP_NO'",
            conn());
    };
    // The total is compared with this starting value because f_system may hold rows already. Two
    // calls with one key must give before + 1, so neither a duplicate nor a row under some other
    // key goes unnoticed.
    const int before = GetSqli("select count(*) from f_system", conn());
    ASSERT_TRUE(SetSysField(1, 1, "F_GroupPW", "集体计件明细表", "GP_NO", "单据编号", "字符型", 4,
        "显示", "TMyDBEdit", "工资管理", 0, conn()));
    EXPECT_EQ(count(), 1);
    EXPECT_EXEC(conn(),
        QStringLiteral("update f_system set field_mark='YYYYMMDD0000', "
                       "field_default='自动编码' where field_name='GP_NO'"));
    ASSERT_TRUE(SetSysField(3, 4, "F_GroupPW", "集体计件明细表", "GP_NO", "编号", "字符型", 20,
        "显示", "TMyDBEdit", "工资管理", 0, conn()));
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(
        GetSqlStr("select field_caption from f_system where field_name='GP_NO'", conn()), "编号");
    // The first two arguments of the second call differ, 3 and 4, so a mix-up of the two order
    // numbers would show here: Grid_index takes the second.
    EXPECT_EQ(GetSqli("select Grid_index from f_system where field_name='GP_NO'", conn()), 4);
    EXPECT_EQ(GetSqlStr("select field_mark from f_system where field_name='GP_NO'", conn()),
        "YYYYMMDD0000");
    EXPECT_EQ(GetSqli("select count(*) from f_system", conn()), before + 1);

    // All values share the key T_hostile/f9, so the first pass inserts and the later ones replace.
    // The caption read back must equal the value exactly, which shows that the text arrives as
    // data and not as part of the statement.
    for (const QString &v : toolstest::hostileValues()) {
        SCOPED_TRACE(v.toStdString());
        // field_visible is an nvarchar(10): a longer text is refused as on the server
        ASSERT_TRUE(
            SetSysField(9, 9, "T_hostile", v, "f9", v, v, 1, v.left(10), v, v, 0, conn()));
        EXPECT_EQ(
            GetSqlStr("select field_caption from f_system where table_name='T_hostile'", conn()),
            v);
    }
    // The table name is half of the key, so an empty one must give false even when everything else
    // is filled in.
    EXPECT_FALSE(SetSysField(1, 1, "", "c", "f", "c", "字符型", 1, "显示", "k", "m", 0, conn()));
}

// The rows overlap on purpose: process G1 exists for product P01 and again in the general list, G2
// only in the general list, and P02 has no process of its own. The expected texts and the row
// counts in the tests rest on exactly these rows, so a change here has to be followed there.
class Lookups : public ToolsTest {
protected:
    void SetUp() override
    {
        ToolsTest::SetUp();
        EXPECT_EXEC(conn(),
            QStringLiteral(
                "insert into f_rfyr "
                "(ry_no,ry_name,ry_sex,dept_name,dept_bjzu,viwu,ry_date,ry_memo) "
                "values ('001','张三','男','一车间','甲班','组长','2020-01-01','老员工')"));
        EXPECT_EXEC(conn(),
            QStringLiteral("insert into f_rfyr (ry_no,ry_name,dept_name,dept_bjzu) values "
                           "('002','李四','二车间','乙班')"));
        EXPECT_EXEC(conn(),
            QStringLiteral(
                "insert into f_ijpn (ip_no,ip_name,ip_gvge) values ('P01','齿轮','M3')"));
        EXPECT_EXEC(conn(),
            QStringLiteral(
                "insert into f_ijpn (ip_no,ip_name,ip_gvge) values ('P02','轴承','6204')"));
        // The insert above gives no ip_id, so it is read back. f_ipgx ties a process to its
        // product by this id and not by the code P01.
        const int p01 = GetSqli("select ip_id from f_ijpn where ip_no='P01'", conn());
        EXPECT_EXEC(conn(),
            QStringLiteral("insert into f_ipgx (ip_id,gsxu_no,ip_gsxu,ip_djjw) values "
                           "(?,'G1','齿轮车削',1.25)"),
            { p01 });
        // Same code G1, but another name and price than the row in f_ipgx, so the filled text
        // tells which table it came from.
        EXPECT_EXEC(conn(),
            QStringLiteral(
                "insert into f_bvgx (gsxu_no,ip_gsxu,ip_djjw) values ('G1','通用车削',0.5)"));
        EXPECT_EXEC(conn(),
            QStringLiteral(
                "insert into f_bvgx (gsxu_no,ip_gsxu,ip_djjw) values ('G2','包装',0.1)"));
        m_record = openDataset("select * from f_jijm");
        // The record stays in the insert state because the lookups write only to a row being
        // edited. Nothing is in f_jijm until a test posts it.
        ASSERT_TRUE(m_record->append());
        m_record->setValue("riqi", QDateTime(QDate(2026, 12, 1), QTime(0, 0)));
    }
    std::unique_ptr<hostdb::Dataset> m_record;
};

// The key field is ry_name but the value is a worker number, so the match has to be made on ry_no.
// The fields that the worker row shares with the record are then copied, and the saved row is read
// back to show that they were really stored.
TEST_F(Lookups, WorkerNumberFillsTheSharedFields)
{
    ASSERT_TRUE(GetKeyValue("ry_name", "001", "f_jijm", conn(), m_record.get()));
    EXPECT_EQ(m_record->text("ry_no"), "001");
    EXPECT_EQ(m_record->text("ry_name"), "张三");
    EXPECT_EQ(m_record->text("dept_name"), "一车间");
    EXPECT_EQ(m_record->text("dept_bjzu"), "甲班");
    // the record's own fields stay
    EXPECT_EQ(m_record->value("riqi").toDate(), QDate(2026, 12, 1));
    EXPECT_TRUE(m_record->isNull("jj_id"));
    ASSERT_TRUE(m_record->post()) << m_record->lastError().describe().toStdString();
    EXPECT_EQ(GetSqlStr("select dept_bjzu from f_jijm where ry_no='001'", conn()), "甲班");
}

TEST_F(Lookups, WorkerLookupRefusals)
{
    EXPECT_FALSE(GetKeyValue("ry_name", "999", "f_jijm", conn(), m_record.get()));
    // 001 is an existing worker, so the refusal can only come from the key field ip_no.
    EXPECT_FALSE(GetKeyValue("ip_no", "001", "f_jijm", conn(), m_record.get()));
    EXPECT_FALSE(GetKeyValue("ry_name", QVariant(), "f_jijm", conn(), m_record.get()));
    for (const QString &v : toolstest::hostileValues())
        EXPECT_FALSE(GetKeyValue("ry_name", v, "f_jijm", conn(), m_record.get()))
            << v.toStdString();
    // One check covers all the refusals above: had one of them filled the row, a name would be
    // left in it.
    EXPECT_TRUE(m_record->isNull("ry_name"));
    // by name when the key field is the name and the name is unique
    EXPECT_TRUE(GetKeyValue("ry_name", "李四", "f_jijm", conn(), m_record.get()));
    EXPECT_EQ(m_record->text("ry_no"), "002");
    // a row not being edited is left alone
    m_record->cancel();
    // 001 would be found, so false comes from the state of the record alone after cancel().
    EXPECT_FALSE(GetKeyValue("ry_name", "001", "f_jijm", conn(), m_record.get()));
    EXPECT_EQ(GetSqli("select count(*) from f_rfyr", conn()), 2);
}

// The batch lookup fills every record exactly as the single lookup does, found in its one read
// or not (a number with a trailing blank, a name, an unknown number, an empty value).
TEST_F(Lookups, BatchLookupFillsAsTheSingleLookup)
{
    // 002 stands in the list twice, since a value repeated within a batch must be filled each
    // time, and O'Brien brings a quote into the shared read.
    const QList<QVariant> values
        = { "001", "002", "001 ", "李四", "999", QVariant(), "002", "O'Brien" };
    // The whole list goes in before the first fill(), because the lookup reads for all values
    // together.
    KeyValueLookup lookup("ry_name", values, "f_jijm", conn(), m_record.get());
    const QStringList fields = { "ry_no", "ry_name", "dept_name", "dept_bjzu", "riqi" };
    for (const QVariant &v : values) {
        SCOPED_TRACE(v.toString().toStdString());
        // The single lookup gets a fresh record for each value. Text left over from the value
        // before would hide a fill that did not happen.
        auto single = openDataset("select * from f_jijm");
        ASSERT_TRUE(single->append());
        single->setValue("riqi", QDateTime(QDate(2026, 12, 1), QTime(0, 0)));
        m_record->cancel();
        ASSERT_TRUE(m_record->append());
        m_record->setValue("riqi", QDateTime(QDate(2026, 12, 1), QTime(0, 0)));
        // The single lookup is the reference for the result as well as for the fields. No expected
        // answers are listed, so a value such as "001 " only has to be treated alike by both.
        EXPECT_EQ(lookup.fill(v, m_record.get()),
            GetKeyValue("ry_name", v, "f_jijm", conn(), single.get()));
        for (const QString &f : fields)
            EXPECT_EQ(m_record->text(f), single->text(f)) << f.toStdString();
    }
    // The same record reopened with its fields in another order is filled by its new fields.
    m_record->cancel();
    m_record->close();
    // The dataset object is the same but the field positions are not: dept_bjzu now comes first
    // and ry_no last. Positions remembered from the earlier open would put the values into the
    // wrong fields.
    m_record->setSql("select dept_bjzu, riqi, ry_name, dept_name, ry_no from f_jijm");
    ASSERT_TRUE(m_record->open());
    ASSERT_TRUE(m_record->append());
    EXPECT_TRUE(lookup.fill("002", m_record.get()));
    auto single = openDataset("select * from f_jijm");
    ASSERT_TRUE(single->append());
    EXPECT_TRUE(GetKeyValue("ry_name", "002", "f_jijm", conn(), single.get()));
    for (const QString &f : fields)
        EXPECT_EQ(m_record->text(f), single->text(f)) << f.toStdString();
    // Not editing: nothing filled.
    m_record->cancel();
    EXPECT_FALSE(lookup.fill("001", m_record.get()));
}

// A batch that takes most of the workers is read in one pass over them all: the same fills,
// also for numbers that differ in case or trailing blanks only and for unknown numbers.
TEST_F(Lookups, BatchOfMostWorkersFillsAsTheSingleLookup)
{
    QList<QVariant> values;
    for (int i = 0; i < 700; ++i) {
        // Four digits padded with zeros: i = 5 gives W0005 and i = 7 gives W0007, the two numbers
        // that come again below in another spelling.
        const QString no = QStringLiteral("W%1").arg(i, 4, 10, QLatin1Char('0'));
        // Name and group follow from i, for example 工人6 and 2班 for i = 6, so values taken from a
        // neighbouring row would show.
        EXPECT_EXEC(conn(),
            QStringLiteral("insert into f_rfyr (ry_no,ry_name,dept_name,dept_bjzu) values "
                           "(?,?,'三车间',?)"),
            { no, QStringLiteral("工人%1").arg(i), QStringLiteral("%1班").arg(i % 4) });
        values << no;
    }
    // the same number in two spellings: the first row the engine gives is taken
    EXPECT_EXEC(conn(), QStringLiteral("insert into f_rfyr (ry_no,ry_name) values ('w0005','小写')"));
    EXPECT_EXEC(conn(), QStringLiteral("insert into f_rfyr (ry_no,ry_name) values ('W0007 ','带空格')"));
    // The batch now has 700 + 6 = 706 values against 2 + 700 + 2 = 704 workers, so it does cover
    // most of the table.
    values << "w0005" << "001" << "002 " << "999" << QVariant() << "李四";
    KeyValueLookup lookup("ry_name", values, "f_jijm", conn(), m_record.get());
    const QStringList fields = { "ry_no", "ry_name", "dept_name", "dept_bjzu" };
    for (const QVariant &v : values) {
        SCOPED_TRACE(v.toString().toStdString());
        auto single = openDataset("select * from f_jijm");
        ASSERT_TRUE(single->append());
        m_record->cancel();
        ASSERT_TRUE(m_record->append());
        // Where two rows answer to one number, both ways must settle on the same row. The extra
        // rows have no department, so a different choice shows in dept_name and dept_bjzu too.
        EXPECT_EQ(lookup.fill(v, m_record.get()),
            GetKeyValue("ry_name", v, "f_jijm", conn(), single.get()));
        for (const QString &f : fields)
            EXPECT_EQ(m_record->text(f), single->text(f)) << f.toStdString();
    }
}

// The steps build on one another in a single record: which G1 is found depends on the product set
// before it, so their order matters.
TEST_F(Lookups, ProductAndProcessCodes)
{
    // One change of a field and the texts that must follow from it. Fields not listed in expect
    // are not checked.
    struct Step {
        const char *field, *value;
        std::vector<std::pair<const char *, QString>> expect;
    };
    const std::vector<Step> steps = {
        { "ip_no", "P01", { { "ip_name", "齿轮" }, { "ip_gvge", "M3" } } },
        // the product's own process wins over the general one
        { "gsxu_no", "G1", { { "ip_gsxu", "齿轮车削" }, { "ip_djjw", "1.25" } } },
        { "ip_no", "P02", { { "ip_name", "轴承" }, { "ip_gvge", "6204" } } },
        // P02 has no process G1 of its own: the general process
        { "gsxu_no", "G1", { { "ip_gsxu", "通用车削" }, { "ip_djjw", "0.5" } } },
        { "gsxu_no", "G2", { { "ip_gsxu", "包装" }, { "ip_djjw", "0.1" } } },
        // unknown codes change nothing
        { "ip_no", "P99", { { "ip_name", "轴承" } } },
        { "gsxu_no", "G9", { { "ip_gsxu", "包装" } } },
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(std::string(s.field) + "=" + s.value);
        // The new code is in the record before Mygetchange runs. After P99 the record therefore
        // holds the unknown code together with the name of P02.
        m_record->setValue(s.field, s.value);
        Mygetchange(m_record.get(), s.field, "f_jijm", s.value, conn());
        for (const auto &[field, text] : s.expect)
            EXPECT_EQ(m_record->text(field), text) << field;
    }
    // the code argument may be empty: the field's value counts
    m_record->setValue("ip_no", "P01");
    Mygetchange(m_record.get(), "ip_no", "f_jijm", "", conn());
    EXPECT_EQ(m_record->text("ip_name"), "齿轮");
    for (const QString &v : toolstest::hostileValues()) {
        // The record still holds P01 while the argument is something else, so the name must stay
        // 齿轮 whichever of the two is used.
        Mygetchange(m_record.get(), "ip_no", "f_jijm", v, conn());
        Mygetchange(m_record.get(), "gsxu_no", "f_jijm", v, conn());
    }
    EXPECT_EQ(m_record->text("ip_name"), "齿轮");
    EXPECT_EQ(GetSqli("select count(*) from f_ijpn", conn()), 2);
}

// With a zldj column in both tables, the code G2 alone no longer decides. There are two rows for
// it, 0.1 without a grade and 0.3 for 一等品, and the grade in the record selects the second.
TEST_F(Lookups, ProcessOfTheRecordsGrade)
{
    EXPECT_EXEC(conn(), QStringLiteral("alter table f_bvgx add zldj nvarchar(20)"));
    EXPECT_EXEC(conn(), QStringLiteral("alter table f_jijm add zldj nvarchar(20)"));
    EXPECT_EXEC(conn(),
        QStringLiteral("insert into f_bvgx (gsxu_no,ip_gsxu,ip_djjw,zldj) values "
                       "('G2','包装一等',0.3,'一等品')"));
    // m_record was opened before the column was added, so a new dataset is needed to have the
    // field zldj.
    auto record = openDataset("select * from f_jijm");
    ASSERT_TRUE(record->append());
    // The grade has to be set before Mygetchange is called, as the lookup takes it from the
    // record.
    record->setValue("zldj", "一等品");
    record->setValue("gsxu_no", "G2");
    Mygetchange(record.get(), "gsxu_no", "f_jijm", "G2", conn());
    EXPECT_EQ(record->text("ip_gsxu"), "包装一等");
    EXPECT_EQ(record->text("ip_djjw"), "0.3");
}

} // namespace
