/*
 * Adds a query and an export button to the attendance sheet and a report page with a date range,
 * and keeps the report's template in f_sqlcase. Sheet and report share one dataset: a handler
 * builds a statement, openSheet loads it into the window's sheet, and showReport then draws the
 * report from those same rows. A query on the report page therefore also replaces what the sheet
 * shows. The constructor builds the controls and sets the range without querying; install needs
 * the window's context and connection, and brings in the template and the column captions.
 */
#include "attendancereport.h"
#include "attendance.h"
#include "attendanceops.h"
#include "conditiondialog.h"

#include <host/db/dataset.h>
#include <host/report/report.h>
#include <host/report/reportpreview.h>
#include <host/tools/messages.h>
#include <host/tools/tools.h>
#include <host/widgets/datetyping.h>
#include <host/widgets/grid.h>
#include <host/widgets/navigator.h>
#include <host/widgets/filedialogs.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QStringDecoder>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace korvex::attendance {

namespace {

// The name under which the report gets the sheet's rows.
const QString kDataset = QStringLiteral("frxDBDataset1");
// Identifies the report's row in f_sqlcase. It begins with a space because it is appended directly
// to a select and to an update. The insert in installReport writes the same three values, so a
// change here must be made there too, or the new row would not be found again.
const QString kRowWhere = QStringLiteral(
    " where script_type='固定报表' and script_name='员工出勤一览表' and script_table='f_jijm'");
const QString kDone = QStringLiteral("数据导出完毕，文件位置");

// Searches the nested layouts depth first for the box that holds the widget directly, since only
// that box can insert a neighbour beside it. Items that are no layouts give a null layout, which
// ends that branch at once.
QBoxLayout *layoutOf(QLayout *layout, QWidget *widget)
{
    if (!layout)
        return nullptr;
    if (auto *box = qobject_cast<QBoxLayout *>(layout); box && box->indexOf(widget) >= 0)
        return box;
    for (int i = 0; i < layout->count(); ++i)
        if (QBoxLayout *found = layoutOf(layout->itemAt(i)->layout(), widget))
            return found;
    return nullptr;
}

// "." and the suffix when the name does not end in it (compared without regard to case).
QString withSuffix(const QString &chosen, const QString &suffix)
{
    // With the suffix "pdf", "a" becomes "a.pdf" and "a.PDF" stays as it is. Another known ending
    // is not replaced: "a.xls" with "xlsx" becomes "a.xls.xlsx".
    if (chosen.right(suffix.size()).compare(suffix, Qt::CaseInsensitive) == 0)
        return chosen;
    return chosen + QLatin1Char('.') + suffix;
}

} // namespace

// --- statements ----------------------------------------------------------------------------

QString conditionQuerySql(const QString &snapshot, const QString &condition)
{
    QString sql = QStringLiteral("select * from F_Attendance where riqi=:d and ry_no in (select ry_no from ")
        + snapshot + QLatin1Char(')');
    // The condition stands outside the subquery, so it speaks of columns of F_Attendance; the one
    // given to generateDay speaks of personnel columns.
    if (!condition.trimmed().isEmpty())
        sql += QStringLiteral(" and ") + condition.trimmed();
    return sql;
}

// Both dates belong to the range. The order by must stay the last part of the text, because
// rangeCountSql cuts everything from there on.
QString rangeSql(bool access, int mode, const QString &snapshot)
{
    const QString range = (access ? QStringLiteral(" riqi >= :d1 and riqi<= :d2")
                                  : QStringLiteral(" riqi between :d1 and :d2"))
        + QStringLiteral(" and ry_no in (select ry_no from ") + snapshot
        + QStringLiteral(")  order by dept_name,ry_no");
    switch (mode) {
    case 1:
        return QStringLiteral("select * from F_Attendance where  chuqin=:n and ") + range;
    case 2:
        // An empty attendance satisfies neither comparison, so this mode lists only entered values
        // that differ from :n. The corresponding mode of displaySql includes the empty ones.
        return QStringLiteral("select * from F_Attendance where  (chuqin<:n or chuqin>:n) and ") + range;
    default:
        return QStringLiteral("select * from F_Attendance where ") + range;
    }
}

