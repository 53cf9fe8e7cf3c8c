// Typing a date into a date field of a data-entry panel, with real key events: the forms a
// clerk types are taken, a text that is no date is refused with a message and kept.

#include "widgetstest.h"

#include <host/widgets/datetyping.h>
#include <host/widgets/entrypanel.h>
#include <host/widgets/fieldeditors.h>

#include <QDateEdit>
#include <QLineEdit>
#include <QTest>

using namespace tessik;

namespace {

// Checks the parser alone, without a widget. The reference day is passed in, so the year added to
// a short form does not depend on the clock: with 2026-06-15, 12-23 becomes 2026-12-23. Refusal is
// an invalid QDate, and two of those compare equal, so a single comparison serves both kinds of
// case.
TEST(DateTyping, TheFormsAClerkTypes)
{
    const QDate today(2026, 6, 15);
    struct Case {
        const char *typed;
        QDate date; // invalid: refused
    };
    // Some refusals sit close to accepted forms: 20261323 has the eight digits of the compact form
    // but month 13, 2026-12 has two parts like 12-23 but is not a month and a day, and 12a-23
    // shows that a stray letter is not skipped. 1900-01-01 is a real date and is still refused.
    const Case cases[] = {
        { "2026-12-23", QDate(2026, 12, 23) },
        { "2026/12/23", QDate(2026, 12, 23) },
        { "2026.12.23", QDate(2026, 12, 23) },
        { "20261223", QDate(2026, 12, 23) },
        { "2026-1-5", QDate(2026, 1, 5) },
        { " 2026-12-23 ", QDate(2026, 12, 23) },
        { "2026年12月23日", QDate(2026, 12, 23) },
        { "2026-12-23 00:00:00", QDate(2026, 12, 23) },
        { "12-23", QDate(2026, 12, 23) }, // this year
        { "12/23", QDate(2026, 12, 23) },
        { "2-29", QDate() }, // 2026 is no leap year
        { "2026-13-01", QDate() },
        { "2026-02-30", QDate() },
        { "20261323", QDate() },
        { "2026-12", QDate() },
        { "abc", QDate() },
        { "12a-23", QDate() },
        { "1900-01-01", QDate() }, // the lowest date means empty
        { "", QDate() },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // Decoded as UTF-8 because one of the forms contains Chinese characters.
        EXPECT_EQ(DateFieldEditor::parseTyped(QString::fromUtf8(c.typed), today), c.date);
    }
}

// A shown entry panel with a date, a quantity and a memo field, bound to an empty table. Tests
// send keys to the editors and compare three places: the text in the field, the value in the
// dataset's record and, after a post, the row in the table.
class DateTypingPanel : public widgetstest::WidgetTest {
protected:
    void SetUp() override
    {
        // The base comes first because it provides the connection used from here on.
        WidgetTest::SetUp();
        widgetstest::exec(conn(),
            QStringLiteral("create table rec (id int identity(1,1) primary key, riqi datetime, "
                           "ip_uuld money, memo nvarchar(20))"));
        openWorkers(QStringLiteral("select * from rec")); // empty: the input record to come
        FieldDef date;
        date.field = QStringLiteral("riqi");
        date.caption = QStringLiteral("日期");
        date.type = QStringLiteral("日期时间型");
        FieldDef qty;
        qty.field = QStringLiteral("ip_uuld");
        qty.caption = QStringLiteral("数量");
        qty.type = QStringLiteral("货币型");
        FieldDef memo;
        memo.field = QStringLiteral("memo");
        memo.caption = QStringLiteral("备注");
        memo.type = QStringLiteral("字符型");
        m_panel = std::make_unique<EntryPanel>();
        m_panel->resize(700, 120);
        m_panel->SetADOConnection(conn());
        // The editors are created before the data source is attached, so there is something to
        // bind.
        m_panel->ControlCreate(QList<FieldDef> { date, qty, memo });
        m_panel->SetDataSource(source());
        m_panel->show();
        m_panel->activateWindow();
        // Committing depends on focus moving between fields, and a widget has keyboard focus only
        // in the active window. A failure here makes the test body be skipped.
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_panel.get()));
    }
    void TearDown() override
    {
        // The panel is bound to the dataset and connection of the base class, so it has to go
        // before they do.
        m_panel.reset();
        WidgetTest::TearDown();
    }
    QLineEdit *dateLine() const
    {
        return qobject_cast<QLineEdit *>(m_panel->editor("riqi")->editWidget());
    }
    // A click into the empty field, the keys, then `leave` (Enter or Tab).
    void type(const QString &keys, Qt::Key leave)
    {
        QLineEdit *line = dateLine();
        QTest::mouseClick(line, Qt::LeftButton);
        line->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(line->hasFocus());
        // Clears whatever the field shows, a formatted date or a refused text, so that successive
        // calls do not run together.
        QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(line, Qt::Key_Backspace);
        QTest::keyClicks(line, keys);
        QTest::keyClick(line, leave);
    }
    // Reads the record being edited, not the table, so it sees a date before it is posted; an
    // empty field gives an invalid date.
    QDate recordDate() const { return ds()->value(QStringLiteral("riqi")).toDateTime().date(); }
    std::unique_ptr<EntryPanel> m_panel;
};

