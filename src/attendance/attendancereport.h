#pragma once
// The attendance window's queries, its report page "报表查询" and the exports: the condition
// query of the sheet page ("查询"), the date range report, the preview by condition, the
// stored report "员工出勤一览表" (installed from its file into f_sqlcase), its print, design
// and export, the design button's visibility, and the grid export with its file-name rules.

#include <host/db/connection.h>
#include <host/report/gridexport.h>

#include <QDate>
#include <QObject>
#include <QString>

#include <functional>

class QDateEdit;
class QPushButton;
class QWidget;

namespace tessik { class Grid; class Report; class ReportPreview; }

namespace korvex::attendance {

class TAttendance;

inline const QString kReportName = QStringLiteral("员工出勤一览表");
inline const QString kReportFile = QStringLiteral("员工出勤一览表.fr3");

// --- statements ----------------------------------------------------------------------------
// The sheet statement of "查询": the day (:d) of the snapshot's persons, and the condition.
QString conditionQuerySql(const QString &snapshot, const QString &condition);
// The date range (:d1, :d2) in the display mode 0 all, 1 normal (chuqin = :n), 2 abnormal
// (chuqin < :n or > :n; empty attendance not included), ordered by department and person.
QString rangeSql(bool access, int mode, const QString &snapshot);
// "按条件预览": the snapshot's persons and the condition, no date range.
QString conditionPreviewSql(const QString &snapshot, const QString &condition);
// The number of rows the date range statement of rangeSql reaches (same parameters).
QString rangeCountSql(bool access, int mode, const QString &snapshot);

// A date range that reaches more rows than this asks before it is queried (the
// configuration parameter kRangeRowsKey, this when none is stored).
inline const QString kRangeRowsKey = QStringLiteral("CQReportMaxRows");
constexpr int kDefaultRangeRows = 200000;

// --- the stored report ---------------------------------------------------------------------
struct ReportInstall {
    bool fileFound = false;     // the installation file was in the folder
    bool stored = false;        // its text is in f_sqlcase (read back equal)
    bool fileRemoved = false;   // and the file is gone
    bool loaded = false;        // the report holds a template afterwards
    QString message;            // what went wrong, for the clerk ("" when nothing)
};

// The installation: the file `folder`/员工出勤一览表.fr3, when there, is checked as a
// template and stored into the report's f_sqlcase row (made when missing); it is deleted only
// after the row was read back with the same text. A file that cannot be read, is no template
// or cannot be stored stays where it is and `message` says why. The report then loads the
// stored template; without one it takes `fallbackFile` when given (never deleted).
ReportInstall installReport(hostdb::Connection *conn, const QString &folder, tessik::Report *report,
    const QString &fallbackFile = QString());
// The shipped template beside the program ($KORVEX_DATA_DIR, <program folder>/data); "".
QString shippedReportFile();

// --- grid export ---------------------------------------------------------------------------
// The proposed file name: "出勤明细表" (tag 0) or "临时输出" (tag 2) followed by the day.
QString proposedExportName(int tag, const QDate &day);

// --- the page -----------------------------------------------------------------------------
// Lives inside the attendance window: adds the page "报表查询" and the sheet page's "查询" and
// "导出" buttons. Its statements replace the window's sheet query.
class AttendanceReport : public QObject {
    Q_OBJECT
public:
    explicit AttendanceReport(TAttendance *window);

    // Run once by the environment preparation.
    ReportInstall install();
    // Every opening of the window: 30 days before today to today.
    void resetRange();

    // Handlers.
    void ToolButton9Click();                  // 查询
    void DateTimePickerChange();              // either date picker
    void ToolButton3Click();                  // 按条件预览
    void ToolButton4Click();                  // 打印
    void ToolButton5Click();                  // 导出 (report)
    void ToolButton2Click();                  // 修改
    void ToolBar1MouseDown(Qt::MouseButton button);
    // Grid export: tag 0 the sheet grid, tag 2 `grid` (the shown preview tab's grid).
    void ToolButton6Click(int tag, tessik::Grid *grid = nullptr);

    tessik::Report *report() const { return m_report; }
    tessik::ReportPreview *preview() const { return m_preview; }
    QDateEdit *from() const { return m_from; }
    QDateEdit *to() const { return m_to; }
    QPushButton *designButton() const { return m_design; }
    // The report's field captions from the dictionary (again after the dictionary changed).
    void setCaptions();

    // Test seams. The save dialog: return false for Cancel; `filterIndex` is 1-based in the
    // filter given. The opener of an exported file.
    using SaveAsker = std::function<bool(const QString &filter, const QString &proposed,
        QString *file, int *filterIndex)>;
    void setSaveAsker(SaveAsker asker) { m_saveAsker = std::move(asker); }
    void setOpener(std::function<bool(const QString &)> opener) { m_opener = std::move(opener); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool askSave(const QString &filter, const QString &proposed, QString *file, int *filterIndex);
    // Asks when the range reaches more rows than the set number; false to keep the report.
    bool rangeAnswered(const QString &countSql, const QVariantMap &params);
    // `reportOrder`: the rows in the statement's order (the report's), the sheet's title sort
    // given up.
    bool openSheet(const QString &sql, const QVariantMap &params, bool reportOrder = false);
    void showReport();

    TAttendance *m_window;
    tessik::Report *m_report = nullptr;
    tessik::ReportPreview *m_preview = nullptr;
    QWidget *m_toolbar = nullptr;
    QDateEdit *m_from = nullptr;
    QDateEdit *m_to = nullptr;
    QPushButton *m_design = nullptr;
    QDate m_shownFrom, m_shownTo;   // the range of the report shown (or of the opening)
    SaveAsker m_saveAsker;
    std::function<bool(const QString &)> m_opener;
};

} // namespace korvex::attendance
