#pragma once
// The host's main window: it owns the connection component "adoconnection1", carries the
// tool bar "ToolBar1" with "ToolButton13" (refreshes the host's own piece-work wage view of
// f_jijm), and lists the plug-in modules of its Plugins folder in the menu "模块".

#include "pluginmodule.h"

#include <QMainWindow>
#include <QString>

#include <memory>
#include <vector>

class QMenu;
class QToolBar;
class QToolButton;
class QLabel;

namespace hostdb {
class Connection;
class Dataset;
class DataSource;
}
namespace tessik {
class Grid;
}

namespace payrollhost {

class MainForm : public QMainWindow {
    Q_OBJECT
public:
    // Takes the connection over; it becomes the child "adoconnection1" of the form.
    MainForm(
        std::unique_ptr<hostdb::Connection> conn, const QString &user, QWidget *parent = nullptr);
    ~MainForm() override;

    hostdb::Connection *connection() const { return m_conn; }
    QString user() const { return m_user; }
    QToolBar *toolBar() const { return m_toolBar; }
    tessik::Grid *wageGrid() const { return m_grid; }
    hostdb::Dataset *wageQuery() const { return m_query; }

    // Loads the modules of `folder` into the menu; the problems found, one line each.
    QStringList loadPlugins(const QString &folder);
    const std::vector<std::unique_ptr<PluginModule>> &modules() const { return m_modules; }
    PluginModule *module(const QString &caption) const; // by menu caption (trimmed)
    // Opens a module as the menu does; false with `error` when it cannot be called.
    bool openModule(const QString &caption, QString *error = nullptr);
    bool unloadModule(const QString &caption, QString *error = nullptr);
    // CloseMyform for every module still in use (at exit). Safe to call twice.
    void closeModules();

    // Re-reads the wage view (what ToolButton13 does).
    void refreshWages();
    // The wage view's column under the caption 金额: jjje, or ip_uuld x ip_djjw where jjje is
    // empty; such a computed amount is drawn in blue italics.
    static const QString kShownAmount;
    bool amountComputed(int row) const;

signals:
    void moduleOpened(const QString &caption);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildWageView();

    hostdb::Connection *m_conn = nullptr;
    QString m_user;
    QToolBar *m_toolBar = nullptr;
    QToolButton *m_refreshButton = nullptr;
    QMenu *m_moduleMenu = nullptr;
    tessik::Grid *m_grid = nullptr;
    hostdb::Dataset *m_query = nullptr;
    hostdb::DataSource *m_source = nullptr;
    QLabel *m_countLabel = nullptr;
    std::vector<std::unique_ptr<PluginModule>> m_modules;
    bool m_modulesClosed = false;
};

} // namespace payrollhost
