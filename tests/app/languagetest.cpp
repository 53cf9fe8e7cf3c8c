// Qt's own texts in the system's language: message box buttons and calendar names in Chinese
// unless another language is chosen.
#include <host/app/language.h>

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QLocale>
#include <QMessageBox>

#include <gtest/gtest.h>

using namespace payrollhost;

namespace {

// One test feeds pairs of option and LANG texts to Language::choose and compares the locale name
// it returns. The other calls Language::install and reads the result back from real widgets, with
// buttonText fetching the labels. The installed language acts on widgets made afterwards, so that
// test creates its box anew after the switch to English.
TEST(Language, ChineseUnlessAnOptionOrLangChoosesAnother)
{
    // A filled option wins over LANG and loses its outer blanks: " zh_TW " gives zh_TW although
    // LANG is en_US.UTF-8. From LANG the part after '.' or '@' is cut, so de_DE@euro gives de_DE,
    // while C and POSIX count as no choice.
    const struct {
        const char *option;
        const char *lang;
        const char *chosen;
    } cases[] = {
        { "", "", "zh_CN" },
        { "", "C", "zh_CN" },
        { "", "C.UTF-8", "zh_CN" },
        { "", "POSIX", "zh_CN" },
        { "", "en_US.UTF-8", "en_US" },
        { "", "de_DE@euro", "de_DE" },
        { "en", "zh_CN.UTF-8", "en" },
        { " zh_TW ", "en_US.UTF-8", "zh_TW" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(Language::choose(QString::fromUtf8(c.option), QString::fromUtf8(c.lang)),
            QString::fromUtf8(c.chosen))
            << c.option << " / " << c.lang;
}

// An ampersand marks the shortcut letter in a Qt button text and is removed before comparing. A
// button the box lacks gives an empty text.
QString buttonText(QMessageBox &box, QMessageBox::StandardButton which)
{
    QAbstractButton *b = box.button(which);
    return b ? b->text().remove(QLatin1Char('&')) : QString();
}

TEST(Language, ChineseButtonsAndCalendarNames)
{
    QString problem;
    ASSERT_TRUE(Language::install(QStringLiteral("zh_CN"), &problem)) << problem.toStdString();
    {
        QMessageBox box;
        box.setStandardButtons(
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
        EXPECT_EQ(buttonText(box, QMessageBox::Ok), QStringLiteral("确定"))
            << buttonText(box, QMessageBox::Ok).toStdString();
        EXPECT_TRUE(buttonText(box, QMessageBox::Cancel).startsWith(QStringLiteral("取消")))
            << buttonText(box, QMessageBox::Cancel).toStdString();
        EXPECT_TRUE(buttonText(box, QMessageBox::Yes).startsWith(QStringLiteral("是")))
            << buttonText(box, QMessageBox::Yes).toStdString();
        EXPECT_TRUE(buttonText(box, QMessageBox::No).startsWith(QStringLiteral("否")))
            << buttonText(box, QMessageBox::No).toStdString();
        // Having no parent and no locale set, the calendar takes the application's default locale.
        QCalendarWidget calendar;
        EXPECT_EQ(calendar.locale().language(), QLocale::Chinese);
        EXPECT_EQ(calendar.locale().monthName(12), QStringLiteral("十二月"));
    }
    // Another language takes the Chinese texts away again.
    ASSERT_TRUE(Language::install(QStringLiteral("en_US")));
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Ok);
    EXPECT_EQ(buttonText(box, QMessageBox::Ok), QStringLiteral("OK"));
    // The default locale belongs to the whole process, so later tests must not inherit it from
    // here.
    QLocale::setDefault(QLocale::c());
}

} // namespace
