// The clear command's work on the allocation items and the typed attendance page by page, the
// personnel source click's day, and the quick search's "contains".

#include "roomsfixture.h"

#include <QCheckBox>
#include <QComboBox>

using namespace roomstest;

namespace {

int count(Rooms &r, const QString &sql)
{
    return scalar(r.conn(), sql).toInt();
}

// Pages 3 to 6 share "数量" as their allocation item; the clear command empties the items
// record on pages 3 and 5 only.
TEST(ClearCommand, EmptiesTheAllocationItemsOnPagesThreeAndFive)
{
    struct Case {
        int page;
        bool emptied;
    };
    const Case cases[] = { { 2, true }, { 3, false }, { 4, true }, { 5, false } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page);
        Rooms r(kAdmin, [](hostdb::Connection *conn) {
            for (const char *key : { "F_jijm_XSFT", "F_jijm_CQFT", "F_jijm_XSCQFT", "F_jijm_CQJBFT" })
                setPageItems(conn, QString::fromLatin1(key), QStringLiteral("数量,"));
        });
        r.page(c.page);
        tessik::FieldEditor *item = r.pages->itemsPanel()->editor(QStringLiteral("ip_uuld"));
        ASSERT_NE(item, nullptr);
        item->setText(QStringLiteral("100"));
        ASSERT_TRUE(r.pages->itemsQuery()->post());
        ASSERT_EQ(count(r, "select count(*) from " + r.ctx.itemsTable()), 1);
        r.personnel->BitBtn2Click();
        EXPECT_EQ(count(r, "select count(*) from " + r.ctx.itemsTable()), c.emptied ? 0 : 1);
        EXPECT_EQ(r.pages->itemsQuery()->isEmpty(), c.emptied);
        EXPECT_EQ(item->text(), c.emptied ? QString() : QStringLiteral("100"));
    }
}

// Attendance typed with the personnel source 人员 is gone after a clear on pages 4 to 6, in
// both lists and whatever the options say; other pages leave it.
TEST(ClearCommand, ResetsTypedAttendanceOnPagesFourToSix)
{
    struct Case {
        int page;
        bool reset;
    };
    const Case cases[] = { { 2, false }, { 3, true }, { 4, true }, { 5, true }, { 6, false } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page);
        Rooms r;
        r.page(c.page);
        exec(r.conn(), "update " + r.ctx.snapshotTable() + " set chuqin=8 where ry_no='R0001'");
        r.copy({ "R0001", "R0002" });
        exec(r.conn(), "update " + r.ctx.selectedTable() + " set chuqin=6, jiaban=2");
        r.personnel->clearTempOption()->setChecked(false);
        r.personnel->clearListOption()->setChecked(false);
        r.personnel->BitBtn2Click();
        const int typedSnapshot = count(r,
            "select count(*) from " + r.ctx.snapshotTable() + " where chuqin is not null");
        const int typedSelected = count(r,
            "select count(*) from " + r.ctx.selectedTable() + " where chuqin is not null");
        EXPECT_EQ(typedSnapshot, c.reset ? 0 : 1);
        EXPECT_EQ(typedSelected, c.reset ? 0 : 2);
        // overtime stays
        EXPECT_EQ(count(r, "select sum(jiaban) from " + r.ctx.selectedTable()), 4);
    }
}

// The personnel source click reads the attendance of the input record's day, not today's.
TEST(PersonnelSourceClick, ReadsTheInputRecordsDay)
{
    const QString yesterday = QDate::currentDate().addDays(-1).toString(Qt::ISODate);
    Rooms r(kAdmin, [&](hostdb::Connection *c) {
        createAttendance(c);
        addAttendance(c, today(), "R0001", 8);
        addAttendance(c, yesterday, "R0002", 7);
        addAttendance(c, yesterday, "R0003", 6);
    });
    r.page(3);
    r.input("riqi", yesterday);
    r.personnel->setPersonSource(1);
    r.personnel->person_typeClick();
    hostdb::Dataset *c = r.personnel->candidateQuery();
    ASSERT_EQ(c->rowCount(), 2);
    QStringList numbers;
    for (int i = 0; i < c->rowCount(); ++i)
        numbers << c->value(i, c->fieldIndex("人员编号")).toString().trimmed();
    numbers.sort();
    EXPECT_EQ(numbers, (QStringList { "R0002", "R0003" }));
    // without a date: today's
    r.input("riqi", "");
    r.personnel->person_typeClick();
    ASSERT_EQ(c->rowCount(), 1);
    EXPECT_EQ(c->value(0, c->fieldIndex("人员编号")).toString().trimmed(), "R0001");
}

// The quick search finds a value anywhere in the field, not only at its start.
TEST(QuickSearch, MatchesWhatTheFieldContains)
{
    Rooms r;
    exec(r.conn(), "update " + r.ctx.snapshotTable() + " set ry_name=N'欧阳明华' where ry_no='R0005'");
    r.personnel->fillFieldChooser({ "人员编号", "姓名" });
    r.personnel->fieldChooser()->setCurrentText("姓名");
    hostdb::Dataset *c = r.personnel->candidateQuery();
    for (const char *part : { "欧阳", "明华", "阳明", "华" }) {
        SCOPED_TRACE(part);
        r.personnel->valueBox()->setEditText(QString::fromUtf8(part));
        QStringList numbers;
        for (int i = 0; i < c->rowCount(); ++i)
            numbers << c->value(i, c->fieldIndex("人员编号")).toString().trimmed();
        EXPECT_TRUE(numbers.contains("R0005")) << numbers.join(",").toStdString();
        for (int i = 0; i < c->rowCount(); ++i)
            EXPECT_TRUE(c->value(i, c->fieldIndex("姓名")).toString().contains(QString::fromUtf8(part)));
    }
}

} // namespace