// Sets no day, so it covers the whole history of the snapshot's persons unless the condition
// itself names a period. The statement has no parameters.
QString conditionPreviewSql(const QString &snapshot, const QString &condition)
{
    QString sql = QStringLiteral("select * from F_Attendance where ry_no in (select ry_no from ")
        + snapshot + QLatin1Char(')');
    if (!condition.trimmed().isEmpty())
        sql += QStringLiteral(" and ") + condition.trimmed();
    return sql;
}

// Derived from rangeSql, so that the number counted is always the number the range would show, and
// it takes the same parameters. Only the outer select is rewritten, since the subquery begins with
// "select ry_no". The order by is cut because ordering by plain columns does not go with a bare
// count, and SQL Server refuses it.
QString rangeCountSql(bool access, int mode, const QString &snapshot)
{
    QString sql = rangeSql(access, mode, snapshot);
    sql.replace(QStringLiteral("select * from"), QStringLiteral("select count(*) from"));
    const qsizetype order = sql.lastIndexOf(QStringLiteral("order by"));
    if (order >= 0)
        sql.truncate(order);
    return sql.trimmed();
}

QString proposedExportName(int tag, const QDate &day)
{
    // The day is written with hyphens, which file names allow, and with the year first, so that
    // exported files sort by day.
    return (tag == 2 ? QStringLiteral("临时输出") : QStringLiteral("出勤明细表"))
        + day.toString(QStringLiteral("yyyy-MM-dd"));
}

// --- the stored report ---------------------------------------------------------------------

QString shippedReportFile()
{
    // The folder from the environment variable comes before the data folder beside the program,
    // and the first one holding the file wins. With neither, the result is empty, which
    // installReport takes as having no fallback.
    QStringList folders;
    const QByteArray dataDir = qgetenv("KORVEX_DATA_DIR");
    if (!dataDir.isEmpty())
        folders << QString::fromLocal8Bit(dataDir);
    // applicationDirPath needs an application object, so this folder is left out when none exists.
    if (QCoreApplication::instance())
        folders << QCoreApplication::applicationDirPath() + QStringLiteral("/data");
    for (const QString &folder : std::as_const(folders))
        if (const QFileInfo info(folder + QLatin1Char('/') + kReportFile); info.isFile())
            return info.absoluteFilePath();
    return QString();
}

namespace {

// Reads every row that matches, not only the first, so that installReport can compare them all
// after saving. A row with an empty text still counts as found: it has to be updated, not inserted
// a second time. When the query fails, texts and found keep their former values.
bool storedReport(hostdb::Connection *conn, QStringList *texts, bool *found, QString *error)
{
    const hostdb::QueryResult r
        = conn->query(QStringLiteral("select report from f_sqlcase") + kRowWhere);
    if (!r.ok()) {
        *error = r.result.describe();
        return false;
    }
    *found = !r.rows.isEmpty();
    texts->clear();
    for (const QVariantList &row : r.rows)
        *texts << row.value(0).toString();
    return true;
}

} // namespace

