// Page 7's wage generation on two workstations, as processes on one server folder: two
// payroll-hosts pressing F4 on the same estimated batch pay it once, and a wage run killed at
// a random moment leaves the batch estimated without a record, to be generated in the next
// window, each worker once.
#include <host/db/connection.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kAdmin = QStringLiteral("系统管理员");
const QString kModule = QStringLiteral("集体计件");
constexpr int kExtraWorkers = 2500;
constexpr int kProcesses = 4; // each worker confirmed four times: 10,000 records and more

struct Finished {
    int code = -1;
    QString out, err;
    QStringList messages() const
    {
        QStringList found;
        for (const QString &l : out.split(u'\n'))
            if (l.startsWith(QLatin1String("MESSAGE\t")))
                found << l;
        return found;
    }
};

// One payroll-host with the real module.
class Host {
public:
    Host(const QStringList &args, const QString &settings)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("PAYROLL_HOST_SETTINGS"), settings);
        env.remove(QStringLiteral("KORVEX_SERVER"));
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral(PAYROLL_HOST_EXE), args);
    }
    ~Host() { kill(); }
    bool started() { return m_process.waitForStarted(10000); }
    // Whether stdout holds `text` by now (waits a millisecond at most).
    bool has(const QString &text)
    {
        if (!m_out.contains(text) && m_process.waitForReadyRead(1))
            m_out += QString::fromUtf8(m_process.readAllStandardOutput());
        return m_out.contains(text);
    }
    // Until stdout holds `text` (true) or the process ended (false).
    bool waitFor(const QString &text)
    {
        while (!m_out.contains(text)) {
            if (!m_process.waitForReadyRead(60000))
                return false;
            m_out += QString::fromUtf8(m_process.readAllStandardOutput());
        }
        return true;
    }
    Finished finish()
    {
        Finished f;
        EXPECT_TRUE(m_process.waitForFinished(180000)) << "payroll-host did not finish";
        f.code = m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
        f.out = m_out + QString::fromUtf8(m_process.readAllStandardOutput());
        f.err = QString::fromUtf8(m_process.readAllStandardError());
        return f;
    }
    // True when the process was still running and is killed now (SIGKILL).
    bool kill()
    {
        if (m_process.state() == QProcess::NotRunning)
            return false;
        m_process.kill();
        m_process.waitForFinished(10000);
        return m_process.exitStatus() == QProcess::CrashExit;
    }

private:
    QProcess m_process;
    QString m_out;
};

