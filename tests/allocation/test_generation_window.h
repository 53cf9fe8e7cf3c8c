#pragma once
// The module's main window on a fresh demo database, driven the way a clerk drives it: pick
// a page, type into the entry panels and number fields, tick workers, press navigator
// buttons; every message is recorded and answered from a script.

#include <allocation/allocationpages.h>
#include <allocation/batchgenerator.h>
#include <allocation/batchlist.h>
#include <personnel/personnellists.h>
#include <plugin/quivform.h>

#include <fixtures/hostfixture.h>
#include <host/app/demoserver.h>
#include <host/db/dataset.h>
#include <host/tools/messages.h>
#include <host/tools/tools.h>
#include <host/widgets/entrypanel.h>
#include <host/widgets/grid.h>
#include <host/widgets/navigator.h>

#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace allocationtest {

inline QString clerkName() { return QString::fromUtf8(payrollhost::DemoServer::Clerk.name); }
inline QString adminName() { return QStringLiteral("系统管理员"); }
inline QString today() { return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")); }

// One row of a query result as texts, for compact expectations.
inline QList<QStringList> rows(hostdb::Connection *conn, const QString &sql,
                               const hostdb::Params &params = {})
{
    const hostdb::QueryResult r = conn->query(sql, params);
    EXPECT_TRUE(r.ok()) << r.result.describe().toStdString();
    QList<QStringList> out;
    for (const QVariantList &row : r.rows) {
        QStringList texts;
        for (const QVariant &v : row)
            texts << (v.isNull() ? QStringLiteral("<null>") : v.toString());
        out << texts;
    }
    return out;
}

inline void exec(hostdb::Connection *conn, const QString &sql, const hostdb::Params &params = {})
{
    const hostdb::DbResult r = conn->exec(sql, params);
    ASSERT_TRUE(r.ok) << r.describe().toStdString();
}

class ModuleWindow {
public:
    // `prepare` runs on the database once the context (and with it the plug-in's tables) is
    // made and before the window opens (worker coefficients, page items, batches, attendance
    // rows); the personnel snapshot is made again afterwards.
    explicit ModuleWindow(const QString &user = clerkName(),
                          const std::function<void(hostdb::Connection *)> &prepare = {},
                          hostdb::Dialect dialect = hostdb::Dialect::Server)
        : host(fixtures::HostFixtureOptions{dialect, true})
    {
        messages = std::make_shared<tessik::RecordingMessages>();
        progress = std::make_shared<tessik::RecordingProgress>();
        tessik::setMessages(messages);
        tessik::setProgress(progress);
        tessik::setSettingsFolder(m_settings.path());
        korvex::PluginContext ctx;
        ctx.conn = host.conn();
        ctx.user = user;
        ctx.caption = korvex::kModuleCaption;
        ctx.hostFolder = m_settings.path() + QLatin1Char('/');
        form = std::make_unique<korvex::QuivForm>(ctx);
        form->resize(1400, 900);
        form->createContext();
        if (prepare) {
            prepare(host.conn());
            form->makeSnapshot();
        }
        opened = form->openPath(QStringLiteral("f_jijm"), user, korvex::kModuleCaption);
        messages->clear();
        progress->records.clear();
    }
    ~ModuleWindow()
    {
        if (form) {
            form->releaseContext();
            form.reset();
        }
        tessik::setMessages(std::make_shared<tessik::RecordingMessages>());
        tessik::setProgress(std::make_shared<tessik::RecordingProgress>());
    }

    hostdb::Connection *conn() const { return host.conn(); }
    korvex::AllocationPages *pages() const { return form->pages(); }
    korvex::PersonnelLists *personnel() const { return form->personnel(); }
    korvex::BatchList *batches() const { return form->batches(); }

    // The clerk clicks the tab of allocation page `page` (0..6).
    void page(int page)
    {
        QTabWidget *tabs = form->pageControl1();
        if (tabs->currentIndex() == page)
            pages()->PageControl1Change();
        else
            tabs->setCurrentIndex(page);
    }
    // The personnel tab 0 "备选人员区", 1 "已选择人员", 3 "自定义分组".
    void personnelTab(int index)
    {
        QTabWidget *tabs = personnel()->pageControl();
        if (tabs->currentIndex() == index)
            personnel()->PageControl2Change();
        else
            tabs->setCurrentIndex(index);
    }
    // Types into the input record panel's editor of `field` and leaves it.
    void input(const QString &field, const QString &text)
    {
        tessik::FieldEditor *editor = pages()->inputPanel()->editor(field);
        ASSERT_NE(editor, nullptr) << "no input editor for " << field.toStdString();
        editor->setText(text);
    }
    // Types into the allocation items panel.
    void item(const QString &field, const QString &text)
    {
        tessik::FieldEditor *editor = pages()->itemsPanel()->editor(field);
        ASSERT_NE(editor, nullptr) << "no item editor for " << field.toStdString();
        editor->setText(text);
    }
    // Types into a number field of the page (LEdit2, SEdit1, ...) and leaves it with Enter.
    void number(const QString &name, const QString &text)
    {
        QLineEdit *edit = pages()->numberField(name);
        ASSERT_NE(edit, nullptr) << "no number field " << name.toStdString();
        edit->selectAll();
        edit->setText(text);
        emit edit->textEdited(text);
        emit edit->editingFinished();
    }
    QString numberText(const QString &name) const
    {
        QLineEdit *edit = pages()->numberField(name);
        return edit ? edit->text() : QString();
    }
    // The row of worker `ryNo` in a worker grid, -1 when it is not listed.
    static int rowOf(tessik::Grid *grid, const QString &ryNo)
    {
        hostdb::Dataset *ds = grid->dataset();
        const int col = ds->fieldIndex(QStringLiteral("人员编号"));
        for (int r = 0; r < ds->rowCount(); ++r)
            if (ds->value(r, col).toString().trimmed() == ryNo)
                return r;
        return -1;
    }
    // Ticks the given workers in the candidate list (the grid's mouse-up follows).
    void tickCandidates(const QStringList &ryNos)
    {
        tessik::Grid *grid = personnel()->candidateGrid();
        grid->clearSelection();
        for (const QString &no : ryNos) {
            const int row = rowOf(grid, no);
            ASSERT_GE(row, 0) << "candidate " << no.toStdString() << " not listed";
            grid->setRowSelected(row, true);
            grid->dataset()->setCurrentRow(row);
        }
        emit grid->mouseUp();
    }
    // Ticks the workers and copies them into the selected list.
    void copyToSelected(const QStringList &ryNos)
    {
        tickCandidates(ryNos);
        personnel()->DBGridEhDblClick();
    }
    // Types a value into a worker grid's cell and posts it (empty text: the cell is emptied).
    static void cell(tessik::Grid *grid, const QString &ryNo, const QString &column,
                     const QString &text)
    {
        hostdb::Dataset *ds = grid->dataset();
        const int row = rowOf(grid, ryNo);
        ASSERT_GE(row, 0);
        ASSERT_TRUE(ds->setCurrentRow(row));
        ASSERT_TRUE(ds->edit());
        ASSERT_TRUE(ds->setValue(column, text.isEmpty() ? QVariant() : QVariant(text)));
        ASSERT_TRUE(ds->post()) << ds->lastError().describe().toStdString();
    }
    // Presses a navigator button by its caption.
    bool press(const QString &caption) { return form->navigator()->pressCaption(caption); }
    // Presses "新增" and answers the confirmation with `answer`.
    bool generate(tessik::MsgButton answer = tessik::Yes)
    {
        messages->queueAnswer(answer);
        return press(QStringLiteral("新增"));
    }
    bool confirmationAsked() const
    {
        for (const tessik::MessageRecord &r : messages->records)
            if (r.type == tessik::MsgType::Confirmation)
                return true;
        return false;
    }
    int batchCount() const
    {
        return tessik::GetSqli(QStringLiteral("select count(*) from F_GroupPW"), conn());
    }
    qint64 lastBatch() const
    {
        return tessik::GetSqli(QStringLiteral("select max(GP_ID) from F_GroupPW"), conn());
    }
    // ry_no and ip_uuld of the batch's records, ordered by ry_no.
    QList<QStringList> shares(qint64 gpId, const QString &field = QStringLiteral("ip_uuld")) const
    {
        return rows(conn(),
                    QStringLiteral("select ry_no,") + field
                        + QStringLiteral(" from f_jijm where GP_ID=? order by ry_no"),
                    {gpId});
    }

    fixtures::HostFixture host;
    std::shared_ptr<tessik::RecordingMessages> messages;
    std::shared_ptr<tessik::RecordingProgress> progress;
    std::unique_ptr<korvex::QuivForm> form;
    bool opened = false;

private:
    QTemporaryDir m_settings;
};

// The allocation items of a page: captions stored under its page key.
inline void setPageItems(hostdb::Connection *conn, int page, const QString &captions)
{
    const QString key = korvex::AllocationPages::pageKeyFor(page);
    exec(conn, QStringLiteral("delete from tempconfig where key_name=?"), {key});
    exec(conn,
         QStringLiteral("insert into tempconfig (key_name,key_index,gridwidth) values (?,0,?)"),
         {key, captions});
}

// The personnel source of a page (0 人员, 1 出勤).
inline void setPersonSource(hostdb::Connection *conn, int page, int source)
{
    const QString key = QStringLiteral("Person_type") + QString::number(page);
    exec(conn, QStringLiteral("delete from tempconfig where key_name=?"), {key});
    exec(conn, QStringLiteral("insert into tempconfig (key_name,key_index) values (?,?)"),
         {key, source});
}

// The attendance sheet with rows of today for (ry_no, hours).
inline void makeAttendance(hostdb::Connection *conn, const QList<QPair<QString, double>> &hours)
{
    if (!conn->tableExists(QStringLiteral("F_Attendance")))
        exec(conn,
             QStringLiteral("create table F_Attendance (A_ID int IDENTITY(1,1), riqi datetime, "
                            "ry_no varchar(20), ry_name nvarchar(20), dept_name nvarchar(30), "
                            "dept_bjzu nvarchar(30), ry_xishu money, chuqin money, jiaban money)"));
    for (const auto &h : hours)
        exec(conn,
             QStringLiteral("insert into F_Attendance (riqi,ry_no,ry_name,dept_name,dept_bjzu,"
                            "ry_xishu,chuqin) select ?,ry_no,ry_name,dept_name,dept_bjzu,"
                            "ry_xishu,? from f_rfyr where ry_no=?"),
             {QDate::currentDate(), h.second, h.first});
}

} // namespace allocationtest