// Works in two stages. A template file lying in the folder is first checked, saved to f_sqlcase,
// read back and then deleted; after that the stored text is loaded into the report. A problem with
// the file is told in the message but does not stop the second stage, so the template stored
// before remains in use.
ReportInstall installReport(hostdb::Connection *conn, const QString &folder, tessik::Report *report,
    const QString &fallbackFile)
{
    ReportInstall out;
    if (!conn || !report)
        return out;
    QStringList texts;
    bool rowFound = false;
    QString error;
    storedReport(conn, &texts, &rowFound, &error);

    const QString path = QDir(folder).filePath(kReportFile);
    // No file is the ordinary case and gives no message; the stored template is then simply
    // loaded.
    if (QFileInfo(path).isFile()) {
        out.fileFound = true;
        QFile file(path);
        QString text;
        bool readable = false;
        if (!file.open(QIODevice::ReadOnly)) {
            out.message = QStringLiteral("报表文件“%1”不能读取（%2），没有导入，文件留在原处。")
                              .arg(kReportFile, file.errorString());
        } else {
            const QByteArray bytes = file.readAll();
            file.close();
            // The decoder reports bad bytes only after it has converted them, so hasError is asked
            // after the text has been assigned.
            QStringDecoder decode(QStringDecoder::Utf8);
            text = decode(bytes);
            QString why;
            // The text is tried on a separate report object, so that an invalid file leaves the
            // caller's report untouched.
            tessik::Report check;
            if (decode.hasError())
                out.message = QStringLiteral("报表文件“%1”不是UTF-8文本，没有导入，文件留在原处。").arg(kReportFile);
            else if (!check.loadFromText(text, &why))
                out.message = QStringLiteral("报表文件“%1”不是有效的报表模板，没有导入，文件留在原处。\r%2")
                                  .arg(kReportFile, why);
            else
                readable = true;
        }
        if (readable) {
            // The template goes in as a parameter, so quotes inside it cannot end the SQL string.
            const hostdb::Params text1(QVariantMap { { QStringLiteral("r"), text } });
            // The update changes every row that matches, which is why the check below compares all
            // the rows read back and not just one.
            const hostdb::DbResult w = rowFound
                ? conn->exec(QStringLiteral("update f_sqlcase set report=:r") + kRowWhere, text1)
                : conn->exec(QStringLiteral("insert into f_sqlcase (table_caption,script_table,script_name,"
                                            "script_type,report) values ('计件管理','f_jijm','员工出勤一览表',"
                                            "'固定报表',:r)"),
                      text1);
            // Read back: the file goes only when every row holds exactly its text.
            QStringList back;
            bool again = false;
            if (!w.ok) {
                out.message = QStringLiteral("报表文件“%1”不能保存到报表库（%2），没有导入，文件留在原处。")
                                  .arg(kReportFile, w.describe());
            } else if (!storedReport(conn, &back, &again, &error) || !again
                || std::any_of(back.cbegin(), back.cend(), [&](const QString &t) { return t != text; })) {
                out.message = QStringLiteral("报表文件“%1”保存后读回的内容不一致，文件留在原处。%2")
                                  .arg(kReportFile, error);
            } else {
                out.stored = true;
                // Loading below works on this list, so the template just imported takes effect in
                // the same run.
                texts = back;
                // Deleting comes last, when the database is known to hold the text. If it fails,
                // the import still stands, and the file is found and imported again the next time.
                if (QFile::remove(path))
                    out.fileRemoved = true;
                else
                    out.message = QStringLiteral("报表文件“%1”已导入，但不能删除（%2）。")
                                      .arg(kReportFile, QFile(path).errorString());
            }
        }
    }

    // Should several rows match, the first one is used.
    const QString stored = texts.isEmpty() ? QString() : texts.first();
    if (!stored.trimmed().isEmpty()) {
        report->clear();
        QString why;
        out.loaded = report->loadFromText(stored, &why);
        // An earlier message about the file has priority and is not overwritten.
        if (!out.loaded && out.message.isEmpty())
            out.message = QStringLiteral("报表“%1”的模板有误：%2").arg(kReportName, why);
    } else if (!fallbackFile.isEmpty() && report->isEmpty()) {
        // The shipped file is used only when nothing is stored and the report is still empty. It
        // is not written to f_sqlcase, and it does not stand in for a stored template that fails
        // to load.
        out.loaded = report->loadFromFile(fallbackFile);
    }
    return out;
}

// --- the page -----------------------------------------------------------------------------

