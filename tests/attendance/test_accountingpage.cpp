// The page of accounting scripts as the administrator uses it: a script typed in and saved, the
// filter, the order, "核算" from the first page, "测算" with its previews, the condition
// script generator, and the page hidden from other users.

#include "attendancefixture.h"

#include <attendance/accountingpage.h>
#include <attendance/attendance.h>
#include <attendance/attendancereport.h>
#include <schema/tableindex.h>

#include <host/db/dataset.h>
#include <host/widgets/grid.h>
#include <host/widgets/navigator.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QFile>
#include <QApplication>
#include <QKeyEvent>
#include <QSqlQuery>
#include <QTest>

using namespace attendancetest;
using namespace korvex::attendance;

namespace {

// Typed as key events: ASCII through QTest, other characters as key events carrying the text
// (as an input method delivers them).
void type(QWidget *w, const QString &text)
{
    // Each UTF-16 unit becomes one press and one release, delivered synchronously, so the text is
    // in the widget when the function returns.
    for (const QChar c : text) {
        if (c.unicode() < 128 && c.unicode() >= 32) {
            QTest::keyClick(w, char(c.unicode()));
        } else {
            // Key code 0 leaves the text as the only content of the event, so an editor inserts
            // the character and sees no shortcut or navigation key. Chinese characters take this
            // path.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w, &press);
            QApplication::sendEvent(w, &release);
        }
    }
}

// Each test gets a fresh fixture whose constructor prepares the tables, but no window: open() has
// to run before child(), listed() or addScript(), which all go through the window pointer.
class AccountingPage : public AttendanceBase, public ::testing::Test {
public:
    AccountingPage() : AttendanceBase(hostdb::Dialect::Server)
    {
        // Both tables are emptied because the tests compare the whole cs_value column and the
        // whole script list as one string; leftover rows would change the text.
        exec(conn(), QStringLiteral("delete from F_Attendance"));
        exec(conn(), QStringLiteral("delete from f_sqlcase"));
        // cs_value is the column the scripts write. It starts as null, which is how a test proves
        // that nothing ran, and money keeps four decimals, so 100 / 3 is stored as 33.3333.
        exec(conn(), QStringLiteral("alter table F_Attendance add cs_value money"));
        // Two people with 8 each on kDay give the figures expected below: sum 16, count 2, average
        // 8.
        for (const char *no : { "R1", "R2" })
            exec(conn(), QStringLiteral("insert into F_Attendance (riqi,ry_no,dept_name,chuqin) values (:d,:n,'A',8)"),
                hostdb::Params(QVariantMap { { "d", kDay }, { "n", QString::fromLatin1(no) } }));
        exec(conn(), QStringLiteral("delete from gz_stat"));
        exec(conn(), QStringLiteral("insert into gz_stat (gz_ym,gz_state) values ('202612',0)"));
        tessik::setProgress(std::make_shared<tessik::RecordingProgress>());
    }
    // This runs before the base class is destroyed, so the window goes while the inherited ctx it
    // points to still exists. A test that deletes the window itself must set the pointer to null,
    // or it would be deleted twice.
    ~AccountingPage() override { delete window; }

