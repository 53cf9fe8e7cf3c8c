// The attendance window's report page and exports: the installation of the stored report
// from its file (and what happens to a file that cannot be taken), the date range report,
// the queries by condition, the design button, the grid export with its file names, the
// report written as a PDF.

#include "attendancefixture.h"

#include <attendance/accountingpage.h>
#include <attendance/attendance.h>
#include <attendance/attendancereport.h>

#include <host/db/dataset.h>
#include <host/report/gridprint.h>
#include <host/report/report.h>
#include <host/report/reportpreview.h>
#include <host/tools/tools.h>
#include <host/widgets/desktopservices.h>
#include <host/widgets/grid.h>
#include <host/widgets/navigator.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace attendancetest;
using namespace korvex::attendance;

namespace {

// The shipped data as the program finds it beside itself.
void shippedData()
{
    // A value already in the environment wins; the source tree's data folder is filled in only
    // when the variable is unset or empty. The setting is process-wide, so it stays for the tests
    // that run later.
    if (qgetenv("KORVEX_DATA_DIR").isEmpty())
        qputenv("KORVEX_DATA_DIR", KORVEX_SOURCE_DIR "/data");
}

// Returns the template's bytes as they are on disk. The check is an EXPECT because gtest's ASSERT
// macros need a function returning void; when the file cannot be opened, the failure is recorded
// and the caller goes on with an empty array.
QByteArray shipped()
{
    // The data folder has to be set before the template's path is asked for.
    shippedData();
    QFile f(shippedReportFile());
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << "the shipped template is missing";
    return f.readAll();
}

// An ASSERT in a helper leaves the helper and not the test calling it, so after a failed open the
// test goes on without the file.
void writeFile(const QString &path, const QByteArray &bytes)
{
    // The file object closes at the end of the function, which flushes the bytes, so the code
    // under test finds a complete file. Truncate matters where a test writes the same name twice:
    // a shorter text must not keep the tail of the longer one.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// --- installation --------------------------------------------------------------------------

class ReportInstallation : public AttendanceDialects {
public:
    // Done in the constructor, so the data folder is known before a test body asks for the shipped
    // template.
    ReportInstallation() { shippedData(); }
    // Reads the template back by the three columns that identify its row: type, name and table. A
    // template stored under another type or table would not be found here.
    QString stored()
    {
        return scalar(conn(), QStringLiteral("select report from f_sqlcase where script_type='固定报表' "
                                             "and script_name='员工出勤一览表' and script_table='f_jijm'"));
    }
    // Counts by name alone, on purpose wider than stored(): a second row under another type or
    // table raises the count too.
    int rowCount()
    {
        return scalar(conn(), QStringLiteral("select count(*) from f_sqlcase where script_name='员工出勤一览表'"))
            .toInt();
    }
    // gtest builds a new fixture for each test, so each test starts with an empty folder of its
    // own, removed with the fixture.
    QTemporaryDir folder;
    QString file() const { return folder.filePath(kReportFile); }
};

// Walks through the two starts that follow each other in use. The first finds the file and must
// store it, load it and delete it; the second has only the row to load from. Both calls use the
// same folder and connection, so the second sees what the first left.
TEST_P(ReportInstallation, FirstStartStoresTheFileLoadsItAndDeletesIt)
{
    const QByteArray text = shipped();
    writeFile(file(), text);
    tessik::Report report;
    // The result's flags tell the steps apart: found, stored, removed and loaded. All four
    // together with an empty message are the full success; the failure cases further down check
    // them one by one.
    const ReportInstall r = installReport(conn(), folder.path(), &report);
    EXPECT_TRUE(r.fileFound && r.stored && r.fileRemoved && r.loaded) << r.message.toStdString();
    EXPECT_TRUE(r.message.isEmpty()) << r.message.toStdString();
    EXPECT_FALSE(QFile::exists(file()));
    // The row must hold the file's whole text, decoded from UTF-8, not a re-written form of the
    // template.
    EXPECT_EQ(stored(), QString::fromUtf8(text));
    EXPECT_EQ(scalar(conn(), QStringLiteral("select table_caption from f_sqlcase where script_name='员工出勤一览表'")),
        QStringLiteral("计件管理"));
    EXPECT_FALSE(report.isEmpty());
    EXPECT_EQ(report.reportTemplate().title, kReportName);

    // The next start finds the row and no file: the stored template, nothing else changes.
    tessik::Report again;
    // The file was deleted by the first call, so a loaded report here can only come from the
    // stored row. The count of 1 shows that loading adds no row.
    const ReportInstall second = installReport(conn(), folder.path(), &again);
    EXPECT_FALSE(second.fileFound);
    EXPECT_TRUE(second.loaded);
    EXPECT_EQ(rowCount(), 1);
}

// The file has priority over the row: the second installation must overwrite the stored text in
// place. One row before and one after rules out an insert beside the old one.
TEST_P(ReportInstallation, AFileReplacesTheStoredTemplate)
{
    writeFile(file(), shipped());
    tessik::Report report;
    ASSERT_TRUE(installReport(conn(), folder.path(), &report).stored);
    QString changed = QString::fromUtf8(shipped());
    // The replacement depends on the exact spelling and spacing of the title in the shipped
    // template. If that formatting changes, nothing is replaced and the title check at the end of
    // the test fails.
    changed.replace(QStringLiteral("\"title\": \"员工出勤一览表\""), QStringLiteral("\"title\": \"出勤一览（新）\""));
    writeFile(file(), changed.toUtf8());
    tessik::Report next;
    const ReportInstall r = installReport(conn(), folder.path(), &next);
    EXPECT_TRUE(r.stored && r.fileRemoved);
    EXPECT_EQ(rowCount(), 1);
    EXPECT_EQ(stored(), changed);
    EXPECT_EQ(next.reportTemplate().title, QStringLiteral("出勤一览（新）"));
}

// A file that cannot be taken stays where it is, the stored row is unchanged and the message
// says why.
TEST_P(ReportInstallation, AFileThatCannotBeTakenStaysAndTheMessageSaysWhy)
{
    // Each case gives the file's bytes, whether the table loses its report column first, and a
    // part of the message that names the cause.
    struct Case {
        const char *name;
        QByteArray bytes;
        bool dropReportColumn;
        const char16_t *why;
    };
    // The first text is JSON cut off after a comma. The second begins with FF FE, which cannot
    // occur in UTF-8, and needs its length of 6 spelled out, since it holds zero bytes and would
    // otherwise end after two. The third is a good template that only the table refuses.
    const Case cases[] = {
        { "no template", QByteArray("{ \"format\": \"korvex-report\", \"version\": 1, "), false, u"不是有效的报表模板" },
        { "not UTF-8", QByteArray("\xff\xfe\x00{\x00\"", 6), false, u"不是UTF-8文本" },
        { "cannot be stored", shipped(), true, u"不能保存到报表库" },
    };
    // The cases share one folder and one database, so the order counts: the case that rebuilds the
    // table has to be last, as the table is not restored. Each case overwrites the file the one
    // before left in place.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The table is made again without the report column instead of only being dropped, so
        // storing fails while rowCount() can still query it.
        if (c.dropReportColumn) {
            exec(conn(), QStringLiteral("drop table f_sqlcase"));
            exec(conn(), QStringLiteral("create table f_sqlcase (sc_id int, script_type nvarchar(20), "
                                        "script_name nvarchar(50), script_table nvarchar(50), table_caption nvarchar(50))"));
        }
        writeFile(file(), c.bytes);
        tessik::Report report;
        const ReportInstall r = installReport(conn(), folder.path(), &report);
        EXPECT_TRUE(r.fileFound);
        EXPECT_FALSE(r.stored);
        EXPECT_FALSE(r.fileRemoved);
        EXPECT_TRUE(QFile::exists(file()));
        EXPECT_TRUE(r.message.contains(QString::fromUtf16(c.why))) << r.message.toStdString();
        EXPECT_TRUE(r.message.contains(QStringLiteral("文件留在原处"))) << r.message.toStdString();
        // Zero rows also after the last case: a failed store must not leave a row with the name
        // but no template.
        EXPECT_EQ(rowCount(), 0);
        // That the file exists is not enough; its bytes are compared to show that the refused file
        // was not rewritten or emptied.
        QFile stays(file());
        ASSERT_TRUE(stays.open(QIODevice::ReadOnly));
        EXPECT_EQ(stays.readAll(), c.bytes);
    }
}

// The same empty folder and empty table are tried twice, first without and then with a fallback
// path. The fallback is only read: no row is stored for it and, unlike a file found in the folder,
// it is not deleted.
TEST_P(ReportInstallation, NoFileNoRowLeavesTheReportEmptyOrTakesTheShippedOne)
{
    tessik::Report report;
    EXPECT_FALSE(installReport(conn(), folder.path(), &report).loaded);
    EXPECT_TRUE(report.isEmpty());
    const ReportInstall r = installReport(conn(), folder.path(), &report, shippedReportFile());
    EXPECT_TRUE(r.loaded);
    EXPECT_FALSE(report.isEmpty());
    EXPECT_EQ(rowCount(), 0);
    EXPECT_TRUE(QFile::exists(shippedReportFile()));
}

// Every test of the fixture runs once for each of the two dialects, and dialectName gives the runs
// their readable suffix.
INSTANTIATE_TEST_SUITE_P(Dialects, ReportInstallation,
    ::testing::Values(hostdb::Dialect::Server, hostdb::Dialect::Desktop), dialectName);

// --- the window ----------------------------------------------------------------------------

class ReportWindow : public AttendanceBase, public ::testing::TestWithParam<hostdb::Dialect> {
public:
    // GetParam() is static in gtest, so it may be used here to build the first base, before the
    // parameter base itself is constructed.
    ReportWindow() : AttendanceBase(GetParam()) { shippedData(); }
    // The window was given the address of ctx. This body runs before the base classes are
    // destroyed, so the window goes first.
    ~ReportWindow() override { delete window; }

