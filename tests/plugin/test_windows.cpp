// The main window on the screen it opens on (the offscreen screen, 800x800, is smaller than
// the host's 1366x768 window the first opening copies), back where the clerk left it after
// the module was closed, and its date pickers' calendars: weeks from Monday, no week numbers.

#include "shellfixture.h"

#include <allocation/allocationpages.h>

#include <host/widgets/entrypanel.h>
#include <host/widgets/fieldeditors.h>
#include <host/widgets/windowplace.h>

#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QGuiApplication>
#include <QScreen>
#include <QStatusBar>
#include <QTest>

using namespace shelltest;

namespace {

QRect available()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

TEST(MainWindowPlace, FitsTheScreenThenComesBackWhereItWasLeft)
{
    ShellFixture f;
    f.hostForm->move(0, 0);
    ASSERT_TRUE(f.open(kClerk));
    korvex::QuivForm *form = f.form();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    EXPECT_TRUE(available().contains(form->frameGeometry()))
        << form->width() << "x" << form->height();
    const QRect bar(form->statusBar()->mapToGlobal(QPoint(0, 0)), form->statusBar()->size());
    EXPECT_TRUE(available().contains(bar)) << "the status bar is on the screen";

    // The clerk makes it smaller (as small as it goes), moves it, closes it; the host ends
    // the module.
    form->resize(form->minimumSize());
    form->move(0, 60);
    QApplication::processEvents();
    const QSize smaller = form->size();
    const QPoint left = form->pos();
    ASSERT_LT(smaller.height(), available().height() - 100);
    form->close();
    korvex::closeMyform();
    ASSERT_EQ(f.form(), nullptr);

    // The next context (a restart of the module) opens it there again.
    ASSERT_TRUE(f.open(kClerk));
    form = f.form();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->size(), smaller);
    EXPECT_EQ(form->pos(), left);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    QApplication::processEvents();
    EXPECT_EQ(form->size(), smaller) << "the window's own minimum does not push it off the screen";
    EXPECT_TRUE(available().contains(form->frameGeometry()));
}

TEST(MainWindowPlace, EveryDatePickerCalendarStartsOnMondayWithoutWeekNumbers)
{
    ShellFixture f;
    ASSERT_TRUE(f.open(kAdmin));
    korvex::QuivForm *form = f.form();
    int calendars = 0;
    const auto check = [&calendars](QCalendarWidget *calendar, const QString &where) {
        ASSERT_NE(calendar, nullptr) << where.toStdString();
        ++calendars;
        EXPECT_EQ(calendar->firstDayOfWeek(), Qt::Monday) << where.toStdString();
        EXPECT_EQ(calendar->verticalHeaderFormat(), QCalendarWidget::NoVerticalHeader)
            << where.toStdString();
        EXPECT_EQ(calendar->locale().language(), QLocale::Chinese) << where.toStdString();
    };
    for (QDateTimeEdit *edit : form->findChildren<QDateTimeEdit *>())
        if (edit->calendarPopup())
            check(edit->calendarWidget(), edit->objectName());
    // the date fields of the data-entry panels (日期 of the input record)
    for (tessik::EntryPanel *panel : form->findChildren<tessik::EntryPanel *>())
        for (tessik::FieldEditor *editor : panel->editors())
            if (auto *date = qobject_cast<tessik::DateFieldEditor *>(editor))
                check(date->calendarWidget(), editor->def.field);
    EXPECT_GE(calendars, 4); // DateTimePicker1, 2 and 3, the input record's 日期
}

} // namespace