AttendanceReport::AttendanceReport(TAttendance *window)
    : QObject(window)
    , m_window(window)
{
    setObjectName(QStringLiteral("AttendanceReport"));
    TAttendance &w = *window;

    // The sheet page's toolbar: "查询" after the navigator, "导出" before "打印".
    auto *print = w.findChild<QPushButton *>(QStringLiteral("ToolButton1"));
    // If the print button or its box layout is not found, the two extra buttons are left out and
    // the report page is still built.
    if (QBoxLayout *bar = print ? layoutOf(print->parentWidget()->layout(), print) : nullptr) {
        auto *query = new QPushButton(QStringLiteral("查询"), print->parentWidget());
        query->setObjectName(QStringLiteral("ToolButton9"));
        // indexOf gives -1 when the navigator is not in this bar; the button then goes to the
        // front.
        const int nav = bar->indexOf(w.m_navigator);
        bar->insertWidget(nav >= 0 ? nav + 1 : 0, query);
        auto *exportButton = new QPushButton(QStringLiteral("导出"), print->parentWidget());
        exportButton->setObjectName(QStringLiteral("ToolButton6"));
        exportButton->setProperty("tag", 0);
        // The position of the print button is looked up again here, because inserting the query
        // button has shifted it.
        bar->insertWidget(bar->indexOf(print), exportButton);
        connect(query, &QPushButton::clicked, this, &AttendanceReport::ToolButton9Click);
        connect(exportButton, &QPushButton::clicked, this, [this] { ToolButton6Click(0); });
    }

    // The page "报表查询": the toolbar with the date range and the buttons, the preview.
    auto *page = new QWidget(w.m_pages);
    page->setObjectName(QStringLiteral("TabSheet3"));
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(2, 2, 2, 2);
    m_toolbar = new QWidget(page);
    m_toolbar->setObjectName(QStringLiteral("ToolBar1"));
    auto *bar = new QHBoxLayout(m_toolbar);
    bar->setContentsMargins(2, 2, 2, 2);
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    // Builds both date fields alike, so they share the event filter and the change handler, and a
    // change to either one runs the query over the whole range.
    auto picker = [&](const QString &name) {
        auto *e = new QDateEdit(m_toolbar);
        e->setObjectName(name);
        e->setLocale(chinese);
        e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        e->setCalendarPopup(true);
        e->calendarWidget()->setLocale(chinese);
        e->calendarWidget()->setFirstDayOfWeek(Qt::Monday);
        e->calendarWidget()->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        // A typed date counts when it is complete (Enter or leaving the field).
        e->setKeyboardTracking(false);
        e->installEventFilter(this);
        // A click chooses the whole part of the date under it (year, month or day), so that
        // the digits typed next replace it.
        if (auto *line = e->findChild<QLineEdit *>())
            line->installEventFilter(this);
        tessik::typeDatesAsWritten(e);
        connect(e, &QDateEdit::dateChanged, this, &AttendanceReport::DateTimePickerChange);
        return e;
    };
    m_from = picker(QStringLiteral("DateTimePicker1"));
    m_to = picker(QStringLiteral("DateTimePicker2"));
    bar->addWidget(m_from);
    bar->addWidget(new QLabel(QStringLiteral("--"), m_toolbar));
    bar->addWidget(m_to);
    auto button = [&](const QString &name, const QString &caption) {
        auto *b = new QPushButton(caption, m_toolbar);
        b->setObjectName(name);
        bar->addWidget(b);
        return b;
    };
    m_design = button(QStringLiteral("ToolButtonDesign"), QStringLiteral("修改"));
    QPushButton *byCondition = button(QStringLiteral("ToolButtonCondition"), QStringLiteral("按条件预览"));
    QPushButton *printReport = button(QStringLiteral("ToolButtonPrint"), QStringLiteral(" 打印 "));
    QPushButton *exportReport = button(QStringLiteral("ToolButtonExport"), QStringLiteral("导出"));
    bar->addStretch();
    connect(m_design, &QPushButton::clicked, this, &AttendanceReport::ToolButton2Click);
    connect(byCondition, &QPushButton::clicked, this, &AttendanceReport::ToolButton3Click);
    connect(printReport, &QPushButton::clicked, this, &AttendanceReport::ToolButton4Click);
    connect(exportReport, &QPushButton::clicked, this, &AttendanceReport::ToolButton5Click);
    // Presses on the bar itself (and on its label, which passes them on).
    m_toolbar->installEventFilter(this);
    col->addWidget(m_toolbar);

    m_preview = new tessik::ReportPreview(page);
    col->addWidget(m_preview, 1);
    w.m_pages->addTab(page, QStringLiteral("报表查询"));
    // The toolbar is the context object of the connection, so the connection ends with it and the
    // lambda never runs on a deleted bar.
    connect(w.m_pages, &QTabWidget::currentChanged, m_toolbar, [this] { m_toolbar->update(); });

    m_report = new tessik::Report(this);
    // The report is tied to the sheet's own dataset and not to a copy, so whatever openSheet loads
    // is what the report prints.
    m_report->setDataset(kDataset, w.m_sheet);
    // The report keeps its statement's order (department, number) whatever title the clerk
    // clicks on the sheet that holds its rows.
    m_report->setRowOrder(tessik::ReportRowOrder::Statement);
    m_report->setPreview(m_preview);
    // Comes after both pickers exist, and blocks their signals, so that opening the window does
    // not already start a range query.
    resetRange();
}

