// The ERP stock-in interface on 100,000 voucher lines of one day.
// erp_extract_100000: fetching the day (headers and lines, merged into existing tables)
//   against the engine's own insert...select of the same lines (the same statement) in one
//   transaction, into a table with the index the extraction gives its lines (VoucherID);
// erp_extract_100000_unindexed: the same against a table without it (this line's baseline
//   before);
// erp_extract_again_100000: a second fetch of the same day (nothing new) against the first;
// each the fastest of three runs;
// erp_summarise_100000: summarising the 100,000 free lines of the day against the same writes
//   done plainly in one transaction: the summary header into f_UFRK_HZH, the group-by insert
//   of the free lines into f_UFRK_HZB and the update marking the lines as used;
// erp_summarise_100000_groupby: the same against the group-by insert alone (this line's
//   baseline before), with the seconds of marking the lines (the update and its commit) on
//   stderr.

#include <tplus/tplusrules.h>

#include <host/app/demoserver.h>
#include <host/db/connection.h>
#include <host/tools/messages.h>
#include <host/tools/tools.h>
#include <schema/provisioning.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

const QDate kDay(2025, 3, 3);
constexpr int kLines = 100000;
constexpr int kLinesPerVoucher = 100;

// 1,000 finished-goods vouchers of kDay with 100 lines each in the demo account database.
bool fillAccount(const QString &folder)
{
    QString error;
    auto account = hostdb::Connection::openServer(folder, hostdb::Dialect::Server,
                                                  QStringLiteral("UFTData_001"), &error);
    if (!account)
        return false;
    QSqlDatabase &db = account->database();
    db.transaction();
    QSqlQuery h(db), l(db);
    h.prepare(QStringLiteral("insert into ST_RDRecord (id,Code,VoucherDate,iddepartment,idBusiType,"
                             "idRDStyle,idClerk,pubuserdefnvc2) values (?,?,?,?,3,1,1,'')"));
    l.prepare(QStringLiteral("insert into ST_RDRecord_b (ID,idRDRecordDTO,idwarehouse,idinventory,"
                             "idunit,quantity,priuserdefnvc1) values (?,?,?,?,1,?,?)"));
    const char *const grades[] = { "A级", "B级", "C级", "" };
    const QString day = kDay.toString(QStringLiteral("yyyy-MM-dd 08:00:00"));
    for (int v = 0; v < kLines / kLinesPerVoucher; ++v) {
        const int id = 100000 + v;
        h.addBindValue(id);
        h.addBindValue(QStringLiteral("BM-%1").arg(v, 6, 10, QLatin1Char('0')));
        h.addBindValue(day);
        h.addBindValue(1 + v % 3);
        if (!h.exec())
            return false;
        for (int k = 0; k < kLinesPerVoucher; ++k) {
            const int line = 1000000 + v * kLinesPerVoucher + k;
            l.addBindValue(line);
            l.addBindValue(id);
            l.addBindValue(1 + k % 3);
            l.addBindValue(1 + (k / 3) % 4);
            l.addBindValue(10 + k % 7);
            l.addBindValue(QString::fromUtf8(grades[(k / 12) % 4]));
            if (!l.exec())
                return false;
        }
    }
    if (!db.commit())
        return false;
    // The ERP finds a voucher's lines by their header key (without the index the engine builds
    // a temporary one over all lines for every statement that joins them).
    return QSqlQuery(db).exec(
        QStringLiteral("create index ix_ST_RDRecord_b_header on ST_RDRecord_b (idRDRecordDTO)"));
}

double seconds(const std::function<void()> &f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e9;
}