    // Brings a window up as the given user, with the calendar on kDay. It overwrites the window
    // pointer without deleting the old window, so a test that opens more than once has to delete
    // it and clear the pointer before.
    TAttendance *open(const QString &user = korvex::kAdministrator)
    {
        // The user goes into the context before the window is made and bound, since what the
        // window shows depends on it.
        ctx.user = user;
        window = new TAttendance(&ctx);
        window->prepareEnvironment();
        window->bindAndShow(false);
        window->findChild<QCalendarWidget *>(QStringLiteral("MonthCalendar1"))->setSelectedDate(kDay);
        page = window->reportPage();
        // Replaces the opening of exported files: the path is noted in opened and success is
        // reported, so no outside program starts during the tests.
        page->setOpener([this](const QString &f) { opened << f; return true; });
        return window;
    }
    // Three days: kDay, kOtherDay and a day outside the range, with attendance 8, 7.5, empty.
    void threeDays()
    {
        // With kDay at 2026-12-20 this is 2026-11-10, well before the range from kDay to
        // kOtherDay.
        const QDate outside = kDay.addDays(-40);
        for (const QDate &d : { kDay, kOtherDay, outside })
            ASSERT_TRUE(generate(d));
        // The order of the three updates matters: the first gives everybody 8, the next two then
        // overwrite R0002 with 7.5 and R0003 with null. These three values tell the display modes
        // apart.
        exec(conn(), QStringLiteral("update F_Attendance set chuqin=8"));
        exec(conn(), QStringLiteral("update F_Attendance set chuqin=7.5 where ry_no='R0002'"));
        exec(conn(), QStringLiteral("update F_Attendance set chuqin=null where ry_no='R0003'"));
        // An inactive person's row is never shown.
        exec(conn(), QStringLiteral("insert into F_Attendance (riqi,ry_no,dept_name,chuqin) values (:d,'R0013','质检部',8)"),
            day(kDay));
    }
    // Gives the sheet's rows in shown order as month, day and person number, for example
    // "1220:R0002", so that whole sheets can be compared as text.
    QStringList sheetRows()
    {
        QStringList out;
        hostdb::Dataset *s = window->sheet();
        const int d = s->fieldIndex(QStringLiteral("riqi")), n = s->fieldIndex(QStringLiteral("ry_no"));
        for (int r = 0; r < s->rowCount(); ++r)
            out << s->value(r, d).toDate().toString(QStringLiteral("MMdd")) + u':' + s->value(r, n).toString();
        return out;
    }
    // Works out the rows the range should show straight from the table, in the same "MMdd:number"
    // form as sheetRows(). The condition is appended to the statement as it stands, so it has to
    // be empty or begin with " and ". The TMP_SNAP subquery limits the result to the visible
    // persons.
    QString expectedOrder(const QString &where)
    {
        const hostdb::QueryResult r = conn()->query(
            QStringLiteral("select riqi,ry_no from F_Attendance where riqi between :a and :b and ry_no in "
                           "(select ry_no from TMP_SNAP)") + where + QStringLiteral(" order by dept_name,ry_no,riqi"),
            hostdb::Params(QVariantMap { { "a", kDay }, { "b", kOtherDay } }));
        QStringList out;
        for (const QVariantList &row : r.rows)
            out << row.value(0).toDate().toString(QStringLiteral("MMdd")) + u':' + row.value(1).toString();
        return out.join(u' ');
    }
    // The database does the ordering here, because its collation of Chinese department names need
    // not agree with Qt's string comparison. The date is left out of the pairs: a person's rows
    // for two days tie under this order, and the pairs stay equal whichever comes first.
    QString enginePairs(const QString &where)
    {
        const hostdb::QueryResult r = conn()->query(
            QStringLiteral("select dept_name,ry_no from F_Attendance where riqi between :a and :b and ry_no in "
                           "(select ry_no from TMP_SNAP)") + where + QStringLiteral(" order by dept_name,ry_no"),
            hostdb::Params(QVariantMap { { "a", kDay }, { "b", kOtherDay } }));
        QStringList out;
        for (const QVariantList &row : r.rows)
            out << row.value(0).toString() + u'/' + row.value(1).toString();
        return out.join(u' ');
    }
    // Takes its list by value, so the caller's list keeps its order.
    QStringList sorted(QStringList l) { l.sort(); return l; }