class Page7Stations : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_server = m_dir.filePath(QStringLiteral("server"));
        makeEstimatedBatch();
    }
    QString settings() const { return m_dir.filePath(QStringLiteral("settings")); }
    QString script(const QString &name, const QString &text)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
        return path;
    }
    QStringList args(const QString &scriptPath) const
    {
        return { QStringLiteral("--server"), m_server, QStringLiteral("--user"), kAdmin, QStringLiteral("--script"),
                 scriptPath };
    }
    Finished run(const QString &scriptPath)
    {
        Host h(args(scriptPath), settings());
        EXPECT_TRUE(h.started());
        return h.finish();
    }
    std::unique_ptr<hostdb::Connection> connect() const
    {
        auto c = hostdb::Connection::openServer(m_server);
        EXPECT_TRUE(c);
        return c;
    }
    static QString text(hostdb::Connection *c, const QString &sql)
    {
        const hostdb::QueryResult q = c->query(sql);
        EXPECT_TRUE(q.ok()) << q.result.describe().toStdString();
        QStringList rows;
        for (const QVariantList &r : q.rows) {
            QStringList cells;
            for (const QVariant &v : r)
                cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
            rows << cells.join(u'|');
        }
        return rows.join(u'\n');
    }

    // A demo server with some thousands of active workers; today's stock-in fetched, chosen
    // as one page 7 batch, one process confirmed for every worker, shared out and estimated.
    void makeEstimatedBatch()
    {
        const Finished made = run(script(QStringLiteral("provision.txt"),
                                         QStringLiteral("open %1\nunload %1\n").arg(kModule)));
        ASSERT_EQ(made.code, 0) << made.err.toStdString();
        {
            // In statements of 500 rows (one statement a row takes a minute).
            auto conn = connect();
            for (int from = 0; from < kExtraWorkers; from += 500) {
                QStringList rows;
                for (int i = from; i < std::min(kExtraWorkers, from + 500); ++i)
                    rows << QStringLiteral("('W%1','工人%2','缝制车间','缝制一组',0)").arg(i, 5, 10, QChar(u'0')).arg(i);
                const hostdb::DbResult added = conn->exec(
                    QStringLiteral("insert into f_rfyr (ry_no,ry_name,dept_name,dept_bjzu,UnUsed) values ")
                    + rows.join(u','));
                ASSERT_TRUE(added.ok) << added.describe().toStdString();
            }
        }
        const Finished estimated = run(script(QStringLiteral("estimate.txt"), QStringLiteral(
            "open %1\n"
            "tab PageControl1 6\n"
            "click BitBtn9\n"
            "select DBGridEh_HZB all\n"
            "dblclick DBGridEh_HZB 0\n"
            "tab PageControl2 0\n"
            "%2"
            "answer OK\n"
            "click FUN2\n"
            "click FUN3\n").arg(kModule, QStringLiteral(
            "select DBGridEh_bvgx 7\n"
            "dblclick DBGridEh_bvgx 7\n"
            "select DBGridEh all\n"
            "set GWLEdit1 %1\n"
            "click FUN1\n").arg(kExtraWorkers).repeated(kProcesses))));
        ASSERT_EQ(estimated.code, 0) << estimated.err.toStdString();
        auto conn = connect();
        ASSERT_EQ(text(conn.get(), QStringLiteral("select count(*),max(state_id) from F_GroupPW")), QStringLiteral("1|4"));
        m_batch = conn->query(QStringLiteral("select GP_ID from F_GroupPW")).rows.value(0).value(0).toLongLong();
        m_records = conn->query(QStringLiteral("select count(*) from F_UFRKDJ_P")).rows.value(0).value(0).toInt();
        m_workers = conn->query(QStringLiteral("select count(distinct ry_no) from F_UFRKDJ_P")).rows.value(0).value(0).toInt();
        ASSERT_GT(m_workers, kExtraWorkers);
        ASSERT_EQ(m_records, kProcesses * m_workers);
        m_wages = text(conn.get(), QStringLiteral("select sum(CQGZ) from F_UFRKDJ_P"));
        ASSERT_EQ(text(conn.get(), QStringLiteral("select count(*) from f_jijm where GP_ID is not null")),
                  QStringLiteral("0"));
    }
    // A new window on the server pressing F4 on the batch.
    QString wageScript()
    {
        return script(QStringLiteral("wages.txt"),
                      QStringLiteral("open %1\ntab PageControl1 6\nsql select 'READY'\nkey F4\n").arg(kModule));
    }
    // The batch estimated again, without records (after a trial).
    void backToEstimated()
    {
        auto conn = connect();
        ASSERT_TRUE(conn->exec(QStringLiteral("delete from f_jijm where GP_ID=?"), { m_batch }).ok);
        ASSERT_TRUE(conn->exec(QStringLiteral("update F_GroupPW set state_id=4 where GP_ID=?"), { m_batch }).ok);
    }
    // "records|workers|workers paid other than once per process|state|sum" of the batch.
    QString batchFigures()
    {
        auto conn = connect();
        return text(conn.get(),
                    QStringLiteral("select (select count(*) from f_jijm where GP_ID=%1),"
                                   "(select count(distinct ry_no) from f_jijm where GP_ID=%1),"
                                   "(select count(*) from (select ry_no from f_jijm where GP_ID=%1 group by ry_no "
                                   "having count(*)<>%2) t),"
                                   "(select state_id from F_GroupPW where GP_ID=%1),"
                                   "(select sum(jjje) from f_jijm where GP_ID=%1)")
                        .arg(m_batch)
                        .arg(kProcesses));
    }
    // Each worker once per process output.
    QString paidOnce() const
    {
        return QStringLiteral("%1|%2|0|5|%3").arg(m_records).arg(m_workers).arg(m_wages);
    }

    QTemporaryDir m_dir;
    QString m_server;
    qint64 m_batch = 0;
    int m_workers = 0, m_records = 0;
    QString m_wages;
};

