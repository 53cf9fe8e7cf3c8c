/*
 * Keeps two yes/no choices per user as check boxes backed by an ini file. The boxes are the live
 * state that the getters read; load() fills them from the file for the context's current user, and
 * a click writes that one choice back. After the context's user changes, load() has to run before
 * the getters reflect the new user.
 */
#include "shareoptions.h"

#include <host/tools/tools.h>

#include <QBoxLayout>
#include <QCheckBox>
#include <QVBoxLayout>
#include <QWidget>

namespace korvex {

namespace {

const QString kSection = QStringLiteral("options");
const QString kFile = QStringLiteral("Usertem.ini");
const char *const kExact = "WCFP";
const char *const kWages = "GZYL";

} // namespace

QString ShareOptions::settingKey(const QString &user, const char *option)
{
    return user + QLatin1Char('.') + QString::fromLatin1(option);
}

ShareOptions::ShareOptions(PluginContext &ctx, QWidget *optionsPanel, QObject *parent)
    : QObject(parent)
    , m_ctx(ctx)
{
    QWidget *host = optionsPanel;
    m_exact = new QCheckBox(QStringLiteral("尾差分配"), host);
    m_exact->setObjectName(QStringLiteral("CheckBox_WCFP"));
    m_exact->setToolTip(QStringLiteral("分摊额保留4位小数，尾差按最大余数分给各人，合计等于总数"));
    m_wages = new QCheckBox(QStringLiteral("生成工资前预览"), host);
    m_wages->setObjectName(QStringLiteral("CheckBox_GZYL"));
    m_wages->setToolTip(QStringLiteral("页面⑦审核并生成工资(F4)前列出每人日薪并询问"));
    // Without a panel, or without a box layout in it, the boxes still exist and answer the getters
    // but are not placed.
    if (auto *row = host ? qobject_cast<QBoxLayout *>(host->layout()) : nullptr) {
        auto *column = new QVBoxLayout;
        column->addWidget(m_exact);
        column->addWidget(m_wages);
        column->addStretch(1);
        // Beside the list options, before the panel's closing stretch.
        row->insertLayout(std::max(0, row->count() - 1), column);
    }
    // clicked fires for the user's clicks and not for setChecked(), so load() does not write back
    // what it has just read.
    connect(m_exact, &QCheckBox::clicked, this, [this](bool on) { store(kExact, on); });
    connect(m_wages, &QCheckBox::clicked, this, [this](bool on) { store(kWages, on); });
    load();
}

void ShareOptions::load()
{
    auto read = [this](const char *option) {
        // Any text but "1", surrounding spaces aside, counts as off.
        return tessik::inistring(kSection, settingKey(m_ctx.user, option), QStringLiteral("0"), kFile,
                   QStringLiteral("read"))
                   .trimmed()
            == QLatin1String("1");
    };
    m_exact->setChecked(!m_ctx.user.isEmpty() && read(kExact));
    m_wages->setChecked(!m_ctx.user.isEmpty() && read(kWages));
}

void ShareOptions::store(const char *option, bool on)
{
    // Without a user there is no key to store under; the box still changes, but the choice lasts
    // only until the next load().
    if (m_ctx.user.isEmpty())
        return;
    tessik::inistring(kSection, settingKey(m_ctx.user, option), on ? QStringLiteral("1") : QStringLiteral("0"),
        kFile, QStringLiteral("write"));
}

bool ShareOptions::exactSums() const
{
    return m_exact->isChecked();
}

bool ShareOptions::previewWages() const
{
    return m_wages->isChecked();
}

} // namespace korvex