    // Owned by the fixture; a test that deletes it sets it to null, so the destructor does not
    // delete it twice.
    TAttendance *window = nullptr;
    // Taken from the window anew by each open(), so it is valid only as long as that window.
    AttendanceReport *page = nullptr;
    // Paths handed to the opener, in order; tests clear it before an export they want to check.
    QStringList opened;
};

TEST_P(ReportWindow, TheRangeShowsTheVisiblePersonsByDepartmentInTheDisplayMode)
{
    threeDays();
    open();
    const struct { int mode; const char *where; } cases[] = {
        { 0, "" }, { 1, " and chuqin=8" }, { 2, " and (chuqin<8 or chuqin>8)" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        auto *radio = window->findChild<QRadioButton *>(QStringLiteral("RadioGroup1_%1").arg(c.mode));
        ASSERT_TRUE(radio);
        radio->click();
        page->from()->setDate(kDay);
        page->to()->setDate(kOtherDay);
        page->DateTimePickerChange();
        const QStringList rows = sheetRows();
        // Department order first (as the statement orders), each department's rows by person.
        EXPECT_EQ(sorted(rows).join(u' '), sorted(expectedOrder(QString::fromLatin1(c.where)).split(u' ', Qt::SkipEmptyParts)).join(u' '));
        EXPECT_FALSE(rows.join(u' ').contains(QStringLiteral("R0013")));
        EXPECT_FALSE(rows.join(u' ').contains(QStringLiteral("1110:")));   // 40 days before
        if (c.mode == 2) {
            EXPECT_FALSE(rows.join(u' ').contains(QStringLiteral("R0003"))) << "empty attendance is not abnormal here";
        }
        // Department, then person number, in the engine's order of texts.
        hostdb::Dataset *s = window->sheet();
        const int dept = s->fieldIndex(QStringLiteral("dept_name")), no = s->fieldIndex(QStringLiteral("ry_no"));
        QStringList shown;
        for (int r = 0; r < s->rowCount(); ++r)
            shown << s->value(r, dept).toString() + u'/' + s->value(r, no).toString();
        EXPECT_EQ(shown.join(u' '), enginePairs(QString::fromLatin1(c.where)));
        EXPECT_FALSE(page->report()->isEmpty());
        QString why;
        EXPECT_TRUE(page->report()->prepare(&why)) << why.toStdString();
        EXPECT_GE(page->preview()->pageCount(), 1);
        EXPECT_EQ(page->report()->document().grandTotal.rows, s->rowCount());
    }
}

// A title clicked on the day sheet sorts the sheet; the report keeps its own order.
TEST_P(ReportWindow, TheRangeKeepsItsOrderAfterATitleClickOnTheSheet)
{
    threeDays();
    open();
    QTableView *view = window->grid()->view();
    QHeaderView *header = view->horizontalHeader();
    const int name = window->grid()->columnOfField(QStringLiteral("ry_name"));
    ASSERT_GE(name, 0);
    const QPoint title(header->sectionViewportPosition(name) + header->sectionSize(name) / 2, header->height() / 2);
    for (int clicks = 1; clicks <= 2; ++clicks) {
        SCOPED_TRACE(clicks);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, title);
        ASSERT_FALSE(window->sheet()->sort().isEmpty()) << "the click did not sort the sheet";
        page->from()->setDate(kDay);
        page->to()->setDate(kOtherDay.addDays(clicks));
        hostdb::Dataset *s = window->sheet();
        const int dept = s->fieldIndex(QStringLiteral("dept_name")), no = s->fieldIndex(QStringLiteral("ry_no"));
        QStringList shown;
        for (int r = 0; r < s->rowCount(); ++r)
            shown << s->value(r, dept).toString() + u'/' + s->value(r, no).toString();
        EXPECT_EQ(shown.join(u' ').toStdString(), enginePairs(QString()).toStdString());
        EXPECT_EQ(window->grid()->sortMarker(name), tessik::SortMarker::None);
    }
    // A title clicked on the sheet while it holds the report's rows sorts the sheet, not the
    // report: laid out again (as print and export do), its persons keep the statement's order.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, title);
    ASSERT_FALSE(window->sheet()->sort().isEmpty());
    ASSERT_TRUE(page->report()->prepare());
    QStringList numbers;
    const tessik::ReportDocument &doc = page->report()->document();
    for (int p = 0; p < doc.pageCount(); ++p)
        for (const tessik::ReportItem &item : doc.page(p).items)
            if (item.kind == tessik::ReportItem::Cell && QRegularExpression(QStringLiteral("^R\\d{4}$")).match(item.text).hasMatch())
                numbers << item.text;
    QStringList expected;
    for (const QString &pair : enginePairs(QString()).split(u' '))
        expected << pair.section(u'/', 1);
    EXPECT_EQ(numbers.join(u' ').toStdString(), expected.join(u' ').toStdString());
}

// A date range that reaches more rows than the set number (the parameter CQReportMaxRows)
// asks first, in a real box: 否 puts the typed date back and leaves the sheet and the report
// as they were, 是 runs the range; below the number nothing is asked. The count is that of
// the range's own statement in every display mode.
TEST_P(ReportWindow, ARangeOfMoreRowsThanTheSetNumberAsksFirst)
{
    threeDays();
    open();
    page->from()->setDate(kDay);   // to today, below the default number: not asked
    EXPECT_TRUE(messages->records.isEmpty());
    const QStringList before = sheetRows();
    const int shownRows = page->report()->document().grandTotal.rows;
    ASSERT_EQ(shownRows, window->sheet()->rowCount());
    tessik::GetConfigParaI(kRangeRowsKey, QStringLiteral("3"), conn());
    tessik::setMessages(std::make_shared<tessik::DesktopMessages>());

    const bool access = GetParam() == hostdb::Dialect::Desktop;
    const int inRange = scalar(conn(), rangeCountSql(access, 0, snapshot()),
        hostdb::Params(QVariantMap { { "d1", kDay }, { "d2", kOtherDay } })).toInt();
    ASSERT_GT(inRange, 3);
    QDateEdit *to = page->to();
    const QDate today = to->date();
    for (const tessik::MsgButton answer : { tessik::No, tessik::Yes }) {
        SCOPED_TRACE(answer == tessik::Yes ? "yes" : "no");
        QString asked;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            poll.stop();
            asked = box->text();
            box->button(answer == tessik::Yes ? QMessageBox::Yes : QMessageBox::No)->click();
        });
        poll.start();
        to->setFocus();
        to->selectAll();
        QTest::keyClicks(to, kOtherDay.toString(QStringLiteral("yyyy-MM-dd")));
        QTest::keyClick(to, Qt::Key_Return);
        poll.stop();
        EXPECT_TRUE(asked.contains(QString::number(inRange))) << asked.toStdString();
        EXPECT_TRUE(asked.contains(QStringLiteral("超过 3 条"))) << asked.toStdString();
        if (answer == tessik::No) {
            EXPECT_EQ(to->date(), today);
            EXPECT_EQ(sheetRows(), before);
            EXPECT_EQ(page->report()->document().grandTotal.rows, shownRows);
        } else {
            EXPECT_EQ(to->date(), kOtherDay);
            EXPECT_EQ(sorted(sheetRows()).join(u' '), sorted(expectedOrder(QString()).split(u' ')).join(u' '));
            EXPECT_EQ(page->report()->document().grandTotal.rows, inRange);
        }
    }
    tessik::setMessages(messages);

    // The count is the range's rows in each display mode.
    exec(conn(), QStringLiteral("delete from tempconfig where key_name='CQReportMaxRows'"));
    for (int mode : { 0, 1, 2 }) {
        SCOPED_TRACE(mode);
        window->findChild<QRadioButton *>(QStringLiteral("RadioGroup1_%1").arg(mode))->click();
        page->DateTimePickerChange();
        QVariantMap params { { "d1", kDay }, { "d2", kOtherDay } };
        if (mode)
            params.insert(QStringLiteral("n"), 8.0);
        EXPECT_EQ(scalar(conn(), rangeCountSql(access, mode, snapshot()), hostdb::Params(params)).toInt(),
            window->sheet()->rowCount());
    }
    EXPECT_TRUE(messages->records.isEmpty());
}