// Does nothing without a context and a connection; setCaptions relies on this test and uses both
// without asking again. The template file is looked for in the current directory.
ReportInstall AttendanceReport::install()
{
    const PluginContext *ctx = m_window->m_ctx;
    if (!ctx || !ctx->conn)
        return {};
    const ReportInstall r = installReport(ctx->conn, QDir::currentPath(), m_report, shippedReportFile());
    if (!r.message.isEmpty())
        tessik::AlertMess(QStringLiteral("提示："), r.message);
    setCaptions();
    return r;
}

void AttendanceReport::setCaptions()
{
    // Captions are read from f_system by field name, with spaces around both parts removed. If a
    // field is listed twice, the later row wins.
    QHash<QString, QString> captions;
    const hostdb::QueryResult r = m_window->m_ctx->conn->query(
        QStringLiteral("select field_name,field_caption from f_system where table_name=:t"),
        hostdb::Params(QVariantMap { { QStringLiteral("t"), kTable } }));
    for (const QVariantList &row : r.rows)
        captions.insert(row.value(0).toString().trimmed(), row.value(1).toString().trimmed());
    m_report->setFieldCaptions(captions);
}

// Sets the last 31 days, today and the 30 before it. The signals are blocked because each setDate
// would otherwise start a query of its own. The shown dates are stored along with it, so that a
// refused range has something to go back to.
void AttendanceReport::resetRange()
{
    const QSignalBlocker a(m_from), b(m_to);
    const QDate today = QDate::currentDate();
    m_from->setDate(today.addDays(-30));
    m_to->setDate(today);
    m_shownFrom = m_from->date();
    m_shownTo = m_to->date();
}

// Decides whether a range query may run. The rows are counted first, and the user is asked only
// when there are many; any answer other than yes means no.
bool AttendanceReport::rangeAnswered(const QString &countSql, const QVariantMap &params)
{
    hostdb::Connection *conn = m_window->m_ctx->conn;
    const int stored = tessik::GetConfigParaI(kRangeRowsKey, QString(), conn);
    // A stored limit of 0 or less counts as not set and gives way to the default.
    const int limit = stored > 0 ? stored : kDefaultRangeRows;
    const hostdb::QueryResult r = conn->query(countSql, hostdb::Params(params));
    if (!r.ok() || r.rows.isEmpty())
        return true;   // the query itself then says what is wrong
    const qlonglong rows = r.rows.first().value(0).toLongLong();
    // The limit itself still passes without a question: with a limit of 5000, 5000 rows are shown
    // at once and 5001 ask.
    if (rows <= limit)
        return true;
    return tessik::messages().messageDlg(
               QStringLiteral("所选日期范围内共有 %1 条出勤记录，超过 %2 条，显示报表需要较长时间。\r确定要查询吗？")
                   .arg(rows)
                   .arg(limit),
               tessik::MsgType::Confirmation, tessik::Yes | tessik::No, tessik::No)
        == tessik::Yes;
}

