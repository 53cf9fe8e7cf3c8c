/*
 * Keeps the state that the allocation page sources work on, with two helpers that quote SQL names
 * and find the tab a page sits in. Number fields are reached by name through one map with
 * lower-case keys, so code may write LEdit3 or Ledit3 for the same edit. The three flags at the
 * end keep the change handlers from starting again while they write to fields or records.
 */
#pragma once
// Inner state of AllocationPages, shared by its source files.

#include "allocationpages.h"
#include "allocationrules.h"

#include <host/db/connection.h>

#include <QBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTabWidget>
#include <QWidget>

#include <map>

class QButtonGroup;
class QGroupBox;
class QListWidget;
class QPushButton;
class QVBoxLayout;

namespace korvex {

namespace pages {

// An empty result means the name is no identifier. Callers test for it and skip the statement,
// since the result is joined straight into SQL text.
inline QString quoted(const QString &name)
{
    return hostdb::Connection::isIdentifier(name) ? hostdb::Connection::quoteIdentifier(name)
                                                  : QString();
}

// Climbs the whole parent chain, because QTabWidget holds its pages in an inner stacked widget and
// is not their direct parent. A null page or a failed climb gives null and index -1.
inline QTabWidget *tabWidgetOf(QWidget *page, int *index)
{
    for (QWidget *w = page ? page->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
            *index = tabs->indexOf(page);
            if (*index >= 0)
                return tabs;
        }
    }
    *index = -1;
    return nullptr;
}

} // namespace pages

struct AllocationPages::Private {
    explicit Private(PluginContext &c)
        : ctx(c)
    {
    }

    PluginContext &ctx;
    QTabWidget *pc1 = nullptr;
    PersonnelLists *personnel = nullptr;
    QWidget *optionsSettingsTab = nullptr;

    QPointer<tessik::EntryPanel> inputPanel; // Myscrollbox1
    QPointer<tessik::EntryPanel> itemsPanel; // Myscrollbox0
    hostdb::Dataset *temQuery = nullptr; // TemQuery
    hostdb::DataSource *temSource = nullptr; // TemDatasource
    hostdb::Dataset *itemsQuery = nullptr; // ADOQueryFT
    hostdb::DataSource *itemsSource = nullptr; // DataSourceFT

    std::map<QString, QLineEdit *> fields; // lower-case name -> field
    std::map<QString, QString> labels; // lower-case name -> its label, without "："
    QStringList pageFieldNames[rules::kPageCount]; // each page's fields in their order
    QBoxLayout *pageLayouts[rules::kPageCount] = {};
    QGroupBox *groups[rules::kPageCount] = {};
    QVBoxLayout *groupLayouts[rules::kPageCount] = {};

    QGroupBox *radioGroup1 = nullptr;
    QButtonGroup *modes = nullptr;

    QGroupBox *itemsGroup = nullptr; // 按系数分摊项目
    QListWidget *listView = nullptr; // ListView1
    QPushButton *apply = nullptr; // BitBtns
    QGroupBox *rulesGroup = nullptr; // 出勤节假日加班规则
    QWidget *tplus = nullptr; // page 7 T+ options

    // While set, a nested Change returns at once.
    bool inChange = false;
    bool inDataChange = false;
    bool switching = false;

    QLineEdit *field(const QString &name) const
    {
        auto it = fields.find(name.toLower());
        return it == fields.end() ? nullptr : it->second;
    }
    QString text(const QString &name) const
    {
        QLineEdit *e = field(name);
        return e ? e->text() : QString();
    }
    void setText(const QString &name, const QString &value)
    {
        if (QLineEdit *e = field(name))
            e->setText(value);
    }
    // A missing field and unreadable text both give 0, so check the input first where the
    // difference matters.
    double number(const QString &name) const { return rules::parseNumber(text(name)).value_or(0); }
};

} // namespace korvex