// 导出 beside the script page's previews exports the shown preview under the name of a
// temporary output.
TEST_P(ReportWindow, TheScriptPageExportsItsPreviews)
{
    threeDays();
    open();
    auto *exportButton = window->findChild<QPushButton *>(QStringLiteral("BitBtn_TemExport"));
    ASSERT_NE(exportButton, nullptr);
    // The button's direct parent has to be the tab widget with the previews, as the test picks the
    // preview through it.
    auto *previews = qobject_cast<QTabWidget *>(exportButton->parentWidget());
    ASSERT_NE(previews, nullptr);
    previews->setCurrentIndex(1);
    QTemporaryDir dir;
    QString proposed;
    // Stands in for the save dialog. It accepts the proposed name without an extension and chooses
    // filter 2, so the export itself must add ".csv".
    page->setSaveAsker([&](const QString &, const QString &p, QString *file, int *index) {
        proposed = p;
        *file = dir.filePath(p);
        *index = 2;
        return true;
    });
    exportButton->click();
    // Tag 2 is the one whose proposed name is that of a temporary output, here 临时输出2026-12-20.
    EXPECT_EQ(proposed, proposedExportName(2, kDay));
    EXPECT_TRUE(QFile::exists(dir.filePath(proposed + QStringLiteral(".csv"))));
}