    // Opens the window for one user with kDay chosen in the calendar. It overwrites the window
    // pointer without deleting the old one, so a test that opens twice deletes the first window
    // beforehand. The page is returned even when its tab is hidden from the user.
    TAccountingPage *open(const QString &user = korvex::kAdministrator)
    {
        ctx.user = user;
        window = new TAttendance(&ctx);
        window->prepareEnvironment();
        window->bindAndShow(false);
        auto *calendar = window->findChild<QCalendarWidget *>(QStringLiteral("MonthCalendar1"));
        calendar->setSelectedDate(kDay);
        // Whatever was said while opening is dropped, so a test finds only the messages of its own
        // actions.
        messages->clear();
        auto *pages = window->findChild<QTabWidget *>(QStringLiteral("PageControl1"));
        if (pages->isTabVisible(pages->indexOf(window->accountingPage())))
            pages->setCurrentWidget(window->accountingPage());
        return window->accountingPage();
    }
    // Searches all descendants by object name and type. A missing widget is recorded as a failure,
    // yet null is still returned, because the ASSERT macros cannot be used in a function that
    // returns a value.
    template <class T> T *child(const char *name)
    {
        T *w = window->findChild<T *>(QString::fromLatin1(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    // Goes the way the administrator goes: new row, typed fields, save, then the tick in the grid.
    // A failed ASSERT leaves only this helper; the calling test runs on.
    void addScript(const QString &name, const QString &column, const QString &script, bool independent = false)
    {
        auto *nav = child<tessik::Navigator>("MyNavigator2");
        ASSERT_TRUE(nav->pressCaption(QStringLiteral("新增")));
        type(child<QLineEdit>("DBEdit1"), name);
        type(child<QLineEdit>("DBEdit2"), column);
        type(child<QPlainTextEdit>("DBMemo1"), script);
        if (independent)
            QTest::mouseClick(child<QCheckBox>("DBCheckBox1"), Qt::LeftButton);
        ASSERT_TRUE(nav->pressCaption(QStringLiteral("保存"))) << messages->texts().join(u'|').toStdString();
        // Enabled in the grid's 启用 column.
        tessik::Grid *grid = child<tessik::Grid>("DBGridEh_SQL");
        // The tick goes to the list's current row, so the script just saved must still be the
        // current one at this point.
        hostdb::Dataset *list = window->accountingPage()->list();
        ASSERT_TRUE(grid->setCellText(list->currentRow(), QStringLiteral("Script_Active"), QStringLiteral("1")))
            << messages->texts().join(u'|').toStdString();
    }
    // Joins the names in row order, so one comparison checks both the filter and the sorting. An
    // empty list gives an empty string, which Qt treats as equal to QString().
    QString listed()
    {
        QStringList out;
        hostdb::Dataset *list = window->accountingPage()->list();
        for (int r = 0; r < list->rowCount(); ++r)
            out << list->value(r, list->fieldIndex(QStringLiteral("script_name"))).toString();
        return out.join(u',');
    }

    TAttendance *window = nullptr;
};

TEST_F(AccountingPage, OnlyTheAdministratorSeesThePage)
{
    open(QStringLiteral("张敏"));
    auto *pages = child<QTabWidget>("PageControl1");
    EXPECT_FALSE(pages->isTabVisible(pages->indexOf(window->accountingPage())));
    // Deleted and set to null before the second open(), which would otherwise lose the only
    // pointer to this window.
    delete window;
    window = nullptr;
    open();
    pages = child<QTabWidget>("PageControl1");
    EXPECT_TRUE(pages->isTabVisible(pages->indexOf(window->accountingPage())));
}

TEST_F(AccountingPage, TypedScriptIsStoredAndTheDayIsAccounted)
{
    TAccountingPage *page = open();
    // The first query's value is divided by the second's: 16 / 2 = 8, and each person of the day
    // receives that average.
    addScript(QStringLiteral("平均"), QStringLiteral("cs_value"),
        QStringLiteral("select sum(chuqin) from F_Attendance;select count(*) from F_Attendance;riqi"));
    // Only name, column and script were typed. The type, table and caption in the stored row come
    // from the page itself, and index_name holds the typed column.
    EXPECT_EQ(scalar(conn(), QStringLiteral("select script_type+'|'+script_table+'|'+table_caption+'|'+index_name "
                                            "from f_sqlcase")),
        QStringLiteral("效益插件|F_gzfh|工资发放|cs_value"));
    EXPECT_EQ(listed(), QStringLiteral("平均"));
    QTest::mouseClick(child<QRadioButton>("RadioGroup2_2"), Qt::LeftButton);
    EXPECT_EQ(listed(), QString());
    // isVisibleTo asks whether the header itself is hidden within the page, whatever the state of
    // the page's own parents.
    EXPECT_FALSE(child<QWidget>("Header1")->isVisibleTo(page));
    QTest::mouseClick(child<QRadioButton>("RadioGroup2_0"), Qt::LeftButton);
    EXPECT_EQ(listed(), QStringLiteral("平均"));

    // No period chosen: nothing runs.
    QTest::mouseClick(child<QPushButton>("BitBtn7"), Qt::LeftButton);
    EXPECT_EQ(messages->texts(), QStringList { QStringLiteral("请选择核算周期！") });
    EXPECT_EQ(column(conn(), kDay, QStringLiteral("cs_value")), QStringLiteral("R1=<null> R2=<null>"));
    messages->clear();
    // The choice of period is on the first tab page. Button 0 of the group is the single day, as
    // the message naming 2026-12-20 confirms.
    child<QTabWidget>("PageControl1")->setCurrentIndex(0);
    child<QWidget>("RadioGroup3")->findChild<QButtonGroup *>()->button(0)->click();
    QTest::mouseClick(child<QPushButton>("BitBtn7"), Qt::LeftButton);
    EXPECT_EQ(column(conn(), kDay, QStringLiteral("cs_value")), QStringLiteral("R1=8 R2=8"));
    EXPECT_EQ(messages->texts(), QStringList { QStringLiteral("2026-12-20计算完成。") });
    // After the run the list shows the custom procedures.
    EXPECT_TRUE(child<QRadioButton>("RadioGroup2_1")->isChecked());
}

// Moves a script up twice and down once. Exchanging two equal numbers would change nothing, so the
// step past a script with the same number is the hard case.
TEST_F(AccountingPage, UpAndDownMoveTheScriptAlsoPastAnEqualNumber)
{
    open();
    addScript(QStringLiteral("甲"), QStringLiteral("cs_value"), QStringLiteral("select 1 from F_Attendance where riqi"));
    addScript(QStringLiteral("乙"), QStringLiteral("cs_value"), QStringLiteral("select 2 from F_Attendance where riqi"));
    addScript(QStringLiteral("丙"), QStringLiteral("cs_value"), QStringLiteral("select 3 from F_Attendance where riqi"));
    // The numbers become 1, 5, 5 directly in the table, behind the page's list; the click on the
    // filter below is there to have the list read again.
    exec(conn(), QStringLiteral("update f_sqlcase set Script_index=5"));
    exec(conn(), QStringLiteral("update f_sqlcase set Script_index=1 where script_name='甲'"));
    QTest::mouseClick(child<QRadioButton>("RadioGroup2_0"), Qt::LeftButton);
    const QString before = listed();
    ASSERT_TRUE(before.startsWith(QStringLiteral("甲,")));
    hostdb::Dataset *list = window->accountingPage()->list();
    // Rows count from 0, so this is the third script. Which of the two scripts numbered 5 stands
    // there is not fixed, hence its name is read from the list and not assumed.
    list->setCurrentRow(2);
    const QString third = list->value(QStringLiteral("script_name")).toString();
    QTest::mouseClick(child<QPushButton>("Header1_0"), Qt::LeftButton);
    EXPECT_EQ(listed().split(u',').at(1), third);
    // The current row has to follow the moved script, since the next click moves it again without
    // selecting it anew. Its position goes from third to second, first, and back to second.
    EXPECT_EQ(list->value(QStringLiteral("script_name")).toString(), third);
    QTest::mouseClick(child<QPushButton>("Header1_0"), Qt::LeftButton);
    EXPECT_EQ(listed().split(u',').at(0), third);
    QTest::mouseClick(child<QPushButton>("Header1_1"), Qt::LeftButton);
    EXPECT_EQ(listed().split(u',').at(1), third);
}

TEST_F(AccountingPage, EstimateShowsTheSubQueryValuePerPerson)
{
    open();
    // The alias a keeps the inner table apart from the outer F_Attendance row it is matched with.
    // Each person gets 8 * 2 = 16, so the total for two people is 32.
    addScript(QStringLiteral("个人"), QStringLiteral("cs_value"),
        QStringLiteral("select sum(chuqin)*2 from F_Attendance a where a.ry_no=F_Attendance.ry_no and a.riqi"));
    messages->clear();
    child<tessik::Navigator>("MyNavigator2")->customButton(12)->click();
    EXPECT_EQ(messages->texts(), QStringList { QStringLiteral("2026-12-20  人数：2  合计：32") });
    tessik::Grid *range = child<tessik::Grid>("DBGridEh_Tem3");
    ASSERT_TRUE(range->dataset()->isOpen());
    EXPECT_EQ(range->dataset()->rowCount(), 2);
    EXPECT_GE(range->columnOfField(QStringLiteral("测算值")), 0);
    EXPECT_EQ(range->dataset()->value(0, range->dataset()->fieldIndex(QStringLiteral("测算值"))).toDouble(), 16);
    EXPECT_EQ(child<QTabWidget>("PageControl2")->currentIndex(), 3);
    // An estimate only reads: the target column is still null after it.
    EXPECT_EQ(column(conn(), kDay, QStringLiteral("cs_value")), QStringLiteral("R1=<null> R2=<null>"));
}

TEST_F(AccountingPage, GeneratorBuildsTheConditionFromTickedValues)
{
    open();
    auto *modules = child<QComboBox>("ComboBox1");
    modules->setCurrentIndex(modules->findText(QStringLiteral("出勤明细表")));
    // Setting the index from code does not emit activated, which Qt reserves for a choice by the
    // user, so the test emits it. The same holds for itemClicked below.
    emit modules->activated(modules->currentIndex());
    auto *fields = child<QListWidget>("ListBox1");
    const QList<QListWidgetItem *> dept = fields->findItems(QStringLiteral("部门"), Qt::MatchExactly);
    ASSERT_EQ(dept.size(), 1);
    fields->setCurrentItem(dept.first());
    emit fields->itemClicked(dept.first());
    auto *values = child<QListWidget>("ListView1");
    // Both rows have department 'A', and the list offers each distinct value once.
    ASSERT_EQ(values->count(), 1);
    values->item(0)->setCheckState(Qt::Checked);
    // The condition uses the field name dept_name, although the field was chosen by its caption.
    EXPECT_EQ(child<QPlainTextEdit>("Memo2")->toPlainText(), QStringLiteral("dept_name = 'A'"));
}

// 测算 of a three-part script over an administrator's own table (no dictionary rows): the
// average as the column keeps it, the source rows with their own fields, and their export.
TEST_F(AccountingPage, EstimateShowsTheStoredAverageAndPreviewsATableWithoutDictionaryRows)
{
    exec(conn(), QStringLiteral("create table T_Out (riqi datetime, ry_no varchar(20), amount money)"));
    // The amounts add up to 100 over three rows, an average that does not come out even, so
    // rounding to the column's four decimals becomes visible.
    for (int amount : { 40, 30, 30 })
        exec(conn(), QStringLiteral("insert into T_Out (riqi,ry_no,amount) values (:d,'R1',:a)"),
            hostdb::Params(QVariantMap { { "d", kDay }, { "a", amount } }));
    open();
    addScript(QStringLiteral("均摊"), QStringLiteral("cs_value"),
        QStringLiteral("select sum(amount) from T_Out;select count(*) from T_Out;riqi"));
    messages->clear();
    child<tessik::Navigator>("MyNavigator2")->customButton(12)->click();
    ASSERT_FALSE(messages->records.isEmpty());
    // The estimate's own box (the source table's missing index is warned of after it).
    EXPECT_EQ(messages->records.first().title, QStringLiteral("测算"));
    EXPECT_TRUE(messages->records.first().text.endsWith(QStringLiteral("平均：33.3333")))
        << messages->records.first().text.toStdString();

    tessik::Grid *total = child<tessik::Grid>("DBGridEh_Tem1");
    ASSERT_TRUE(total->dataset()->isOpen());
    EXPECT_EQ(total->dataset()->rowCount(), 3);
    EXPECT_EQ(total->columnCount(), 3);
    const int amount = total->columnOfField(QStringLiteral("amount"));
    ASSERT_GE(amount, 0);
    EXPECT_EQ(total->footerText(amount), QStringLiteral("100"));

    QTemporaryDir dir;
    // Stands in for the save dialog: the proposed name is taken without an extension and filter 2
    // is chosen, which makes the export a .csv file.
    window->reportPage()->setSaveAsker([&](const QString &, const QString &p, QString *file, int *index) {
        *file = dir.filePath(p);
        *index = 2;
        return true;
    });
    window->reportPage()->setOpener([](const QString &) { return true; });
    // The export takes the preview on the current tab, so the tab with the source rows is chosen
    // first.
    child<QTabWidget>("PageControl2")->setCurrentIndex(1);
    QTest::mouseClick(child<QPushButton>("BitBtn_TemExport"), Qt::LeftButton);
    QFile csv(dir.filePath(proposedExportName(2, kDay) + QStringLiteral(".csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // The byte order mark is removed, or it would stick to the first heading. The four lines are
    // one heading and three rows.
    const QStringList lines = QString::fromUtf8(csv.readAll()).remove(QChar(0xFEFF)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines.at(0), QStringLiteral("riqi,ry_no,amount"));
    EXPECT_EQ(lines.at(1), QStringLiteral("2026-12-20,R1,40"));

    // 核算 stores what 测算 showed.
    child<QTabWidget>("PageControl1")->setCurrentIndex(0);
    child<QWidget>("RadioGroup3")->findChild<QButtonGroup *>()->button(0)->click();
    QTest::mouseClick(child<QPushButton>("BitBtn7"), Qt::LeftButton);
    // R2 gets the average too, although all rows in T_Out belong to R1: this form of script gives
    // one value to everybody of the day.
    EXPECT_EQ(column(conn(), kDay, QStringLiteral("cs_value")), QStringLiteral("R1=33.3333 R2=33.3333"));
}

// A source table without the index a month's run needs: the estimate warns of it and offers
// the administrator's command, which asks first and makes the index from the table's own names;
// nobody else may make it.
TEST_F(AccountingPage, EstimateWarnsOfAMissingSourceIndexWhichTheAdministratorMakes)
{
    exec(conn(), QStringLiteral("create table T_Out (riqi datetime, ry_no varchar(20), amount money)"));
    exec(conn(), QStringLiteral("insert into T_Out (riqi,ry_no,amount) values (:d,'R1',40)"), day(kDay));
    open();
    addScript(QStringLiteral("个人产值"), QStringLiteral("cs_value"),
        QStringLiteral("select sum(amount) from T_Out where T_Out.ry_no=F_Attendance.ry_no and T_Out.riqi"));
    auto *nav = child<tessik::Navigator>("MyNavigator2");
    QAbstractButton *makeIndex = child<QAbstractButton>("BitBtn_Index");
    // The button stays hidden until an estimate has found a source table without the index.
    EXPECT_FALSE(makeIndex->isVisible());
    messages->clear();
    nav->customButton(12)->click();
    ASSERT_EQ(messages->records.size(), 2) << messages->texts().join(u'|').toStdString();
    EXPECT_EQ(messages->records.at(1).title, QStringLiteral("警示"));
    EXPECT_EQ(messages->records.at(1).text,
        QStringLiteral("来源表 T_Out 按人员和日期（ry_no、riqi）查找，没有索引，整月核算会很慢。\r"
                       "系统管理员可按“建立索引”为它建立索引。"));
    EXPECT_TRUE(makeIndex->isVisible());
    // Reads the indexes from the database at every call, one list of column names per index, so
    // the same lambda serves before and after each step.
    const auto indexes = [this] { return korvex::tableindex::indexes(conn(), QStringLiteral("T_Out")).value(); };

    // Asked first: "否" makes nothing.
    messages->clear();
    // The answer must be queued before the click, because the question is asked and answered
    // inside it.
    messages->queueAnswer(tessik::No);
    QTest::mouseClick(makeIndex, Qt::LeftButton);
    ASSERT_EQ(messages->records.size(), 1);
    EXPECT_EQ(messages->records.first().kind, QStringLiteral("dialog"));
    EXPECT_EQ(messages->records.first().text,
        QStringLiteral("为来源表 T_Out 建立索引 IX_T_Out_riqi_ry_no（riqi, ry_no）吗？\r"
                       "表中有 1 行；建立期间，其他工作站对这张表的保存要等它完成。"));
    EXPECT_TRUE(indexes().isEmpty());
    EXPECT_TRUE(makeIndex->isVisible());

    messages->clear();
    messages->queueAnswer(tessik::Yes);
    QTest::mouseClick(makeIndex, Qt::LeftButton);
    // Comparing the whole list also proves that exactly one index exists and that the date comes
    // before the person in it.
    EXPECT_EQ(indexes(), (QList<QStringList> { { QStringLiteral("riqi"), QStringLiteral("ry_no") } }));
    EXPECT_EQ(messages->texts().last(), QStringLiteral("索引已建立：IX_T_Out_riqi_ry_no。"));
    EXPECT_FALSE(makeIndex->isVisible());
    messages->clear();
    nav->customButton(12)->click();
    EXPECT_EQ(messages->records.size(), 1) << messages->texts().join(u'|').toStdString();
    EXPECT_FALSE(makeIndex->isVisible());
    // The run still writes what it wrote.
    EXPECT_EQ(runScript(conn(), window->accountingPage()->current(), kDay), 0);
    // R2 has no row in T_Out, and a sum over no rows is null, not 0.
    EXPECT_EQ(column(conn(), kDay, QStringLiteral("cs_value")), QStringLiteral("R1=40 R2=<null>"));

    // Another user: refused, nothing asked, nothing made.
    QSqlQuery drop(conn()->database());
    // The index is dropped so that an empty list at the end shows that the refused call made none.
    ASSERT_TRUE(drop.exec(QStringLiteral("drop index IX_T_Out_riqi_ry_no")));
    delete window;
    window = nullptr;
    open(QStringLiteral("张敏"));
    messages->clear();
    // The handler is called directly because this user has no visible page to click on; the
    // refusal has to come from the handler itself, not from the hidden button.
    window->accountingPage()->MakeIndexClick();
    EXPECT_EQ(messages->texts(), QStringList { QStringLiteral("只有系统管理员可以建立索引。") });
    EXPECT_TRUE(indexes().isEmpty());
}

} // namespace
