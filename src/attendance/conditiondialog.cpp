/*
 * Shows a modal dialog around a condition chooser and returns the condition as SQL text. ask() is
 * the entry point: it builds the dialog, points the chooser at a table, connection and user, runs
 * it and reads the result.
 */
#include "conditiondialog.h"

#include <host/tools/choice.h>

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvex::attendance {

TForm4::TForm4(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("设置条件"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    m_choice = new tessik::Choice(this);
    m_choice->setObjectName(QStringLiteral("choice1"));
    m_choice->setSearch(false);
    layout->addWidget(m_choice);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("BitBtn2"));
    // Enter in the value field adds the condition; it must not close the dialog.
    ok->setAutoDefault(false);
    cancel->setAutoDefault(false);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(620, 300);
}

// Returns false on cancel and leaves *condition untouched. Accepting can also give an empty text,
// so callers have to test for that before joining it to a statement with "and".
bool TForm4::ask(QWidget *parent, const QString &caption, const QString &table,
    hostdb::Connection *conn, const QString &user, QString *condition)
{
    // Lives on the stack, so the chooser and its choices end with the call.
    TForm4 form(parent);
    form.setWindowTitle(caption);
    form.m_choice->setTableName(table);
    form.m_choice->setConnection(conn);
    form.m_choice->setUserName(user);
    form.m_choice->setchoi(table, conn);
    if (form.exec() != QDialog::Accepted)
        return false;
    *condition = form.m_choice->getcurtj(QString()).trimmed();
    return true;
}

} // namespace korvex::attendance