// A click into the day of a date picker chooses the day, and the digits typed replace it
// (as a clerk types into a date field): the range runs from the typed day.
TEST_P(ReportWindow, AClickIntoAPickersDayAndTypedDigitsReplaceIt)
{
    threeDays();
    open();
    page->to()->setDate(kOtherDay);
    QDateEdit *from = page->from();
    // Five days before kDay, the 15th, so that the typed 20 is a real change and not the value
    // already there.
    from->setDate(kDay.addDays(-5));
    auto *line = from->findChild<QLineEdit *>();
    ASSERT_NE(line, nullptr);
    // the middle of the day's two digits ("yyyy-MM-dd": characters 8 and 9)
    const QFontMetrics fm(line->font());
    // The first nine characters are "2026-12-1", so the point lies between the two digits of the
    // day. It is measured with the line's own font, since the width depends on it.
    const int x = line->contentsRect().left() + 2 + fm.horizontalAdvance(line->text().left(9));
    // Starts with the cursor in the year, so that the day section found below is the work of the
    // click.
    line->setCursorPosition(0);
    QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(x, line->height() / 2));
    // Lets anything the click has queued run before the current section is read and keys are sent.
    QCoreApplication::processEvents();
    EXPECT_EQ(from->currentSection(), QDateTimeEdit::DaySection);
    // Typed without a selection made by the test: had the click not chosen the day, the digits
    // would not replace it and the date below would be wrong.
    QTest::keyClicks(line, QStringLiteral("%1").arg(kDay.day()));
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_EQ(from->date(), kDay);
    EXPECT_EQ(sorted(sheetRows()).join(u' '), sorted(expectedOrder(QString()).split(u' ')).join(u' '));
}

TEST_P(ReportWindow, ATypedDateRunsTheRangeWhenItIsComplete)
{
    threeDays();
    open();
    page->from()->setDate(kDay);
    QDateEdit *to = page->to();
    to->setFocus();
    // With the whole text selected, the typed date replaces it from the first character. The
    // literal has to stay equal to kOtherDay, which is compared below; Return completes the input.
    to->selectAll();
    QTest::keyClicks(to, QStringLiteral("2026-12-21"));
    QTest::keyClick(to, Qt::Key_Return);
    EXPECT_EQ(to->date(), kOtherDay);
    EXPECT_EQ(sorted(sheetRows()).join(u' '), sorted(expectedOrder(QString()).split(u' ')).join(u' '));
}

TEST_P(ReportWindow, QueryAndPreviewByCondition)
{
    threeDays();
    open();
    // Stands in for the condition dialog: it fills in a condition and answers as if accepted. It
    // stays set for both buttons pressed below.
    window->setConditionAsker([](QString *c) { *c = QStringLiteral("(dept_name='质检部')"); return true; });
    // "查询": the calendar's day and the condition.
    window->findChild<QPushButton *>(QStringLiteral("ToolButton9"))->click();
    // The expected count carries the TMP_SNAP restriction because the inactive R0013 is in this
    // very department and would otherwise be counted.
    const int dayRows = scalar(conn(), QStringLiteral("select count(*) from F_Attendance where riqi=:d and "
        "dept_name='质检部' and ry_no in (select ry_no from TMP_SNAP)"), day(window->day())).toInt();
    EXPECT_EQ(window->sheet()->rowCount(), dayRows);
    // "按条件预览": every day, the condition, the report shown.
    window->findChild<QPushButton *>(QStringLiteral("ToolButtonCondition"))->click();
    // No date in this statement: the day 40 days back counts as well, unlike in the range report.
    const int all = scalar(conn(), QStringLiteral("select count(*) from F_Attendance where dept_name='质检部' "
        "and ry_no in (select ry_no from TMP_SNAP)")).toInt();
    // Guards the two comparisons below, which would also hold if nothing matched and both sides
    // were zero.
    EXPECT_GT(all, 0);
    EXPECT_EQ(window->sheet()->rowCount(), all);
    EXPECT_EQ(page->report()->document().grandTotal.rows, all);
    // Cancel changes nothing.
    window->setConditionAsker([](QString *) { return false; });
    window->findChild<QPushButton *>(QStringLiteral("ToolButtonCondition"))->click();
    EXPECT_EQ(window->sheet()->rowCount(), all);
}

// The design button: visible until the first press on the report's toolbar; a middle press
// by the administrator shows it, any other press hides it.
TEST_P(ReportWindow, DesignButtonByUserAndMouseButton)
{
    const struct { const char16_t *user; Qt::MouseButton button; bool visible; } cases[] = {
        { u"系统管理员", Qt::MiddleButton, true }, { u"系统管理员", Qt::LeftButton, false },
        { u"系统管理员", Qt::RightButton, false }, { u"张敏", Qt::MiddleButton, false },
        { u"张敏", Qt::LeftButton, false },
    };
    for (const auto &c : cases) {
        const QString user = QString::fromUtf16(c.user);
        SCOPED_TRACE(user.toStdString() + " " + std::to_string(int(c.button)));
        // Each case needs a new window, as the button's state depends on the presses before.
        // Deleting it first is needed because open() overwrites the pointer.
        delete window;
        window = nullptr;
        open(user);
        // The report page must be the current one: isVisible() is false for a widget whose page is
        // hidden, whatever the state of the widget itself.
        window->findChild<QTabWidget *>(QStringLiteral("PageControl1"))->setCurrentIndex(
            window->findChild<QTabWidget *>(QStringLiteral("PageControl1"))->indexOf(
                window->findChild<QWidget *>(QStringLiteral("TabSheet3"))));
        QPushButton *design = page->designButton();
        EXPECT_TRUE(design->isVisible());
        auto *bar = window->findChild<QWidget *>(QStringLiteral("ToolBar1"));
        // A spot five pixels from the right edge at half height. The check that no child lies
        // there makes sure that it is the toolbar's own area and not one of its buttons.
        const QPoint empty(bar->width() - 5, bar->height() / 2);
        ASSERT_EQ(bar->childAt(empty), nullptr);
        QTest::mousePress(bar, c.button, {}, empty);
        QTest::mouseRelease(bar, c.button, {}, empty);
        EXPECT_EQ(design->isVisible(), c.visible);
        // The button was visible before the middle press too, so this second press shows that
        // hiding still works after it.
        if (c.visible) {   // and the next left press hides it again
            QTest::mouseClick(bar, Qt::LeftButton, {}, empty);
            EXPECT_FALSE(design->isVisible());
        }
    }
}

