/*
 * Builds the payroll main window around one database connection and runs the plug-in modules that
 * work inside it. The constructor adopts the connection, lays out menus and tool bar, builds the
 * wage view and ends with a first refresh, so the query, the grid and the count label have to
 * exist by then. Wage rows flow from the query through the data source into the grid, where a draw
 * hook marks amounts that were computed instead of stored. Modules are kept in a list, are found
 * again by caption, and are told to finish before the connection is destroyed.
 */
#include "mainform.h"

#include <host/db/connection.h>
#include <host/db/dataset.h>
#include <host/db/datasource.h>
#include <host/tools/messages.h>
#include <host/tools/tools.h>
#include <host/widgets/grid.h>
#include <host/widgets/windowplace.h>

#include <QAction>
#include <QColor>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace payrollhost {

// Alias of the computed column in the wage query. It must differ from jjje, which "select *"
// already delivers: amountComputed needs the stored and the shown value side by side.
const QString MainForm::kShownAmount = QStringLiteral("jjje_shown");

MainForm::MainForm(std::unique_ptr<hostdb::Connection> conn, const QString &user, QWidget *parent)
    : QMainWindow(parent)
    , m_user(user)
{
    setObjectName(QStringLiteral("MainForm"));
    // Ownership moves from the unique_ptr to Qt's parent-child tree. The raw pointer stays valid
    // through the destructor's body and the destruction of the members, since child objects are
    // deleted only afterwards, by the base class.
    m_conn = conn.release();
    m_conn->setParent(this);
    m_conn->setObjectName(QStringLiteral("adoconnection1"));

    const QString kind = m_conn->conType() == QLatin1String("ACCESS") ? QStringLiteral("桌面版")
                                                                      : QStringLiteral("网络版");
    // Both texts go in through one arg call, which replaces in a single pass, so a user name that
    // itself contains "%1" is shown as it is.
    setWindowTitle(QStringLiteral("人事工资管理系统（%1） - 当前用户：%2").arg(kind, user));
    tessik::placeWindow(this, QStringLiteral("MainForm"), QSize(1280, 760));

    QMenu *system = menuBar()->addMenu(QStringLiteral("系统"));
    system->setObjectName(QStringLiteral("SystemMenu"));
    QAction *quit = system->addAction(QStringLiteral("退出"));
    quit->setObjectName(QStringLiteral("ExitAction"));
    connect(quit, &QAction::triggered, this, &QWidget::close);
    m_moduleMenu = menuBar()->addMenu(QStringLiteral("模块"));
    m_moduleMenu->setObjectName(QStringLiteral("ModuleMenu"));

    m_toolBar = addToolBar(QStringLiteral("工具栏"));
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolBar->setMovable(false);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_refreshButton = new QToolButton(m_toolBar);
    m_refreshButton->setObjectName(QStringLiteral("ToolButton13"));
    m_refreshButton->setText(QStringLiteral("刷新计件工资"));
    m_refreshButton->setToolTip(QStringLiteral("重新读取计件工资记录"));
    m_toolBar->addWidget(m_refreshButton);
    connect(m_refreshButton, &QToolButton::clicked, this, &MainForm::refreshWages);

    buildWageView();

    statusBar()->addWidget(new QLabel(QStringLiteral("用户：%1").arg(user), this));
    const QString where = m_conn->isEmbedded() ? m_conn->serverFolder() : QStringLiteral("ODBC");
    statusBar()->addWidget(new QLabel(
        QStringLiteral("服务器：%1  数据库：%2").arg(where, m_conn->currentDatabase()), this));
    statusBar()->addWidget(new QLabel(
        QStringLiteral("金额为蓝色斜体：记录未存金额，按数量×单价计算"), this));
    m_countLabel = new QLabel(this);
    statusBar()->addPermanentWidget(m_countLabel);
    refreshWages();
}

MainForm::~MainForm()
{
    // Covers a form that is destroyed without a close event. After a normal close the flag in
    // closeModules makes this call do nothing.
    closeModules();
}

void MainForm::buildWageView()
{
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(6, 6, 6, 6);
    auto *caption = new QLabel(QStringLiteral("计件工资"), central);
    QFont f = caption->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 2);
    caption->setFont(f);
    layout->addWidget(caption);

    m_query = new hostdb::Dataset(this);
    m_query->setObjectName(QStringLiteral("ADOQueryJijm"));
    m_query->setConnection(m_conn);
    // 金额 as the host shows it: the stored amount, or quantity x unit price where none is
    // stored (a computed amount, drawn in italics).
    m_query->setSql(QStringLiteral("select *, %1(jjje, ip_uuld*ip_djjw) as %2 from f_jijm "
                                   "order by riqi desc,ry_no")
                        .arg(m_conn->dialect() == hostdb::Dialect::Desktop
                                ? QStringLiteral("nz")
                                : QStringLiteral("isnull"),
                            kShownAmount));
    m_query->setReadOnly(true);
    m_source = new hostdb::DataSource(m_query, this);
    m_source->setObjectName(QStringLiteral("DataSourceJijm"));

    m_grid = new tessik::Grid(central);
    m_grid->setObjectName(QStringLiteral("DBGridEhJijm"));
    m_grid->setReadOnly(true);
    m_grid->setRowSelect(true);
    m_grid->setAlternateRowColors(true);
    m_grid->setFooterRows(1);
    m_grid->setFrozenColumns(2);
    m_grid->setTitleHint(QStringLiteral("点击标题可排序"));
    m_grid->setDataSource(m_source);
    // The hook leaves the style alone for other columns and for stored amounts. The font is copied
    // from the grid first, so that a computed amount differs in slant and colour only and follows
    // later changes of the grid's font.
    m_grid->setDrawHook([this](int row, const QString &field, tessik::CellStyle &style) {
        if (field.compare(kShownAmount, Qt::CaseInsensitive) != 0 || !amountComputed(row))
            return;
        style.font = m_grid->font();
        style.font.setItalic(true);
        style.customFont = true;
        style.foreground = QColor(0x1F, 0x4E, 0x9C);
    });
    // The marker shown on the clicked column gives the direction: with Down on riqi the sort text
    // is "riqi DESC", with any other marker it is just "riqi".
    connect(m_grid, &tessik::Grid::titleBtnClick, this, [this](int column, const QString &field) {
        m_query->setSort(m_grid->sortMarker(column) == tessik::SortMarker::Down
                ? field + QStringLiteral(" DESC")
                : field);
    });
    layout->addWidget(m_grid, 1);
    setCentralWidget(central);
}