TEST_F(DateTypingPanel, TypedDatesGoIntoTheEmptyRecord)
{
    // The panel is not handed a reference day, so the year expected for short forms comes from the
    // clock.
    const int year = QDate::currentDate().year();
    struct Case {
        const char *keys;
        Qt::Key leave;
        QDate date;
    };
    // The cases run one after another on the same unposted record, each overwriting the date
    // before it. They also vary the leaving key: Return, Tab and the keypad's Enter.
    const Case cases[] = {
        { "2026-12-23", Qt::Key_Return, QDate(2026, 12, 23) },
        { "2026/12/24", Qt::Key_Tab, QDate(2026, 12, 24) },
        { "20261225", Qt::Key_Enter, QDate(2026, 12, 25) },
        { "12-26", Qt::Key_Tab, QDate(year, 12, 26) },
    };
    ASSERT_TRUE(ds()->isEmpty());
    EXPECT_EQ(m_panel->editor("riqi")->text(), "");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        type(QString::fromLatin1(c.keys), c.leave);
        // Nothing else started an edit: committing the typed date is what opens the new record in
        // the empty dataset.
        EXPECT_TRUE(ds()->isEditing());
        EXPECT_EQ(recordDate(), c.date);
        // shown in the field's own form
        EXPECT_EQ(dateLine()->text(), c.date.toString(QStringLiteral("yyyy-MM-dd")));
        EXPECT_FALSE(m_panel->invalidEditor());
    }
    EXPECT_TRUE(recorded().records.isEmpty());
    ASSERT_TRUE(ds()->post());
    // Only the last case reaches the table, since the single post comes after the loop: 12-26 of
    // the current year.
    EXPECT_EQ(scalar(QStringLiteral("select riqi from rec")).toDateTime().date(),
        QDate(year, 12, 26));
}

TEST_F(DateTypingPanel, ATextThatIsNoDateIsRefusedAndKept)
{
    type(QStringLiteral("2026-12-23"), Qt::Key_Return);
    ASSERT_EQ(recordDate(), QDate(2026, 12, 23));
    // A valid date is committed first, so that the refusal has something to preserve: December has
    // no day 32, and the record must stay at 2026-12-23.
    type(QStringLiteral("2026-12-32"), Qt::Key_Tab);
    // Exactly one message: giving the focus back to the field must not trigger a second refusal.
    ASSERT_EQ(recorded().records.size(), 1);
    EXPECT_EQ(recorded().records[0].title, "提示：");
    EXPECT_EQ(recorded().records[0].text,
        QStringLiteral("日期“2026-12-32”不是有效的日期！\r请按 年-月-日 填写，例如 2026-12-23。"));
    EXPECT_EQ(dateLine()->text(), "2026-12-32"); // what was typed stays
    EXPECT_TRUE(dateLine()->hasFocus()); // back in the field to be put right
    EXPECT_EQ(recordDate(), QDate(2026, 12, 23)); // the record keeps its date
    EXPECT_EQ(m_panel->invalidEditor(), m_panel->editor("riqi"));
    // typed right, the mark goes
    type(QStringLiteral("12-1"), Qt::Key_Return);
    EXPECT_FALSE(m_panel->invalidEditor());
    EXPECT_EQ(recordDate(), QDate(QDate::currentDate().year(), 12, 1));
    EXPECT_EQ(recorded().records.size(), 1);
}

TEST_F(DateTypingPanel, LettersInANumberFieldAreHeldBackAndNamed)
{
    QLineEdit *qty = qobject_cast<QLineEdit *>(m_panel->editor("ip_uuld")->editWidget());
    qty->setFocus();
    // The letter does get into the field; it is the leaving that finds 12a is no number, marks the
    // editor and leaves the dataset untouched.
    QTest::keyClicks(qty, QStringLiteral("12a"));
    QTest::keyClick(qty, Qt::Key_Tab);
    EXPECT_EQ(m_panel->invalidEditor(), m_panel->editor("ip_uuld"));
    EXPECT_FALSE(ds()->isEditing()); // nothing written
    qty->setFocus();
    // Focus set from code selects nothing and the cursor is still at the end, so Backspace removes
    // just the letter and 12 is left to commit.
    QTest::keyClick(qty, Qt::Key_Backspace);
    QTest::keyClick(qty, Qt::Key_Tab);
    EXPECT_FALSE(m_panel->invalidEditor());
    EXPECT_EQ(ds()->value(QStringLiteral("ip_uuld")).toDouble(), 12.0);
}

} // namespace