// Two workstations press F4 on the same estimated batch, together or up to a quarter of a
// second apart: one writes the records, the other is told the batch is closed.
TEST_F(Page7Stations, TwoWorkstationsPressingF4TogetherPayTheBatchOnce)
{
    const QString wages = wageScript();
    const QString made = QStringLiteral("MESSAGE\t信息\t已生成 %1 条计件工资记录。").arg(m_records);
    // Pressed while the first was writing: the second waited for it and found the batch closed.
    const QString closed = QStringLiteral("MESSAGE\t提醒\t已经生成工资数据，不准变更！！");
    // Opened once the first had finished: its window offered no F4.
    const QString notOffered = QStringLiteral("MESSAGE\t提醒\t请先测算日薪！");
    QStringList gaps;
    int raced = 0;
    for (const int staggerMs : { 0, 0, 0, 0, 50, 100, 150, 250 }) {
        SCOPED_TRACE(staggerMs);
        backToEstimated();
        Host first(args(wages), settings());
        if (staggerMs)
            QThread::msleep(staggerMs);
        Host second(args(wages), settings());
        ASSERT_TRUE(first.started());
        ASSERT_TRUE(second.started());
        // When each was about to press F4, as this process sees it.
        QElapsedTimer clock;
        clock.start();
        qint64 ready[2] = { -1, -1 };
        while ((ready[0] < 0 || ready[1] < 0) && clock.elapsed() < 60000) {
            if (ready[0] < 0 && first.has(QStringLiteral("READY")))
                ready[0] = clock.elapsed();
            if (ready[1] < 0 && second.has(QStringLiteral("READY")))
                ready[1] = clock.elapsed();
        }
        const Finished a = first.finish(), b = second.finish();
        for (const Finished &f : { a, b })
            EXPECT_EQ(f.code, 0) << f.err.toStdString();
        // Exactly one made the records; the other was refused.
        const QStringList both = a.messages() + b.messages();
        EXPECT_EQ(both.count(made), 1) << both.join(u'\n').toStdString();
        EXPECT_EQ(both.count(closed) + both.count(notOffered), 1) << both.join(u'\n').toStdString();
        EXPECT_EQ(both.size(), 2) << both.join(u'\n').toStdString();
        EXPECT_EQ(batchFigures(), paidOnce());
        raced += int(both.count(closed));
        gaps << QString::number(std::abs(ready[1] - ready[0]));
    }
    printf("F4 pressed on two workstations, %d records: presses %s ms apart; %d of 8 pressed while the other "
           "wrote\n",
           m_records, qPrintable(gaps.join(QStringLiteral(", "))), raced);
}

// Killed at a random moment of its wage run, a workstation leaves the batch estimated and
// without a record (or, killed after its commit, paid once); a new window then finishes it.
TEST_F(Page7Stations, AWageRunKilledInTheMiddleLeavesNothingAndANewWindowFinishesIt)
{
    const QString wages = wageScript();
    // One run measured from the press to its end: the kills fall inside that time.
    qint64 runMs = 0;
    {
        Host h(args(wages), settings());
        ASSERT_TRUE(h.started());
        ASSERT_TRUE(h.waitFor(QStringLiteral("READY")));
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(h.finish().code, 0);
        runMs = clock.elapsed();
    }
    ASSERT_EQ(batchFigures(), paidOnce());
    int inside = 0, afterCommit = 0;
    int latest = int(std::max<qint64>(2, runMs * 8 / 10));
    for (int attempt = 0; inside < 6 && attempt < 30; ++attempt) {
        backToEstimated();
        {
            Host h(args(wages), settings());
            ASSERT_TRUE(h.started());
            ASSERT_TRUE(h.waitFor(QStringLiteral("READY")));
            QThread::msleep(QRandomGenerator::global()->bounded(1, latest));
            if (!h.kill()) {
                latest = std::max(2, latest / 2);
                continue;
            }
        }
        const QString after = batchFigures();
        if (after == paidOnce()) {
            ++afterCommit;
            continue;
        }
        // Nothing of the killed run: no record, the batch still estimated.
        EXPECT_EQ(after, QStringLiteral("0|0|0|4|<null>"));
        ++inside;
        // The next window offers F4 from the stored state and pays each worker once.
        const Finished next = run(wages);
        EXPECT_EQ(next.code, 0) << next.err.toStdString();
        EXPECT_EQ(next.messages(),
                  QStringList { QStringLiteral("MESSAGE\t信息\t已生成 %1 条计件工资记录。").arg(m_records) });
        EXPECT_EQ(batchFigures(), paidOnce());
        auto conn = connect();
        // Dated from the batch, with the product of its lines.
        EXPECT_EQ(text(conn.get(), QStringLiteral("select count(*) from f_jijm j join F_GroupPW g on g.GP_ID=j.GP_ID "
                                                  "where j.riqi is null or j.ip_no is null or "
                                                  "datediff(day,j.riqi,g.riqi)<>0")),
                  QStringLiteral("0"));
    }
    printf("F4 run %lld ms; kills inside the run %d, after its commit %d\n", static_cast<long long>(runMs), inside,
           afterCommit);
    EXPECT_EQ(inside, 6);
}

} // namespace
