// With every option of the share preview, exact sums, minimum wage and overtime rules left
// off, generation stores exactly what it stored before those options existed: the batches
// below are generated on pages 1 to 6 in both dialects and every stored column of their
// headers and records is compared with the rows kept in tests/allocation/golden/ (taken from
// the generation as it was). KORVEX_WRITE_GOLDEN=1 writes the files instead of comparing.
#include "test_generation_window.h"

#include <allocation/minwage.h>
#include <allocation/overtimerules.h>
#include <allocation/previewtable.h>
#include <allocation/shareoptions.h>

#include <QDir>
#include <QFile>

using namespace allocationtest;

namespace {

const QString kDay = QStringLiteral("2025-06-09"); // a Monday

// Every stored column of the plug-in's rows, today's date written as <today>.
QString storedRows(hostdb::Connection *conn)
{
    const QDate now = QDate::currentDate();
    QString out;
    for (const QString &table : { QStringLiteral("F_GroupPW"), QStringLiteral("f_jijm") }) {
        const QString key = table == QLatin1String("f_jijm") ? QStringLiteral("jj_id")
                                                             : QStringLiteral("GP_ID");
        const hostdb::QueryResult r
            = conn->query(QStringLiteral("select * from ") + table + QStringLiteral(" order by ") + key);
        EXPECT_TRUE(r.ok()) << r.result.describe().toStdString();
        out += QStringLiteral("# ") + table + QLatin1Char('\n') + r.columns.join(QLatin1Char('\t'))
            + QLatin1Char('\n');
        for (const QVariantList &row : r.rows) {
            QStringList texts;
            for (int i = 0; i < row.size(); ++i) {
                // A column added later (the batch's remark) is compared only when it holds a value.
                if (r.columns.value(i).compare(QStringLiteral("GP_memo"), Qt::CaseInsensitive) == 0) {
                    EXPECT_TRUE(row[i].isNull()) << "the remark is written with every option off";
                    continue;
                }
                const QVariant &v = row[i];
                QString t = v.isNull() ? QStringLiteral("<null>") : v.toString();
                t.replace(now.toString(QStringLiteral("yyyyMMdd")), QStringLiteral("<today>"));
                t.replace(now.toString(QStringLiteral("yyyy-MM-dd")), QStringLiteral("<today>"));
                texts << t;
            }
            out += texts.join(QLatin1Char('\t')) + QLatin1Char('\n');
        }
    }
    // The column list of F_GroupPW may grow by the remark; the rows above say what is stored.
    out.replace(QStringLiteral("\tGP_memo"), QString());
    return out;
}

void work(ModuleWindow &w, const QString &price)
{
    w.input(QStringLiteral("riqi"), kDay);
    w.input(QStringLiteral("ip_no"), QStringLiteral("CP001"));
    w.input(QStringLiteral("ip_djjw"), price);
}

void prepare(hostdb::Connection *c)
{
    setPageItems(c, 2, QStringLiteral("数量,金额,"));
    setPageItems(c, 3, QStringLiteral("数量,金额,"));
    setPageItems(c, 4, QStringLiteral("数量,金额,"));
    setPageItems(c, 5, QStringLiteral("数量,金额,"));
    exec(c, QStringLiteral("update f_rfyr set ry_xishu=1.3 where ry_no='R0004'"));
    exec(c, QStringLiteral("update f_rfyr set ry_xishu=0.7 where ry_no='R0005'"));
    exec(c, QStringLiteral("update f_rfyr set ry_xishu=null where ry_no='R0006'"));
}

const QStringList kWorkers = { QStringLiteral("R0001"), QStringLiteral("R0002"), QStringLiteral("R0003"),
    QStringLiteral("R0004"), QStringLiteral("R0005"), QStringLiteral("R0006"), QStringLiteral("R0007") };

// The hours of the candidates on pages 4 to 6 (empty cells stay empty).
void hours(ModuleWindow &w, bool overtime)
{
    tessik::Grid *grid = w.personnel()->candidateGrid();
    const char *att[] = { "7.5", "8", "", "6.25", "8", "3", "9" };
    const char *ot[] = { "2", "0.5", "1", "", "3.5", "", "1.25" };
    for (int i = 0; i < kWorkers.size(); ++i) {
        ModuleWindow::cell(grid, kWorkers[i], QStringLiteral("出勤"), QString::fromLatin1(att[i]));
        if (overtime)
            ModuleWindow::cell(grid, kWorkers[i], QStringLiteral("加班"), QString::fromLatin1(ot[i]));
    }
}

// The batches: every page once, awkward totals that do not divide evenly.
void generateBatches(ModuleWindow &w)
{
    // 1: the same record for everybody.
    w.page(0);
    work(w, QStringLiteral("2.5"));
    w.input(QStringLiteral("ip_uuld"), QStringLiteral("12.5"));
    w.tickCandidates({ kWorkers[0], kWorkers[1], kWorkers[2] });
    ASSERT_TRUE(w.generate());
    // 2: ten among three.
    w.page(1);
    work(w, QStringLiteral("1.7"));
    w.number(QStringLiteral("LEdit2"), QStringLiteral("10"));
    w.tickCandidates({ kWorkers[0], kWorkers[1], kWorkers[2] });
    ASSERT_TRUE(w.generate());
    // 3: by coefficient, one without.
    w.page(2);
    work(w, QStringLiteral("3.3"));
    w.item(QStringLiteral("ip_uuld"), QStringLiteral("100"));
    w.item(QStringLiteral("jjje"), QStringLiteral("333.33"));
    w.tickCandidates(kWorkers);
    ASSERT_TRUE(w.generate());
    // 4: by hours, one empty taking the standard hours.
    w.page(3);
    work(w, QStringLiteral("0.9"));
    hours(w, false);
    w.item(QStringLiteral("ip_uuld"), QStringLiteral("1000"));
    w.item(QStringLiteral("jjje"), QStringLiteral("77.77"));
    w.number(QStringLiteral("SEdit1"), QStringLiteral("8"));
    w.tickCandidates(kWorkers);
    ASSERT_TRUE(w.generate());
    // 5: coefficient times hours.
    w.page(4);
    work(w, QStringLiteral("1.1"));
    hours(w, false);
    w.item(QStringLiteral("ip_uuld"), QStringLiteral("500"));
    w.item(QStringLiteral("jjje"), QStringLiteral("99.99"));
    w.tickCandidates(kWorkers);
    ASSERT_TRUE(w.generate());
    // 6: hours and overtime, on the candidates and then on the selected list.
    w.page(5);
    work(w, QStringLiteral("2.2"));
    hours(w, true);
    w.item(QStringLiteral("ip_uuld"), QStringLiteral("600"));
    w.item(QStringLiteral("jjje"), QStringLiteral("123.45"));
    w.tickCandidates(kWorkers);
    ASSERT_TRUE(w.generate());
    w.page(5);
    work(w, QStringLiteral("2.2"));
    hours(w, true);
    w.copyToSelected({ kWorkers[0], kWorkers[3], kWorkers[6] });
    w.personnelTab(1);
    w.item(QStringLiteral("ip_uuld"), QStringLiteral("100"));
    w.item(QStringLiteral("jjje"), QStringLiteral("10"));
    ASSERT_TRUE(w.generate());
}

QString goldenFile(hostdb::Dialect dialect)
{
    return QStringLiteral(KORVEX_SOURCE_DIR "/tests/allocation/golden/optionsoff-")
        + (dialect == hostdb::Dialect::Server ? QStringLiteral("server") : QStringLiteral("desktop"))
        + QStringLiteral(".txt");
}

void compareWithGolden(hostdb::Dialect dialect, const std::function<void(hostdb::Connection *)> &more)
{
    ModuleWindow w(clerkName(),
        [&](hostdb::Connection *c) {
            prepare(c);
            if (more)
                more(c);
        },
        dialect);
    ASSERT_TRUE(w.opened);
    generateBatches(w);
    const QString stored = storedRows(w.conn());
    const QString file = goldenFile(dialect);
    if (qEnvironmentVariableIsSet("KORVEX_WRITE_GOLDEN")) {
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(stored.toUtf8());
        return;
    }
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << file.toStdString();
    const QString golden = QString::fromUtf8(in.readAll());
    const QStringList want = golden.split(QLatin1Char('\n'));
    const QStringList got = stored.split(QLatin1Char('\n'));
    ASSERT_EQ(got.size(), want.size()) << stored.toStdString();
    for (int i = 0; i < want.size(); ++i)
        EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
}

class OptionsOff : public ::testing::TestWithParam<hostdb::Dialect> {
protected:
    void SetUp() override { qputenv("QT_QPA_PLATFORM", "offscreen"); }
};

TEST_P(OptionsOff, BatchesStoreWhatTheyStoredBefore)
{
    compareWithGolden(GetParam(), {});
}

// Everything the options keep is there, and every option is off: overtime rules stored off
// with other factors and the batch's day a holiday, the clerk's exact sums stored off, a
// minimum wage that lists workers. What is stored is still what was stored before.
TEST_P(OptionsOff, ConfiguredButSwitchedOffStoresTheSame)
{
    int listed = 0;
    korvex::PreviewDialog::showModal() = [&listed](korvex::PreviewDialog *) { ++listed; };
    compareWithGolden(GetParam(), [](hostdb::Connection *c) {
        korvex::overtime::Settings off;
        off.on = false;
        off.factors = { 9, 9, 9 };
        ASSERT_TRUE(korvex::overtime::save(c, off));
        QString error;
        ASSERT_TRUE(korvex::overtime::saveCalendar(c, 2025,
            { { QDate::fromString(kDay, Qt::ISODate), korvex::overtime::kHolidayRow, QStringLiteral("节日") } },
            &error));
        ASSERT_TRUE(korvex::minwage::save(c, { { QDate(2020, 1, 1), hostdb::Money::fromUnits(9990000) } }, &error));
        tessik::inistring(QStringLiteral("options"), korvex::ShareOptions::settingKey(clerkName(), "WCFP"),
            QStringLiteral("0"), QStringLiteral("Usertem.ini"), QStringLiteral("write"));
    });
    korvex::PreviewDialog::showModal() = [](korvex::PreviewDialog *dialog) { dialog->exec(); };
    // The minimum wage is a list, never a change: it was shown after pages 4 to 6.
    EXPECT_EQ(listed, 4);
}

INSTANTIATE_TEST_SUITE_P(Dialects, OptionsOff,
    ::testing::Values(hostdb::Dialect::Server, hostdb::Dialect::Desktop),
    [](const auto &info) { return info.param == hostdb::Dialect::Server ? "Server" : "Desktop"; });

} // namespace
