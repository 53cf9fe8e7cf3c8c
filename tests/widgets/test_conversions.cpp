// Typed text to values by field kind, and values to display text: the rules the grid's cells
// and the entry panel's number editors share.

#include "widgetstest.h"

#include <host/widgets/entrypanel.h>
#include <host/widgets/gridmodel.h>

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>

using namespace tessik;
using hostdb::FieldKind;

namespace {

// Checks with tables of cases how GridModel turns typed text into values and values into text, and
// which editor EntryPanel builds for a dictionary type. The first test compares results through
// displayText, whose own output the second test pins down. The last one builds a panel from one
// field per type and walks the editors in the same order as its table.
TEST(Conversions, TypedTextByFieldKind)
{
    struct Case {
        FieldKind kind;
        const char *text;
        bool ok;
        QVariant value; // compared by display text
    };
    // Money counts in ten-thousandths, so 123456 units are 12.3456. Blanks around an integer are
    // dropped but those around a text are kept, and a comma is not taken as a decimal sign.
    const Case cases[] = {
        { FieldKind::Integer, "42", true, 42 },
        { FieldKind::Integer, " -7 ", true, -7 },
        { FieldKind::Integer, "2.5", false, {} },
        { FieldKind::Integer, "1a", false, {} },
        { FieldKind::Float, "0.25", true, 0.25 },
        { FieldKind::Float, "-1e3", true, -1000.0 },
        { FieldKind::Float, "1,5", false, {} },
        { FieldKind::Money, "12.3456", true,
            QVariant::fromValue(hostdb::Money::fromUnits(123456)) },
        { FieldKind::Money, "1.2.3", false, {} },
        { FieldKind::Money, "abc", false, {} },
        { FieldKind::DateTime, "2026-12-05", true, QDateTime(QDate(2026, 12, 5), QTime(0, 0)) },
        { FieldKind::DateTime, "2026/1/5", true, QDateTime(QDate(2026, 1, 5), QTime(0, 0)) },
        { FieldKind::DateTime, "2026-12-05 08:30:00", true,
            QDateTime(QDate(2026, 12, 5), QTime(8, 30)) },
        { FieldKind::DateTime, "2026-13-05", false, {} },
        { FieldKind::Boolean, "是", true, true },
        { FieldKind::Boolean, "0", true, false },
        { FieldKind::Boolean, "maybe", false, {} },
        { FieldKind::Text, " 张三 ", true, QStringLiteral(" 张三 ") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        QVariant out;
        EXPECT_EQ(GridModel::textToValue(QString::fromUtf8(c.text), int(c.kind), &out), c.ok);
        if (c.ok) {
            // Comparing display texts lets the two variants differ in type, such as an int against
            // a wider integer.
            EXPECT_EQ(GridModel::displayText(out), GridModel::displayText(c.value));
        }
    }
    // an empty text is null for every kind
    for (FieldKind k : { FieldKind::Text, FieldKind::Integer, FieldKind::Float, FieldKind::Money,
             FieldKind::DateTime, FieldKind::Boolean }) {
        // Starts as 1, so a null afterwards shows that the call really cleared it. Two blanks
        // count as empty even for Text.
        QVariant out = 1;
        EXPECT_TRUE(GridModel::textToValue(QStringLiteral("  "), int(k), &out));
        EXPECT_TRUE(out.isNull());
    }
}

TEST(Conversions, DisplayTexts)
{
    struct Case {
        QVariant value;
        const char *text;
    };
    // The sum 0.1 + 0.2 is slightly more than 0.3 in binary, and the display must hide that. A
    // time of midnight is left out, while 09:05:07 is shown with its seconds.
    const Case cases[] = {
        { QVariant(), "" },
        { QVariant::fromValue(hostdb::Money::fromUnits(25000)), "2.5" },
        { 0.1 + 0.2, "0.3" },
        { QDateTime(QDate(2026, 12, 1), QTime(0, 0)), "2026-12-01" },
        { QDateTime(QDate(2026, 12, 1), QTime(9, 5, 7)), "2026-12-01 09:05:07" },
        { QDate(2026, 2, 3), "2026-02-03" },
        { qlonglong(12), "12" },
        { QStringLiteral("文本"), "文本" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(GridModel::displayText(c.value), QString::fromUtf8(c.text));
}

// Every field type of the dictionary gets its editor (or, for pictures, none).
TEST(Conversions, EveryDictionaryTypeHasItsEditor)
{
    struct Case {
        const char *type;
        const char *widgetClass;
    };
    // The order matters: the alignment check at the end picks the number types by their index, 1
    // to 4.
    const Case cases[] = { { "字符型", "QLineEdit" }, { "货币型", "QLineEdit" },
        { "整数型", "QLineEdit" }, { "整型", "QLineEdit" }, { "数值型", "QLineEdit" },
        { "日期时间型", "QLineEdit" }, { "逻辑型", "QCheckBox" }, { "图像", nullptr } };
    // the types FieldDef names: 字符型, 货币型, 整数型, 整型, 数值型, 日期时间型, 逻辑型, 图像
    ASSERT_EQ(int(std::size(cases)), 8);
    QList<FieldDef> defs;
    for (const Case &c : cases) {
        FieldDef f;
        // The size before the append gives f0, f1 and so on, which keeps names unique and defs in
        // step with cases.
        f.field = QStringLiteral("f%1").arg(defs.size());
        f.caption = QString::fromUtf8(c.type);
        f.type = QString::fromUtf8(c.type);
        f.visible = QStringLiteral("显示");
        defs << f;
    }
    EntryPanel panel;
    panel.ControlCreate(defs);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].type);
        FieldEditor *e = panel.editor(defs.at(i).field);
        if (!cases[i].widgetClass) {
            EXPECT_FALSE(e);
            continue;
        }
        ASSERT_TRUE(e);
        EXPECT_STREQ(e->editWidget()->metaObject()->className(), cases[i].widgetClass);
        // For a check box the cast gives null and the result is false without touching the
        // alignment.
        const bool rightAligned = qobject_cast<QLineEdit *>(e->editWidget())
            && (qobject_cast<QLineEdit *>(e->editWidget())->alignment() & Qt::AlignRight);
        // The date type at index 5 also uses a QLineEdit, yet it must not be right-aligned.
        EXPECT_EQ(rightAligned, i >= 1 && i <= 4); // the number editors
    }
}

} // namespace