// The pages in their order; after every switch (by the tab bar and by index) the page the
// tab widget names is the page it shows, for the administrator and for a clerk (who does not
// get the script page), also when the same window is opened again by the other user.
TEST_P(ReportWindow, PagesInOrderAndTheShownPageIsTheCurrentOne)
{
    const QStringList all { "单日出勤明细表", "报表查询", "自定义核算公式（按天）" };
    // Visits the listed tabs in turn, by mouse when how begins with 'b' and by index otherwise.
    // After each step exactly one page may be visible, and it has to be the one the tab widget
    // calls current.
    auto check = [&](QTabWidget *pages, const QList<int> &visible, const char *how) {
        for (int i : visible) {
            SCOPED_TRACE(std::string(how) + " to " + std::to_string(i));
            if (how[0] == 'b')
                QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {},
                    pages->tabBar()->tabRect(i).center());
            else
                pages->setCurrentIndex(i);
            EXPECT_EQ(pages->currentIndex(), i);
            EXPECT_EQ(pages->currentWidget(), pages->widget(i));
            for (int k = 0; k < pages->count(); ++k)
                EXPECT_EQ(pages->widget(k)->isVisible(), k == i) << "page " << k;
        }
    };
    // The lists are routes, not sets. From page 0 the administrator's 1, 2, 0, 2, 1, 0 takes every
    // change between two of the three pages in both directions once. The clerk's route leaves out
    // page 2, whose tab is hidden.
    const struct { const char16_t *user; QList<int> visible; } cases[] = {
        { u"系统管理员", { 1, 2, 0, 2, 1, 0 } }, { u"张敏", { 1, 0, 1 } },
    };
    for (const auto &c : cases) {
        const QString user = QString::fromUtf16(c.user);
        SCOPED_TRACE(user.toStdString());
        delete window;
        window = nullptr;
        open(user);
        auto *pages = window->findChild<QTabWidget *>(QStringLiteral("PageControl1"));
        ASSERT_NE(pages, nullptr);
        QStringList captions;
        for (int i = 0; i < pages->count(); ++i)
            captions << pages->tabText(i);
        EXPECT_EQ(captions, all);
        // The object names do not follow the order of the tabs: the second tab is TabSheet3 and
        // the third TabSheet2. Code that looks a page up has to go by name or by index, not mix
        // the two.
        EXPECT_EQ(pages->widget(0)->objectName(), QStringLiteral("TabSheet1"));
        EXPECT_EQ(pages->widget(1)->objectName(), QStringLiteral("TabSheet3"));
        EXPECT_EQ(pages->widget(2), window->accountingPage());
        EXPECT_EQ(pages->widget(2)->objectName(), QStringLiteral("TabSheet2"));
        // every page by a name of its own
        EXPECT_EQ(window->findChildren<QWidget *>(QStringLiteral("TabSheet3")).size(), 1);
        const bool admin = user == korvex::kAdministrator;
        EXPECT_TRUE(pages->isTabVisible(0));
        EXPECT_TRUE(pages->isTabVisible(1));
        // For a clerk the third page is still in the tab widget and only its tab is hidden, so the
        // count and the indexes are the same for both users.
        EXPECT_EQ(pages->isTabVisible(2), admin);
        EXPECT_EQ(pages->currentIndex(), 0);
        EXPECT_TRUE(pages->widget(0)->isVisible());
        check(pages, c.visible, "bar");
        check(pages, c.visible, "index");
    }
    // The administrator on the script page, then the window opened again for a clerk: the
    // script page goes and the tab widget names the page it shows.
    delete window;
    window = nullptr;
    open();
    auto *pages = window->findChild<QTabWidget *>(QStringLiteral("PageControl1"));
    pages->setCurrentIndex(2);
    // The same window is kept and only the user in the shared context changes; bindAndShow() has
    // to read it again and move away from the page this user may not see.
    ctx.user = QStringLiteral("张敏");
    window->bindAndShow(false);
    EXPECT_FALSE(pages->isTabVisible(2));
    EXPECT_NE(pages->currentIndex(), 2);
    EXPECT_TRUE(pages->currentWidget()->isVisible());
    EXPECT_FALSE(window->accountingPage()->isVisible());
    check(pages, { 1, 0 }, "bar");
}

// The grid export: the proposed name, the filter's format and the name rule, the file read
// back, the message and the opening of the file.
TEST_P(ReportWindow, GridExportNamesTheFileByTheChosenFilter)
{
    threeDays();
    open();
    QTemporaryDir dir;
    // An empty typed name means the proposed one is accepted. The chosen filter decides the
    // extension, which is added unless the name already ends in it, in upper or lower case:
    // "a.xls" with filter 2 becomes "a.xls.csv", while "b.CSV" stays as it is.
    const struct { int tag; int filter; const char *typed; const char *written; } cases[] = {
        { 0, 1, "", "出勤明细表2026-12-20.xls" },
        { 0, 2, "a.xls", "a.xls.csv" },
        { 0, 2, "b.CSV", "b.CSV" },
        { 0, 3, "c", "c.htm" },
        { 0, 4, "d.rtf", "d.rtf" },
        { 0, 5, "e.TXT", "e.TXT" },
        { 2, 2, "", "临时输出2026-12-20.csv" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.written);
        QString proposed, filter;
        // Plays the save dialog's part: it records the filter and name it was offered and answers
        // with the case's name and filter number.
        page->setSaveAsker([&](const QString &f, const QString &p, QString *file, int *index) {
            filter = f;
            proposed = p;
            *file = dir.filePath(*c.typed ? QString::fromUtf8(c.typed) : p);
            *index = c.filter;
            return true;
        });
        // Both records are cleared for each case, so the first message and the list of opened
        // files belong to this export alone.
        messages->clear();
        opened.clear();
        page->ToolButton6Click(c.tag, window->grid());
        EXPECT_EQ(filter, tessik::exportDialogFilter());
        EXPECT_EQ(proposed, proposedExportName(c.tag, kDay));
        const QString written = dir.filePath(QString::fromUtf8(c.written));
        EXPECT_TRUE(QFile::exists(written));
        // Compares the whole list: the file is opened once, and under the final name with its
        // extension.
        EXPECT_EQ(opened, QStringList { written });
        EXPECT_EQ(messages->texts().value(0), QStringLiteral("数据导出完毕，文件位置") + written);
    }
    // Cancel: nothing written, nothing said.
    page->setSaveAsker([](const QString &, const QString &, QString *, int *) { return false; });
    messages->clear();
    opened.clear();
    page->ToolButton6Click(0);
    EXPECT_TRUE(messages->texts().isEmpty());
    EXPECT_TRUE(opened.isEmpty());
}

