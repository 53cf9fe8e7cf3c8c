/*
 * Builds the personnel lists, allocation pages and options without the real main window, and gives
 * tests short ways to act as the clerk. The constructor prepares the database first, then the
 * context's tables, then the tabs and the three objects, which know each other through plain
 * pointers. After that, the tab signals drive them as they would in the window. Tests steer
 * through the helpers and read the outcome from the tables, the datasets or the recorded messages.
 * The message and progress recorders and the settings folder are global to the host tools, so two
 * fixtures alive at once would share them.
 */
#pragma once
// The personnel lists, the allocation pages and the options built on plain tab controls the
// way the main window sets them up, over a fresh demo database with the module's columns and
// the context's temporary tables. Messages and progress are recorded.

#include <allocation/allocationpages.h>
#include <options/pluginoptions.h>
#include <personnel/personnellists.h>

#include <fixtures/hostfixture.h>
#include <host/db/dataset.h>
#include <host/db/datasource.h>
#include <host/tools/messages.h>
#include <host/tools/tools.h>
#include <host/widgets/entrypanel.h>
#include <host/widgets/grid.h>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace roomstest {

inline const QString kAdmin = QStringLiteral("系统管理员");

inline QString today()
{
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

// A failed statement marks the test as failed and leaves only this helper; the caller carries on
// with its next line.
inline void exec(hostdb::Connection *conn, const QString &sql, const hostdb::Params &params = {})
{
    const hostdb::DbResult r = conn->exec(sql, params);
    ASSERT_TRUE(r.ok) << r.describe().toStdString();
}

// Gives "<null>" both for a result without rows and for a NULL value, so neither can be mistaken
// for an empty string. Callers that go on with toInt() get 0 in these cases.
inline QString scalar(
    hostdb::Connection *conn, const QString &sql, const hostdb::Params &params = {})
{
    const hostdb::QueryResult r = conn->query(sql, params);
    EXPECT_TRUE(r.ok()) << r.result.describe().toStdString();
    if (r.rows.isEmpty() || r.rows.first().isEmpty() || r.rows.first().first().isNull())
        return QStringLiteral("<null>");
    return r.rows.first().first().toString();
}

// The attendance table as the attendance window makes and upgrades it.
inline void createAttendance(hostdb::Connection *conn)
{
    exec(conn,
        QStringLiteral("create table F_Attendance (At_ID int IDENTITY(1,1), riqi datetime, "
                       "ry_no varchar(20), ry_name nvarchar(20), dept_name nvarchar(30), "
                       "dept_bjzu nvarchar(30), ry_xishu money, chuqin money, jiaban money)"));
}

// Copies name, department and coefficient from the worker's row in f_rfyr. A number that isn't
// there inserts nothing and raises no error. The day must be in ISO form, such as 2024-03-05,
// which is what today() returns.
inline void addAttendance(hostdb::Connection *conn, const QString &day, const QString &ryNo,
    double chuqin, double jiaban = 0)
{
    exec(conn,
        QStringLiteral(
            "insert into F_Attendance (riqi,ry_no,ry_name,dept_name,dept_bjzu,ry_xishu,chuqin,"
            "jiaban) select :d,ry_no,ry_name,dept_name,dept_bjzu,ry_xishu,:c,:j from f_rfyr "
            "where ry_no=:n"),
        hostdb::Params(QVariantMap { { "d", QDate::fromString(day, Qt::ISODate) }, { "c", chuqin },
            { "j", jiaban }, { "n", ryNo } }));
}

// Inserts without looking for an existing row, so use it once per key, and before the pages read
// their settings, for instance from the prepare function of Rooms.
inline void setPageItems(hostdb::Connection *conn, const QString &key, const QString &items)
{
    exec(conn, QStringLiteral("insert into tempconfig (key_name,gridwidth) values (:k,:t)"),
        hostdb::Params(QVariantMap { { "k", key }, { "t", items } }));
}

class Rooms {
public:
    explicit Rooms(const QString &user = kAdmin,
        const std::function<void(hostdb::Connection *)> &prepare = {},
        hostdb::Dialect dialect = hostdb::Dialect::Server)
        : host(fixtures::HostFixtureOptions { dialect, true })
    {
        // The recorders are installed before any of the tested objects exist, so messages raised
        // while they are being built don't open a dialog.
        messages = std::make_shared<tessik::RecordingMessages>();
        progress = std::make_shared<tessik::RecordingProgress>();
        tessik::setMessages(messages);
        tessik::setProgress(progress);
        tessik::setSettingsFolder(m_settings.path());
        hostdb::Connection *c = host.conn();
        if (!c->columnExists(QStringLiteral("f_jijm"), QStringLiteral("GP_ID")))
            exec(c, QStringLiteral("alter table F_jijm add GP_ID int"));
        if (!c->columnExists(QStringLiteral("f_jijm"), QStringLiteral("jj_type")))
            exec(c, QStringLiteral("alter table F_jijm add jj_type varchar(20)"));
        // Runs after the two columns are there and before the context's tables are copied, so
        // changes to f_rfyr made here reach the snapshot. Changes made after construction do not.
        if (prepare)
            prepare(c);

        ctx.conn = c;
        ctx.user = user;
        ctx.caption = korvex::kModuleCaption;
        // The loop variable is a reference, so the random names land in the context itself. They
        // must be set before the statements below, which build their SQL from them.
        for (QString &t : ctx.tables)
            t = tessik::TableNameRand(c);
        // The condition 1=2 is never true: the statement creates the table with the columns of
        // f_jijm and no rows.
        exec(c,
            QStringLiteral("select  * into ") + ctx.inputTable()
                + QStringLiteral(" from f_jijm where 1=2"));
        exec(c,
            QStringLiteral("select * into ") + ctx.snapshotTable()
                + QStringLiteral(" from f_rfyr where (UnUsed=0 or UnUsed is null)"));
        exec(c,
            QStringLiteral("alter table ") + ctx.snapshotTable()
                + QStringLiteral(" add chuqin money"));
        exec(c,
            QStringLiteral("alter table ") + ctx.snapshotTable()
                + QStringLiteral(" add jiaban money"));
        // Comes after chuqin and jiaban were added to the snapshot, so that the selected table
        // gets both columns as well; it starts without rows.
        exec(c,
            QStringLiteral("select * into ") + ctx.selectedTable() + QStringLiteral(" from ")
                + ctx.snapshotTable() + QStringLiteral(" where 1=2"));

        window.resize(1400, 820);
        auto *layout = new QHBoxLayout(&window);
        pc1 = new QTabWidget(&window);
        pc1->setObjectName(QStringLiteral("PageControl1"));
        for (int i = 0; i < 7; ++i)
            pc1->addTab(new QWidget, korvex::AllocationPages::pageCaption(i));
        pc2 = new QTabWidget(&window);
        pc2->setObjectName(QStringLiteral("PageControl2"));
        for (const char *caption : { "备选人员区", "已选择人员", "选项设置", "自定义分组", "选项" })
            pc2->addTab(new QWidget, QString::fromUtf8(caption));
        layout->addWidget(pc1, 3);
        layout->addWidget(pc2, 2);

        // The order follows the constructor arguments: the pages need the lists, and the options
        // need both. The lists need the pages in turn, which don't exist yet, so setHost hands
        // them over at the end.
        personnel = std::make_unique<korvex::PersonnelLists>(ctx, pc2);
        pages
            = std::make_unique<korvex::AllocationPages>(ctx, pc1, personnel.get(), pc2->widget(2));
        // The callback only counts, so a test can see a request to close in closes while the
        // window stays usable.
        options = std::make_unique<korvex::PluginOptions>(
            ctx, pages.get(), personnel.get(), pc2->widget(4), [this] { ++closes; });
        personnel->setHost(pages.get());
        // The window wires the tab controls to the handlers.
        QObject::connect(
            pc1, &QTabWidget::currentChanged, pages.get(), [this] { pages->PageControl1Change(); });
        // Both signals are connected after the tabs were added, because adding the first tab
        // already emits currentChanged. That is why the first page change is called by hand
        // further down, once the input record and the queries are ready.
        QObject::connect(pc2, &QTabWidget::currentChanged, personnel.get(),
            [this] { personnel->PageControl2Change(); });
        pages->initInputRecord();
        personnel->initQueries();
        pages->PageControl1Change();
        window.show();
        // Drops whatever was reported during the set-up, so tests count only the messages they
        // cause.
        messages->clear();
    }
    ~Rooms()
    {
        // The widgets go first, so no list outlives the datasets it shows.
        qDeleteAll(window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
        // The three objects go in the reverse order of their making, as the later ones hold
        // pointers to the earlier ones.
        options.reset();
        pages.reset();
        personnel.reset();
        // Fresh recorders replace the ones this fixture shared with the host tools, so what is
        // reported later doesn't land in them.
        tessik::setMessages(std::make_shared<tessik::RecordingMessages>());
        tessik::setProgress(std::make_shared<tessik::RecordingProgress>());
    }

    hostdb::Connection *conn() const { return host.conn(); }

    // The clerk clicks an allocation page's tab.
    void page(int index)
    {
        // QTabWidget emits nothing when the index stays the same, so the handler is called
        // directly in that case; a click on the open tab would otherwise have no effect.
        if (pc1->currentIndex() == index)
            pages->PageControl1Change();
        else
            pc1->setCurrentIndex(index);
    }
    void personnelTab(int index)
    {
        if (pc2->currentIndex() == index)
            personnel->PageControl2Change();
        else
            pc2->setCurrentIndex(index);
    }
    QLineEdit *field(const QString &name) const
    {
        QLineEdit *e = pages->numberField(name);
        EXPECT_NE(e, nullptr) << name.toStdString();
        return e;
    }
    QString text(const QString &name) const
    {
        return field(name) ? field(name)->text() : QString();
    }
    // Types a whole text into a number field.
    void type(const QString &name, const QString &text)
    {
        if (QLineEdit *e = field(name)) {
            e->setFocus();
            e->selectAll();
            // setText emits neither textEdited nor editingFinished, so the end of the typing is
            // signalled by hand on the next line.
            e->setText(text);
            emit e->editingFinished();
        }
    }
    void input(const QString &field, const QString &text)
    {
        tessik::FieldEditor *editor = pages->inputPanel()->editor(field);
        ASSERT_NE(editor, nullptr) << field.toStdString();
        editor->setText(text);
    }
    // Finds the row by the worker's number, trimmed because the column may be padded with blanks.
    // Gives -1 for an unknown number or a grid without a dataset.
    static int rowOf(tessik::Grid *grid, const QString &ryNo)
    {
        hostdb::Dataset *ds = grid->dataset();
        if (!ds)
            return -1;
        const int col = ds->fieldIndex(QStringLiteral("人员编号"));
        for (int r = 0; r < ds->rowCount(); ++r)
            if (ds->value(r, col).toString().trimmed() == ryNo)
                return r;
        return -1;
    }
    // Ticks workers in a grid; the cursor ends on the last one; the mouse-up follows.
    void tick(tessik::Grid *grid, const QStringList &ryNos)
    {
        grid->clearSelection();
        for (const QString &no : ryNos) {
            const int row = rowOf(grid, no);
            ASSERT_GE(row, 0) << no.toStdString();
            grid->setRowSelected(row, true);
            grid->dataset()->setCurrentRow(row);
        }
        emit grid->mouseUp();
    }
    void tickCandidates(const QStringList &ryNos) { tick(personnel->candidateGrid(), ryNos); }
    void copy(const QStringList &ryNos)
    {
        tickCandidates(ryNos);
        // The double click handler copies the ticked workers, so the ticking has to come first,
        // and each number must be in the candidate list.
        personnel->DBGridEhDblClick();
    }
    // Types into a worker grid's cell and posts it (empty text empties the cell).
    static void cell(
        tessik::Grid *grid, const QString &ryNo, const QString &column, const QString &text)
    {
        hostdb::Dataset *ds = grid->dataset();
        const int row = rowOf(grid, ryNo);
        ASSERT_GE(row, 0);
        ASSERT_TRUE(ds->setCurrentRow(row));
        ASSERT_TRUE(ds->edit());
        // An empty text is passed as a null value, so the field becomes NULL and not an empty
        // string or 0.
        ASSERT_TRUE(ds->setValue(column, text.isEmpty() ? QVariant() : QVariant(text)));
        ASSERT_TRUE(ds->post()) << ds->lastError().describe().toStdString();
    }
    int selectedRows() const
    {
        // Counts in the table itself, so the result doesn't depend on what the selected list
        // currently shows.
        return scalar(conn(), QStringLiteral("select count(*) from ") + ctx.selectedTable())
            .toInt();
    }
    int countOf(const QString &text) const
    {
        int n = 0;
        // Counts messages, not occurrences: a message that holds the text twice adds 1.
        for (const QString &t : messages->texts())
            n += t.contains(text) ? 1 : 0;
        return n;
    }

private:
    // Declared first and so destroyed last: the folder is still there while the other members are
    // being torn down.
    QTemporaryDir m_settings;

public:
    // Stands before the window and the three objects, so the connection they work on outlives them
    // when the members are destroyed in reverse order.
    fixtures::HostFixture host;
    korvex::PluginContext ctx;
    std::shared_ptr<tessik::RecordingMessages> messages;
    std::shared_ptr<tessik::RecordingProgress> progress;
    QWidget window;
    QTabWidget *pc1 = nullptr;
    QTabWidget *pc2 = nullptr;
    std::unique_ptr<korvex::PersonnelLists> personnel;
    std::unique_ptr<korvex::AllocationPages> pages;
    std::unique_ptr<korvex::PluginOptions> options;
    int closes = 0;
};

} // namespace roomstest