// Replaces the sheet's statement and rows. The order matters: close, drop the old sort if wanted,
// set the statement, set its parameters, open. The result tells the callers whether the report may
// be drawn from the new rows.
bool AttendanceReport::openSheet(const QString &sql, const QVariantMap &params, bool reportOrder)
{
    TAttendance &w = *m_window;
    hostdb::Dataset *sheet = w.m_sheet;
    sheet->close();
    if (reportOrder) {
        // The report's rows come in its statement's order, not in the order of the title the
        // clerk last clicked on the sheet (the sheet's sort would be kept over the new rows).
        sheet->setSort(QString());
        // The markers are removed along with the sort, or a title would still point to an order
        // the rows no longer have.
        for (int c = 0; c < w.m_grid->columnCount(); ++c)
            w.m_grid->setSortMarker(c, tessik::SortMarker::None);
    }
    sheet->setSql(sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        sheet->setParam(it.key(), it.value());
    const bool ok = sheet->open();
    if (!ok)
        tessik::AlertMess(QString(), sheet->lastError().describe());
    // Done after a failed open as well, so that columns and totals match whatever the sheet now
    // holds.
    w.fitColumns();
    w.m_grid->recalcFooters();
    return ok;
}

void AttendanceReport::showReport()
{
    // A report that cannot be prepared shows a blank page; nothing more is said.
    m_report->setVariable(QStringLiteral("date1"), m_from->date().toString(QStringLiteral("yyyy-MM-dd")));
    // Both variables come from the pickers, also after a preview by condition, whose rows are not
    // bound to these dates.
    m_report->setVariable(QStringLiteral("date2"), m_to->date().toString(QStringLiteral("yyyy-MM-dd")));
    m_report->showReport();
}

void AttendanceReport::ToolButton9Click()
{
    TAttendance &w = *m_window;
    // openSheet closes the dataset the clerk may be editing, so the window's pending changes are
    // dealt with first, and a false from pendingSaved ends the query here.
    if (!w.m_ctx || !w.m_ctx->conn || !w.pendingSaved())
        return;
    QString condition;
    // A set m_asker takes the place of the dialog. Both ways fill in the condition and return
    // false when the query is not to run.
    const bool ok = w.m_asker ? w.m_asker(&condition)
                              : TForm4::ask(&w, QStringLiteral("查询条件"), kTable, w.m_ctx->conn,
                                    w.m_ctx->user, &condition);
    if (!ok)
        return;
    // Stays on the window's current day; the condition only narrows that day's rows.
    openSheet(conditionQuerySql(w.m_ctx->snapshotTable(), condition),
        { { QStringLiteral("d"), w.day() } });
}

// Runs for either picker. Everything that can stop the query, such as unsaved input, an unusable
// count or a refused range, is settled before openSheet closes the rows on display. A start later
// than the end matches no rows, and the count of 0 raises no question.
void AttendanceReport::DateTimePickerChange()
{
    TAttendance &w = *m_window;
    if (!w.m_ctx || !w.m_ctx->conn || !w.pendingSaved())
        return;
    // checkedId is -1 when no display button is chosen, which becomes mode 0, all rows.
    const int mode = qMax(0, w.m_display->checkedId());
    QVariantMap params { { QStringLiteral("d1"), m_from->date() }, { QStringLiteral("d2"), m_to->date() } };
    if (mode != 0) {
        double n = 0;
        if (!countValue(w.countText(), &n))
            return; // the statement needs a number; the sheet and the report stay as they are
        // Only modes 1 and 2 have :n in their statement, so the value is added only for them.
        params.insert(QStringLiteral("n"), n);
    }
    const bool access = w.m_ctx->conn->dialect() == hostdb::Dialect::Desktop;
    // A range of more rows than the set number asks first; "否" puts the dates back.
    if (!rangeAnswered(rangeCountSql(access, mode, w.m_ctx->snapshotTable()), params)) {
        // Without the blockers, putting the dates back would call this handler again for each
        // picker that changes, and the question would return.
        const QSignalBlocker a(m_from), b(m_to);
        m_from->setDate(m_shownFrom);
        m_to->setDate(m_shownTo);
        return;
    }
    // The dates are remembered once the range is accepted, before the sheet opens. A later refusal
    // goes back to this range even if opening it fails.
    m_shownFrom = m_from->date();
    m_shownTo = m_to->date();
    if (openSheet(rangeSql(access, mode, w.m_ctx->snapshotTable()), params, true))
        showReport();
}

// Uses neither the pickers nor the question about many rows: the condition alone decides how much
// is read. The rows are loaded without the sheet's sort, as for a range.
void AttendanceReport::ToolButton3Click()
{
    TAttendance &w = *m_window;
    if (!w.m_ctx || !w.m_ctx->conn || !w.pendingSaved())
        return;
    QString condition;
    const bool ok = w.m_asker ? w.m_asker(&condition)
                              : TForm4::ask(&w, QStringLiteral("查询条件"), kTable, w.m_ctx->conn,
                                    w.m_ctx->user, &condition);
    if (!ok)
        return;
    if (openSheet(conditionPreviewSql(w.m_ctx->snapshotTable(), condition), {}, true))
        showReport();
}

void AttendanceReport::ToolButton4Click() { m_report->print(m_window); }

void AttendanceReport::ToolButton2Click() { m_report->design(m_window); }

void AttendanceReport::ToolButton5Click()
{
    QString file;
    int index = 0;
    if (!askSave(tessik::Report::exportFilter(), kReportName, &file, &index))
        return;
    static const QString suffixes[] = { QStringLiteral("xls"), QStringLiteral("xlsx"), QStringLiteral("pdf") };
    // The filter index counts from 1, so 1 gives xls, 2 xlsx and 3 pdf. The bounds keep the array
    // access valid for other numbers: 0 becomes 1 and so xls.
    file = withSuffix(file, suffixes[qBound(1, index, 3) - 1]);
    const tessik::ExportResult r = m_report->exportToFile(file);
    if (!r.ok) {
        tessik::AlertMess(QStringLiteral("提示"), r.error);
        return;
    }
    tessik::AlertMess(QStringLiteral("提示"), kDone + file);
}

// Tag 0 exports the sheet's own grid whatever grid is passed; with any other tag the caller has to
// supply one, and without it nothing happens. The tag also selects the proposed file name.
void AttendanceReport::ToolButton6Click(int tag, tessik::Grid *grid)
{
    TAttendance &w = *m_window;
    if (tag == 0)
        grid = w.m_grid;
    if (!grid || !w.m_ctx)
        return;
    QString file;
    int index = 0;
    if (!askSave(tessik::exportDialogFilter(), proposedExportName(tag, w.day()), &file, &index))
        return;
    // The file name below is completed from the format, so an undecided Auto is settled as Xls
    // first.
    tessik::ExportFormat format = tessik::exportFormatOfFilter(index);
    if (format == tessik::ExportFormat::Auto)
        format = tessik::ExportFormat::Xls;
    file = tessik::exportFileName(file, format);
    const tessik::ExportResult r = tessik::exportGrid(grid, file, format);
    if (!r.ok) {
        tessik::AlertMess(QStringLiteral("提示"), r.error);
        return;
    }
    tessik::AlertMess(QStringLiteral("提示"), kDone + file);
    // A set m_opener receives the file in place of the usual opening. This comes after the
    // message, so the clerk has read the location by then.
    if (m_opener)
        m_opener(file);
    else
        tessik::openExportedFile(file);
}

// A middle press on the bar by an administrator shows the design button; a press with another
// button, or by anyone else, hides it.
void AttendanceReport::ToolBar1MouseDown(Qt::MouseButton button)
{
    const PluginContext *ctx = m_window->m_ctx;
    m_design->setVisible(button == Qt::MiddleButton && ctx && ctx->isAdmin());
}

// Serves three kinds of objects: the date pickers for the Enter key, their inner line edits for
// mouse clicks, and the toolbar for the press that shows or hides the design button.
bool AttendanceReport::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in a date picker takes the typed date and stays there (the window would press
    // its default button with it).
    if (event->type() == QEvent::KeyPress && (watched == m_from || watched == m_to)) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // With keyboard tracking off, this is the moment the typed date takes effect: if it
            // differs, dateChanged fires and the range is queried. Returning true keeps the key
            // from travelling on to the window.
            static_cast<QDateEdit *>(watched)->interpretText();
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::MouseButtonRelease && watched->parent()
        && (watched->parent() == m_from || watched->parent() == m_to)) {
        auto *edit = static_cast<QDateEdit *>(watched->parent());
        // Put off until the event loop runs again, because the line edit still has to handle this
        // release and would set its own cursor over the selection. With the picker as context, the
        // call is dropped if the picker is deleted meanwhile.
        QTimer::singleShot(0, edit, [edit] { edit->setSelectedSection(edit->currentSection()); });
        return false;
    }
    // The press is only observed here and goes on to the base class, so the bar still handles it
    // as usual.
    if (watched == m_toolbar && event->type() == QEvent::MouseButtonPress)
        ToolBar1MouseDown(static_cast<QMouseEvent *>(event)->button());
    return QObject::eventFilter(watched, event);
}

bool AttendanceReport::askSave(const QString &filter, const QString &proposed, QString *file, int *filterIndex)
{
    // A set m_saveAsker answers in place of the dialog and must fill in the same two values, file
    // and filter index.
    if (m_saveAsker)
        return m_saveAsker(filter, proposed, file, filterIndex);
    // Qt's own dialog, so that it looks the same everywhere and a script can answer it.
    QFileDialog dialog(m_window, QStringLiteral("另存为"), QDir::currentPath(), filter);
    dialog.setObjectName(QStringLiteral("SaveDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.selectFile(proposed);
    if (tessik::execFileDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    *file = dialog.selectedFiles().first();
    *filterIndex = dialog.nameFilters().indexOf(dialog.selectedNameFilter()) + 1;
    // The index handed back counts from 1 and is 0 when the chosen filter is not in the list.
    // After a cancel, neither file nor index is touched.
    return true;
}

} // namespace korvex::attendance