TEST_P(ReportWindow, TheSheetExportedAsCsvReadsBack)
{
    threeDays();
    open();
    QTemporaryDir dir;
    page->setSaveAsker([&](const QString &, const QString &, QString *file, int *index) {
        *file = dir.filePath(QStringLiteral("sheet"));
        *index = 2;
        return true;
    });
    page->ToolButton6Click(0);
    QFile f(dir.filePath(QStringLiteral("sheet.csv")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The byte order mark is required first, because the next line cuts off exactly those three
    // bytes.
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    hostdb::Dataset *s = window->sheet();
    // One line for the captions and one for each row, so row r of the sheet is line r + 1 of the
    // file. Stopping here on a mismatch keeps the loop below from reading past the last line.
    ASSERT_EQ(lines.size(), s->rowCount() + 1);
    EXPECT_TRUE(lines.first().contains(QStringLiteral("姓名")));
    EXPECT_TRUE(lines.first().contains(QStringLiteral("出勤")));
    const int name = s->fieldIndex(QStringLiteral("ry_name")), no = s->fieldIndex(QStringLiteral("ry_no"));
    for (int r = 0; r < s->rowCount(); ++r) {
        // Looks for the value anywhere in the line, so quoting and the order of columns are left
        // open, but each row must be on its own line.
        EXPECT_TRUE(lines.at(r + 1).contains(s->value(r, no).toString().trimmed())) << lines.at(r + 1).toStdString();
        EXPECT_TRUE(lines.at(r + 1).contains(s->value(r, name).toString().trimmed())) << lines.at(r + 1).toStdString();
    }
}

TEST_P(ReportWindow, TheRangeReportWrittenAsPdf)
{
    threeDays();
    open();
    page->from()->setDate(kDay);
    page->to()->setDate(kOtherDay);
    QTemporaryDir dir;
    // The report has a filter list of its own, different from the grid's: number 3 here is PDF,
    // where the grid export writes ".htm" for it. The asker gives the name without an extension.
    page->setSaveAsker([&](const QString &filter, const QString &proposed, QString *file, int *index) {
        EXPECT_EQ(filter, tessik::Report::exportFilter());
        EXPECT_EQ(proposed, kReportName);
        *file = dir.filePath(proposed);
        *index = 3;
        return true;
    });
    page->ToolButton5Click();
    QFile f(dir.filePath(kReportName + QStringLiteral(".pdf")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray pdf = f.readAll();
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    // A page object is "/Type /Page" followed by a line end or a blank. Counting the three forms
    // leaves out "/Type /Pages", the page tree, which would make the number too high.
    EXPECT_EQ(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "),
        page->report()->document().pageCount());
    EXPECT_EQ(messages->texts().value(0), QStringLiteral("数据导出完毕，文件位置") + f.fileName());
}

// The text of one page of a PDF as poppler's pdftotext reads it, blanks removed.
QString pdfPageText(const QString &file, int page)
{
    QProcess p;
    // The first and last page are the same number, which limits the output to that page; the final
    // "-" sends the text to standard output.
    p.start(QStringLiteral("pdftotext"), { QStringLiteral("-f"), QString::number(page),
        QStringLiteral("-l"), QString::number(page), file, QStringLiteral("-") });
    // Also covers a pdftotext that is not installed: a process that did not start has nothing to
    // wait for, and the result is false.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QString();
    // The font's compatibility forms (radicals for 工, 日, …) read as their characters.
    QString text = QString::fromUtf8(p.readAllStandardOutput())
                       .normalized(QString::NormalizationForm_KC)
                       .remove(QRegularExpression(QStringLiteral("\\s")));
    // Compatibility normalization does not change these radicals, which have no decomposition in
    // Unicode, so they are mapped to the ordinary characters by hand.
    static const char16_t radicals[][2] = { { u'⻚', u'页' }, { u'⻔', u'门' }, { u'⻋', u'车' },
        { u'⻩', u'黄' }, { u'⻢', u'马' }, { u'⻓', u'长' }, { u'⻅', u'见' }, { u'⻛', u'风' } };
    for (const auto &r : radicals)
        text.replace(QChar(r[0]), QChar(r[1]));
    return text;
}

// After the range report a click on the calendar's chosen day shows that day again.
TEST_P(ReportWindow, AClickOnTheChosenDayShowsItAgainAfterTheReport)
{
    threeDays();
    open();
    const QStringList day = sheetRows();
    page->from()->setDate(kDay);
    page->to()->setDate(kOtherDay);
    // Makes sure the range report really changed the sheet; without this the last comparison would
    // hold even if the click did nothing.
    ASSERT_NE(sheetRows(), day);
    auto *calendar = window->findChild<QCalendarWidget *>(QStringLiteral("MonthCalendar1"));
    // The day is already selected, so a click on it changes no selection and the calendar sends
    // only clicked. The window therefore has to react to that signal and not just to a changed
    // selection.
    emit calendar->clicked(kDay);
    EXPECT_EQ(sheetRows(), day);
}

// " 打印 " on the report page: the print dialog offers the preview's pages, and the printer
// it fills (here a PDF file) gets the very pages the preview shows, each with its texts.
TEST_P(ReportWindow, PrintingGivesThePrinterThePagesOfThePreview)
{
    threeDays();
    // Enough rows for several pages.
    for (int i = 0; i < 3; ++i)
        exec(conn(), QStringLiteral("insert into F_Attendance (riqi,ry_no,ry_name,dept_name,dept_bjzu,chuqin) "
                                    "select riqi,ry_no,ry_name,dept_name,dept_bjzu,chuqin from F_Attendance"));
    open();
    page->from()->setDate(kDay);
    page->to()->setDate(kOtherDay);
    const tessik::ReportDocument &shown = page->preview()->document();
    const int pages = page->preview()->pageCount();
    ASSERT_GE(pages, 3);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("printed.pdf"));
    bool asked = false;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        asked = true;
        EXPECT_EQ(dialog->objectName(), QStringLiteral("ReportPrintDialog"));
        EXPECT_EQ(dialog->minPage(), 1);
        EXPECT_EQ(dialog->maxPage(), pages);
        dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog->printer()->setOutputFileName(file);
        dialog->done(QDialog::Accepted);   // as OK, without the dialog's own printer choice
    });
    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("ToolButtonPrint")), Qt::LeftButton);
    ASSERT_TRUE(asked);
    ASSERT_TRUE(QFile::exists(file));
    ASSERT_FALSE(pdfPageText(file, 1).isEmpty()) << "pdftotext (poppler-utils) is needed";
    EXPECT_TRUE(pdfPageText(file, pages + 1).isEmpty()) << "more pages printed than shown";
    for (int p = 0; p < pages; ++p) {
        const QString text = pdfPageText(file, p + 1);
        int items = 0;
        for (const tessik::ReportItem &item : shown.page(p).items) {
            // pdftotext loses the digits of some texts ("R0006" reads "R"): texts are
            // compared without their digits.
            const QRegularExpression digits(QStringLiteral("[0-9]"));
            const QString t = QString(item.text)
                                  .normalized(QString::NormalizationForm_KC)
                                  .remove(QRegularExpression(QStringLiteral("\\s")))
                                  .remove(digits);
            if (t.isEmpty())
                continue;
            ++items;
            EXPECT_TRUE(QString(text).remove(digits).contains(t))
                << "page " << p + 1 << ": " << t.toStdString();
        }
        EXPECT_GT(items, 10) << p;
    }
}