// The fastest of three runs of `f`, each after `reset` (not timed) puts the tables back: the
// run least disturbed by the rest of the machine.
double fastest(const std::function<void()> &reset, const std::function<void()> &f)
{
    double best = 0;
    for (int r = 0; r < 3; ++r) {
        reset();
        const double s = seconds(f);
        if (r == 0 || s < best)
            best = s;
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    QString error;
    auto conn = payrollhost::DemoServer::create(dir.path(), hostdb::Dialect::Server, true, &error);
    if (!conn || !payrollhost::DemoServer::createErp(dir.path(), &error) || !fillAccount(dir.path())) {
        std::fprintf(stderr, "bench database: %s\n", qPrintable(error));
        return 1;
    }
    tessik::setMessages(std::make_shared<tessik::RecordingMessages>());
    tessik::setProgress(std::make_shared<tessik::RecordingProgress>());
    korvex::PluginContext ctx;
    ctx.conn = conn.get();
    ctx.user = korvex::kAdministrator;
    korvex::Provisioning::run(ctx, {});

    using namespace korvex::tplus;
    ExtractRequest request;
    request.account = QStringLiteral("演示账套");
    request.limitText = QStringLiteral("0");
    // The local tables exist already (a day without vouchers made them).
    request.date = kDay.addDays(-400);
    extract(ctx, request);

    // Baseline: the same lines with one insert...select in one transaction, into a table of
    // the same columns with the index the extraction gives f_UFRKB; and as before, into one
    // without it.
    const QString d = tessik::DateLiteral(kDay, conn.get());
    auto plainCopy = [&](const QString &table) {
        if (!tessik::TableExists(table, conn.get()))
            conn->exec(QStringLiteral("select * into ") + table + QStringLiteral(" from f_UFRKB where 1<>1"));
        return fastest([&] { conn->exec(QStringLiteral("delete from ") + table); }, [&] {
            conn->exec(QStringLiteral("begin transaction"));
            // The line statement itself (same joins, same test against the fetched lines, here
            // still empty), into a table of the same columns.
            QString sql = lineMergeStatement(QStringLiteral("UFTData_001"), DateCondition::Equal, kDay,
                                             conn.get());
            sql.replace(QStringLiteral("Insert into f_UFRKB ("), QStringLiteral("Insert into ") + table
                        + QStringLiteral(" ("));
            conn->exec(sql);
            conn->exec(QStringLiteral("commit"));
        });
    };
    bool failed = false;
    auto copied = [&](const QString &table) {
        const int n = tessik::GetSqli(QStringLiteral("select count(*) from ") + table, conn.get());
        if (n != kLines) {
            std::fprintf(stderr, "ERROR OCCURRED: the plain copy into %s wrote %d lines\n", qPrintable(table), n);
            failed = true;
        }
    };
    const double unindexed = plainCopy(QStringLiteral("f_UFRKB_bare"));
    copied(QStringLiteral("f_UFRKB_bare"));
    conn->exec(QStringLiteral("select * into f_UFRKB_base from f_UFRKB where 1<>1"));
    conn->exec(QStringLiteral("create index ix_f_UFRKB_base_VoucherID on f_UFRKB_base (VoucherID)"));
    const double baseline = plainCopy(QStringLiteral("f_UFRKB_base"));
    copied(QStringLiteral("f_UFRKB_base"));
    request.date = kDay;
    ExtractResult first;
    const QString ofTheDay = QStringLiteral(" where datediff(day, ") + d + QStringLiteral(", VoucherDate) = 0");
    const double extractFirst = fastest(
        [&] {
            // The day not fetched yet.
            conn->exec(QStringLiteral("delete from f_UFRKB where VoucherCode in (select VoucherCode from f_UFRKH")
                       + ofTheDay + QStringLiteral(")"));
            conn->exec(QStringLiteral("delete from f_UFRKH") + ofTheDay);
        },
        [&] { first = extract(ctx, request); });
    const double extractAgain = fastest([] {}, [&] { extract(ctx, request); });
    if (first.newLines != kLines) {
        std::fprintf(stderr, "ERROR OCCURRED: extraction copied %d lines\n", first.newLines);
        failed = true;
    }

    // Summarising: the raw group-by insert of the free lines of the day, then the step.
    conn->exec(QStringLiteral("create table hz_base (RKHZ_ID int,Warehouse nvarchar(50),Department "
                              "nvarchar(50),InventoryCode nvarchar(50),Inventory nvarchar(50),"
                              "Specification nvarchar(50),质量等级 nvarchar(50),ReceiveQuantity money)"));
    const double groupBy = fastest([&] { conn->exec(QStringLiteral("delete from hz_base")); }, [&] {
        conn->exec(QStringLiteral("begin transaction"));
        conn->exec(QStringLiteral(
            "insert into hz_base (RKHZ_ID,Warehouse,Department,InventoryCode,Inventory,Specification,"
            "质量等级,ReceiveQuantity) select 1,Warehouse,Department,InventoryCode,Inventory,"
            "Specification,质量等级,SUM(ReceiveQuantity) from f_UFRKB where state_id is null and "
            "VoucherCode in (select VoucherCode from f_UFRKH where datediff(day, ") + d
            + QStringLiteral(", VoucherDate) = 0) group by Warehouse,"
            "Department,InventoryCode,Inventory,Specification,质量等级"));
        conn->exec(QStringLiteral("commit"));
    });
    qint64 id = 0;
    auto freeAgain = [&] {
        // The lines free again, the summaries made before gone.
        conn->exec(QStringLiteral("delete from f_UFRK_HZB"));
        conn->exec(QStringLiteral("delete from f_UFRK_HZH"));
        conn->exec(QStringLiteral("update f_UFRKB set state_id=null"));
    };
    const double summarising = fastest(freeAgain, [&] { id = summarise(conn.get(), DateCondition::Equal, kDay); });
    if (id <= 0) {
        std::fprintf(stderr, "ERROR OCCURRED: no summary made\n");
        failed = true;
    }
    const int summaryLines = tessik::GetSqli(QStringLiteral("select count(*) from f_UFRK_HZB"), conn.get());
    // The summary's three writes, plainly: the header, the group-by of the free lines under
    // it, the lines marked as used.
    const double plain = fastest(freeAgain, [&] {
        conn->exec(QStringLiteral("begin transaction"));
        conn->exec(QStringLiteral("insert into f_UFRK_HZH (DJNO,VoucherDate) values ('202503030001',") + d
                   + QStringLiteral(")"));
        const qint64 header = tessik::GetSqli(QStringLiteral("select max(RKHZ_ID) from f_UFRK_HZH"), conn.get());
        conn->exec(QStringLiteral(
            "insert into f_UFRK_HZB (RKHZ_ID,Warehouse,Department,InventoryCode,Inventory,Specification,"
            "质量等级,ReceiveQuantity) select ") + QString::number(header) + QStringLiteral(",Warehouse,Department,"
            "InventoryCode,Inventory,Specification,质量等级,SUM(ReceiveQuantity) from f_UFRKB where state_id is "
            "null and VoucherCode in (select VoucherCode from f_UFRKH") + ofTheDay
            + QStringLiteral(") group by Warehouse,Department,InventoryCode,Inventory,Specification,质量等级"));
        conn->exec(QStringLiteral("update f_UFRKB set state_id=3 where state_id is null and VoucherCode in "
                                  "(select VoucherCode from f_UFRKH") + ofTheDay + QStringLiteral(")"));
        conn->exec(QStringLiteral("commit"));
    });
    if (tessik::GetSqli(QStringLiteral("select count(*) from f_UFRK_HZB"), conn.get()) != summaryLines
        || tessik::GetSqli(QStringLiteral("select count(*) from f_UFRKB where state_id is null"), conn.get()) != 0) {
        std::fprintf(stderr, "ERROR OCCURRED: the plain summary wrote other rows\n");
        failed = true;
    }
    // Where summarising spends beyond the group-by: marking the day's free lines as used, with
    // its commit, on its own (reported, not part of a ratio).
    const double marking = fastest([&] { conn->exec(QStringLiteral("update f_UFRKB set state_id=null")); }, [&] {
        conn->exec(QStringLiteral("begin transaction"));
        conn->exec(QStringLiteral("update f_UFRKB set state_id=3 where state_id is null and VoucherCode in "
                                  "(select VoucherCode from f_UFRKH") + ofTheDay + QStringLiteral(")"));
        conn->exec(QStringLiteral("commit"));
    });

    std::printf("erp_extract_100000 ratio %.3f\n", extractFirst / baseline);
    std::printf("erp_extract_100000_unindexed ratio %.3f\n", extractFirst / unindexed);
    std::printf("erp_extract_again_100000 ratio %.3f\n", extractAgain / extractFirst);
    std::printf("erp_summarise_100000 ratio %.3f\n", summarising / plain);
    std::printf("erp_summarise_100000_groupby ratio %.3f\n", summarising / groupBy);
    std::fprintf(stderr,
                 "baseline %.3fs, extract %.3fs, again %.3fs, group-by %.3fs, summarise %.3fs, "
                 "its writes plainly %.3fs (marking the lines %.3fs)\n",
                 baseline, extractFirst, extractAgain, groupBy, summarising, plain, marking);
    return failed ? 1 : 0;
}
