// What a clerk types before 新增: a date typed with the keys into the empty date field of the
// input record; texts that are no numbers stop every page with one message; page 4 on the
// selected list; a zero divisor stopped before the question.
#include "test_generation_window.h"

#include <QLineEdit>

using namespace allocationtest;

namespace {

class ClerkInput : public ::testing::Test {
protected:
    void SetUp() override { qputenv("QT_QPA_PLATFORM", "offscreen"); }
};

// The window shown and active, so that the keys reach the focused field.
void show(ModuleWindow &w)
{
    w.form->show();
    w.form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.form.get()));
}

// A click into the input record's field, the keys, and Tab.
void typeKeys(ModuleWindow &w, const QString &field, const QString &keys)
{
    tessik::FieldEditor *editor = w.pages()->inputPanel()->editor(field);
    ASSERT_NE(editor, nullptr) << field.toStdString();
    QWidget *line = editor->editWidget();
    QTest::mouseClick(line, Qt::LeftButton);
    line->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(line, Qt::Key_Backspace);
    QTest::keyClicks(line, keys);
    QTest::keyClick(line, Qt::Key_Tab);
}

int records(ModuleWindow &w)
{
    return tessik::GetSqli(QStringLiteral("select count(*) from f_jijm"), w.conn());
}

TEST_F(ClerkInput, Page1DateTypedIntoTheEmptyFieldGoesIntoEveryRecord)
{
    ModuleWindow w;
    show(w);
    w.page(0);
    const QString riqi = QStringLiteral("riqi");
    EXPECT_EQ(w.pages()->inputPanel()->editor(riqi)->text(), QString());
    const int year = QDate::currentDate().year();
    struct Batch {
        const char *keys;
        QDate date;
    };
    // The input record is cleared after every batch: each one starts from the empty field.
    const Batch batches[] = { { "2026-12-23", QDate(2026, 12, 23) },
        { "2026/12/22", QDate(2026, 12, 22) }, { "20261221", QDate(2026, 12, 21) },
        { "12-20", QDate(year, 12, 20) } };
    for (const Batch &b : batches) {
        SCOPED_TRACE(b.keys);
        EXPECT_TRUE(w.pages()->inputPanel()->editor(riqi)->text().isEmpty());
        typeKeys(w, riqi, QString::fromLatin1(b.keys));
        typeKeys(w, QStringLiteral("ip_uuld"), QStringLiteral("5"));
        w.tickCandidates({ QStringLiteral("R0001"), QStringLiteral("R0002") });
        w.messages->clear();
        ASSERT_TRUE(w.generate());
        EXPECT_TRUE(w.confirmationAsked()) << w.messages->texts().join("|").toStdString();
        EXPECT_EQ(rows(w.conn(),
                      QStringLiteral("select distinct riqi from f_jijm where GP_ID=?"),
                      { w.lastBatch() }),
            (QList<QStringList> { { b.date.startOfDay().toString(Qt::ISODateWithMs) } }));
    }
    EXPECT_EQ(w.batchCount(), 4);
}

TEST_F(ClerkInput, Page1TextThatIsNoDateIsRefusedAndNothingIsWritten)
{
    ModuleWindow w;
    show(w);
    w.page(0);
    typeKeys(w, QStringLiteral("ip_uuld"), QStringLiteral("5"));
    typeKeys(w, QStringLiteral("riqi"), QStringLiteral("2026-12-32"));
    ASSERT_EQ(w.messages->texts().size(), 1);
    EXPECT_TRUE(w.messages->texts().first().contains(QStringLiteral("不是有效的日期")));
    tessik::FieldEditor *date = w.pages()->inputPanel()->editor(QStringLiteral("riqi"));
    EXPECT_EQ(date->text(), QStringLiteral("2026-12-32"));
    EXPECT_TRUE(date->editWidget()->hasFocus());
    // 新增 with the refused text still in the field: the field is named once more, nothing
    // else is said, nothing is written.
    w.tickCandidates({ QStringLiteral("R0001") });
    w.messages->clear();
    w.generate();
    EXPECT_EQ(w.messages->texts().size(), 1) << w.messages->texts().join("|").toStdString();
    EXPECT_FALSE(w.confirmationAsked());
    EXPECT_EQ(w.batchCount(), 0);
    EXPECT_TRUE(date->editWidget()->hasFocus());
}