// "打印" on the sheet page opens the print preview of the sheet with its pages: the heading
// on the page, the sheet's rows in its order.
TEST_P(ReportWindow, TheSheetsPrintPreviewOpens)
{
    threeDays();
    open();
    bool opened = false;
    QTimer::singleShot(0, [&] {
        auto *preview = qobject_cast<tessik::GridPrintPreview *>(QApplication::activeModalWidget());
        ASSERT_NE(preview, nullptr);
        opened = true;
        EXPECT_EQ(preview->objectName(), QStringLiteral("PrintPreview"));
        EXPECT_EQ(preview->windowTitle(), QStringLiteral("打印预览 - 员工出勤明细表"));
        EXPECT_TRUE(preview->isVisible());
        EXPECT_GE(preview->preview()->pageCount(), 1);
        QStringList texts;
        for (const tessik::ReportItem &it : preview->preview()->shownPage().items)
            texts << it.text;
        EXPECT_TRUE(texts.contains(QStringLiteral("员工出勤明细表")));
        hostdb::Dataset *s = window->sheet();
        ASSERT_GT(s->rowCount(), 0);
        EXPECT_TRUE(texts.contains(s->value(0, s->fieldIndex(QStringLiteral("ry_no"))).toString()));
        preview->reject();
    });
    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("ToolButton1")), Qt::LeftButton);
    EXPECT_TRUE(opened);
}

// The window made with the file in the current folder has the report in the same run and the
// file is gone; a user other than the administrator gets the same page.
TEST_P(ReportWindow, TheWindowInstallsTheReportFromTheCurrentFolder)
{
    QTemporaryDir dir;
    writeFile(dir.filePath(kReportFile), shipped());
    const QString before = QDir::currentPath();
    // The current folder belongs to the whole process. It is changed only while the window is made
    // and put back at once, so that later tests and the removal of the temporary folder are not
    // affected.
    QDir::setCurrent(dir.path());
    open();
    QDir::setCurrent(before);
    EXPECT_FALSE(QFile::exists(dir.filePath(kReportFile)));
    EXPECT_FALSE(page->report()->isEmpty());
    // scalar() gives a null as the text "<null>", so this checks that the row's template column
    // was filled.
    EXPECT_NE(scalar(conn(), QStringLiteral("select report from f_sqlcase where script_name='员工出勤一览表'")),
        QStringLiteral("<null>"));
    // The range preset when a window opens: from 30 days ago up to today, independent of the
    // calendar's day set by open().
    EXPECT_EQ(page->from()->date(), QDate::currentDate().addDays(-30));
    EXPECT_EQ(page->to()->date(), QDate::currentDate());
}

TEST_P(ReportWindow, HelpOpensTheAttendanceTopic)
{
    open();
    QString opened;
    // The opener outlives this test unless it is replaced and refers to a local string, so it is
    // reset right after the click, before that string is gone.
    tessik::setHelpOpener([&](const QString &file) { opened = file; return true; });
    auto *nav = window->findChild<tessik::Navigator *>(QStringLiteral("MyNavigator1"));
    ASSERT_TRUE(nav);
    nav->button(tessik::NavButton::Help)->click();
    tessik::setHelpOpener({});
    // The messages are printed with a failure, since the window may have reported there why no
    // help was opened.
    EXPECT_TRUE(opened.endsWith(QStringLiteral("help/出勤拓展.html"))) << opened.toStdString()
        << messages->texts().join(u'|').toStdString();
    // The path is also opened as a file, and its text has to name the report, so a path that
    // merely ends correctly is not enough.
    QFile page(opened);
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(page.readAll()).contains(QStringLiteral("员工出勤一览表")));
}

INSTANTIATE_TEST_SUITE_P(Dialects, ReportWindow,
    ::testing::Values(hostdb::Dialect::Server, hostdb::Dialect::Desktop), dialectName);

} // namespace