// True when jjje is null but the alias has a value. With jjje null, ip_uuld 12 and ip_djjw 2.5 the
// alias is 30 and the amount counts as computed; a stored 0 is not null and stays an ordinary
// amount. A missing field or a row out of range gives false.
bool MainForm::amountComputed(int row) const
{
    const int stored = m_query->fieldIndex(QStringLiteral("jjje"));
    const int shown = m_query->fieldIndex(kShownAmount);
    return stored >= 0 && shown >= 0 && row >= 0 && row < m_query->rowCount()
        && m_query->value(row, stored).isNull() && !m_query->value(row, shown).isNull();
}

void MainForm::refreshWages()
{
    // The first call opens the query and later ones re-read it. On failure the function returns
    // before it touches columns, footers or the count, so those keep their former state.
    const bool ok = m_query->isOpen() ? m_query->refresh() : m_query->open();
    if (!ok) {
        tessik::messages().alertMess(QStringLiteral("提示："),
            QStringLiteral("读取计件工资失败：") + m_query->lastError().engineMessage);
        return;
    }
    // Columns follow the field dictionary, which a module may have extended meanwhile.
    tessik::DisGrid(QStringLiteral("f_jijm"), m_user, m_source, m_conn, m_grid);
    // Points the grid's jjje column at the alias while its other settings stay. This has to follow
    // DisGrid, which lays the columns out by the dictionary, and come before the footers are
    // recalculated. The column is read-only because a computed amount has no field of its own to
    // be written to. Without a jjje column the step is skipped.
    if (const int column = m_grid->columnOfField(QStringLiteral("jjje")); column >= 0) {
        tessik::GridColumn amount = m_grid->column(column);
        amount.field = kShownAmount;
        amount.readOnly = true;
        m_grid->setColumn(column, amount);
    }
    m_grid->recalcFooters();
    m_countLabel->setText(QStringLiteral("记录数：%1").arg(m_query->rowCount()));
}

QStringList MainForm::loadPlugins(const QString &folder)
{
    QStringList problems;
    auto found = PluginFolder::scan(folder, &problems);
    for (auto &m : found) {
        // The caption is the key for the menu, openModule and unloadModule, so it must be unique.
        // The first module keeps it; a later one is reported, stays in the local list and is
        // destroyed when this function returns.
        if (module(m->caption())) {
            problems << QStringLiteral("%1: caption %2 already used").arg(m->file(), m->caption());
            continue;
        }
        const QString caption = m->caption();
        QAction *action = m_moduleMenu->addAction(caption);
        action->setObjectName(QStringLiteral("Module_") + caption);
        // Captures the caption, not a module pointer, and looks the module up again at each click.
        connect(action, &QAction::triggered, this, [this, caption] {
            QString error;
            if (!openModule(caption, &error))
                tessik::messages().alertMess(QStringLiteral("提示："), error);
        });
        m_modules.push_back(std::move(m));
    }
    // Tests the accepted modules, not the scan result, so the placeholder also appears when
    // nothing found could be used.
    if (m_modules.empty()) {
        QAction *none = m_moduleMenu->addAction(QStringLiteral("（没有模块）"));
        none->setEnabled(false);
    }
    return problems;
}

PluginModule *MainForm::module(const QString &caption) const
{
    const QString c = caption.trimmed();
    for (const auto &m : m_modules)
        if (m->caption() == c)
            return m.get();
    return nullptr;
}

bool MainForm::openModule(const QString &caption, QString *error)
{
    PluginModule *m = module(caption);
    if (!m) {
        if (error)
            *error = QStringLiteral("没有模块“%1”。").arg(caption.trimmed());
        return false;
    }
    // Lowered before the call to show, which may not return until a modal window closes. If the
    // main window is closed in the meantime, closeModules must not take the modules for already
    // finished.
    m_modulesClosed = false;
    emit moduleOpened(m->caption());
    // On the server dialect a module may show its window modally: this call then returns
    // only when that window has closed.
    return m->show(quint32(winId()), m_user, m_toolBar, this, error);
}

bool MainForm::unloadModule(const QString &caption, QString *error)
{
    PluginModule *m = module(caption);
    if (!m) {
        if (error)
            *error = QStringLiteral("没有模块“%1”。").arg(caption.trimmed());
        return false;
    }
    // Ends the work with the module but keeps its entry in the list and in the menu, so it can be
    // opened again.
    m->close();
    return true;
}

void MainForm::closeModules()
{
    if (m_modulesClosed)
        return;
    // Raised before the loop, so that a nested call made while a module is closing returns at
    // once. openModule lowers it again.
    m_modulesClosed = true;
    for (auto &m : m_modules)
        m->closeAtExit();
}

void MainForm::closeEvent(QCloseEvent *event)
{
    // The modules end their work while the connection is still there.
    closeModules();
    QMainWindow::closeEvent(event);
}

} // namespace payrollhost