namespace {

TEST_F(DateTypingPanel, AfterARefusalLeavingTheFieldCommitsTheNextText)
{
    type(QStringLiteral("2026-12-23"), Qt::Key_Tab);
    // Ends with the refused text in the field and the focus back on it, which is the state this
    // test starts from.
    type(QStringLiteral("abc"), Qt::Key_Tab);
    ASSERT_EQ(recorded().records.size(), 1);
    QLineEdit *line = dateLine();
    ASSERT_TRUE(line->hasFocus());
    // Does not use type(), which would click into the field again and send it a leaving key. Here
    // the new text replaces abc and the field learns of the end only by losing the focus.
    QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(line, QStringLiteral("12-22"));
    // the window's Enter moves the focus on instead of reaching the field
    m_panel->editor("memo")->editWidget()->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    // The record held 12-23 from the first entry, so 12-22 can only come from the commit made on
    // losing the focus.
    EXPECT_EQ(recordDate(), QDate(QDate::currentDate().year(), 12, 22));
    EXPECT_EQ(line->text(), QDate(QDate::currentDate().year(), 12, 22).toString("yyyy-MM-dd"));
}

} // namespace

namespace {

// A date picker's whole date selected (as after a click and Ctrl+A, or selectAll) and a date
// typed over it, with or without separators: the date typed, whatever year the picker showed.
TEST(DatePickerTyping, ADateTypedOverTheWholeDateIsTheDateTyped)
{
    struct Case {
        QDate shown;
        const char *keys;
        QDate date;
    };
    // The second case differs from the shown date in the day alone, the third has no separators,
    // and the fourth has a one-digit month and day, where the separator has to end the part.
    const Case cases[] = {
        { QDate(2027, 1, 4), "2026-12-21", QDate(2026, 12, 21) },
        { QDate(2026, 12, 23), "2026-12-21", QDate(2026, 12, 21) },
        { QDate(2027, 1, 4), "20261221", QDate(2026, 12, 21) },
        { QDate(2027, 6, 30), "2026-1-5", QDate(2026, 1, 5) },
        { QDate(2025, 3, 1), "2026-02-28", QDate(2026, 2, 28) },
        { QDate(2026, 5, 5), "2027-11-30", QDate(2027, 11, 30) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        // A new picker for each case, so no half-typed state is carried over.
        QDateEdit edit;
        edit.setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit.setCalendarPopup(true);
        // With tracking off the picker does not report values while the keys are still coming; the
        // closing Return settles the date.
        edit.setKeyboardTracking(false);
        edit.setDate(c.shown);
        typeDatesAsWritten(&edit);
        edit.show();
        edit.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&edit));
        edit.setFocus();
        // Selected after the focus is set, so that gaining the focus cannot change the selection.
        edit.selectAll();
        QTest::keyClicks(&edit, QString::fromLatin1(c.keys));
        QTest::keyClick(&edit, Qt::Key_Return);
        EXPECT_EQ(edit.date(), c.date);
    }
}

// Typing into one part keeps the others, and a separator after an unfinished part moves on.
TEST(DatePickerTyping, APartTypedKeepsTheOthers)
{
    QDateEdit edit;
    edit.setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edit.setKeyboardTracking(false);
    edit.setDate(QDate(2027, 1, 4));
    typeDatesAsWritten(&edit);
    edit.show();
    edit.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&edit));
    edit.setFocus();
    // Only the day is selected, so 9 turns 2027-01-04 into 2027-01-09 and year and month stay.
    edit.setSelectedSection(QDateTimeEdit::DaySection);
    QTest::keyClicks(&edit, QStringLiteral("9"));
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_EQ(edit.date(), QDate(2027, 1, 9));
    edit.setSelectedSection(QDateTimeEdit::MonthSection);
    // Goes on from 2027-01-09. The 3 leaves the two-digit month unfinished, the separator closes
    // it and moves to the day, and 15 goes there: 2027-03-15.
    QTest::keyClicks(&edit, QStringLiteral("3-15"));
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_EQ(edit.date(), QDate(2027, 3, 15));
}

} // namespace