// A text that is no number stops 新增 on every page with one "只能填写数字" naming the field;
// the focus goes there and nothing is written.
TEST_F(ClerkInput, ATextThatIsNoNumberStopsEveryPage)
{
    enum class Where { Input, Item, Page };
    struct Case {
        int page;
        Where where;
        const char *field;
        const char *text;
        const char *message;
    };
    const Case cases[] = {
        { 0, Where::Input, "ip_uuld", "3a", "数量：只能填写数字" },
        { 0, Where::Input, "ip_djjw", "x", "单价：只能填写数字" },
        { 1, Where::Page, "LEdit2", "1a", "计划计件数量：只能填写数字" },
        { 1, Where::Page, "LEdit5", "2..", "损耗数量：只能填写数字" },
        { 2, Where::Item, "ip_uuld", "1o0", "数量：只能填写数字" },
        { 3, Where::Page, "SEdit1", "8a", "个人标准工时：只能填写数字" },
        { 4, Where::Page, "LCEdit3", "8h", "默认出勤：只能填写数字" },
        { 5, Where::Input, "ip_djjw", "2,5", "单价：只能填写数字" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.text + " page " + std::to_string(c.page));
        ModuleWindow w(clerkName(), [](hostdb::Connection *conn) {
            exec(conn, QStringLiteral("update f_rfyr set ry_xishu=1"));
            for (int page = 2; page <= 5; ++page)
                setPageItems(conn, page, QStringLiteral("数量,"));
        });
        show(w);
        w.page(c.page);
        w.input(QStringLiteral("riqi"), today());
        w.input(QStringLiteral("ip_djjw"), QStringLiteral("2.5"));
        if (c.page >= 2)
            w.item(QStringLiteral("ip_uuld"), QStringLiteral("100"));
        else
            w.input(QStringLiteral("ip_uuld"), QStringLiteral("5"));
        if (c.page == 1)
            w.number(QStringLiteral("LEdit2"), QStringLiteral("10"));
        if (c.page >= 3)
            ModuleWindow::cell(w.personnel()->candidateGrid(), QStringLiteral("R0001"),
                QStringLiteral("出勤"), QStringLiteral("8"));
        w.tickCandidates({ QStringLiteral("R0001"), QStringLiteral("R0002") });
        QWidget *field = nullptr;
        const QString name = QString::fromLatin1(c.field);
        const QString text = QString::fromLatin1(c.text);
        switch (c.where) {
        case Where::Input:
            w.input(name, text);
            field = w.pages()->inputPanel()->editor(name)->editWidget();
            break;
        case Where::Item:
            w.item(name, text);
            field = w.pages()->itemsPanel()->editor(name)->editWidget();
            break;
        case Where::Page:
            w.number(name, text);
            field = w.pages()->numberField(name);
            break;
        }
        w.messages->clear(); // what the typing itself said
        w.generate();
        EXPECT_EQ(w.messages->texts(), QStringList { QString::fromUtf8(c.message) });
        EXPECT_FALSE(w.confirmationAsked());
        EXPECT_EQ(QApplication::focusWidget(), field);
        EXPECT_EQ(w.batchCount(), 0);
        EXPECT_EQ(records(w), 0);
    }
}

// Page 4 on the selected list: the hours of the whole list count, whatever row is current.
TEST_F(ClerkInput, Page4OnTheSelectedListChoosesTheWholeListBeforeCheckingTheHours)
{
    ModuleWindow w(clerkName(),
        [](hostdb::Connection *c) { setPageItems(c, 3, QStringLiteral("数量,")); });
    w.page(3);
    w.copyToSelected({ QStringLiteral("R0001"), QStringLiteral("R0002") });
    w.personnelTab(1);
    tessik::Grid *selected = w.personnel()->selectedGrid();
    ModuleWindow::cell(selected, QStringLiteral("R0001"), QStringLiteral("出勤"), QString());
    ModuleWindow::cell(selected, QStringLiteral("R0002"), QStringLiteral("出勤"),
        QStringLiteral("12"));
    // The current row is the one without attendance, and only it is highlighted.
    selected->clearSelection();
    const int row = ModuleWindow::rowOf(selected, QStringLiteral("R0001"));
    selected->dataset()->setCurrentRow(row);
    selected->setRowSelected(row, true);
    emit selected->mouseUp();
    w.input(QStringLiteral("riqi"), today());
    w.item(QStringLiteral("ip_uuld"), QStringLiteral("200"));
    w.number(QStringLiteral("SEdit1"), QStringLiteral("8"));
    w.messages->clear();
    ASSERT_TRUE(w.generate());
    EXPECT_FALSE(w.messages->contains(QStringLiteral("出勤总数不能为零！")))
        << w.messages->texts().join("|").toStdString();
    EXPECT_EQ(w.shares(w.lastBatch()),
        (QList<QStringList> { { "R0001", "80" }, { "R0002", "120" } }));
}

// A zero divisor is known before the question: refused there with the page's text, and no
// batch header is left behind.
TEST_F(ClerkInput, AZeroDivisorIsRefusedBeforeTheQuestion)
{
    struct Case {
        int page;
        const char *message;
    };
    const Case cases[] = { { 2, "系数总和为0，不能完成计算！" }, { 4, "总和为0，不能完成计算！" },
        { 5, "出勤加班总和为0，不能完成计算！" } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page);
        ModuleWindow w(clerkName(), [&c](hostdb::Connection *conn) {
            exec(conn, QStringLiteral("update f_rfyr set ry_xishu=null"));
            setPageItems(conn, c.page, QStringLiteral("数量,"));
        });
        w.page(c.page);
        w.input(QStringLiteral("riqi"), today());
        w.item(QStringLiteral("ip_uuld"), QStringLiteral("100"));
        // page 5 and 6 from the selected list, whose empty attendance counts 0 there
        if (c.page == 2) {
            w.tickCandidates({ QStringLiteral("R0001"), QStringLiteral("R0002") });
        } else {
            w.copyToSelected({ QStringLiteral("R0001"), QStringLiteral("R0002") });
            w.personnelTab(1);
        }
        w.messages->clear();
        w.generate();
        EXPECT_EQ(w.messages->texts(), QStringList { QString::fromUtf8(c.message) });
        EXPECT_FALSE(w.confirmationAsked());
        EXPECT_EQ(w.batchCount(), 0);
        EXPECT_EQ(records(w), 0);
    }
}

} // namespace
