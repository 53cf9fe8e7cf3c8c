#pragma once
// The shell on a fresh host database: a host form owning the connection "adoconnection1", a
// host component with "ToolButton13", a host folder with a module file of its own (so the
// provisioning key can be changed), recorded messages and progress, and a modal seam that
// only shows the window.

#include <context/context.h>
#include <plugin/quivform.h>
#include <plugin/shell.h>

#include <fixtures/hostfixture.h>
#include <host/db/connection.h>
#include <host/tools/messages.h>
#include <host/tools/tools.h>

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace shelltest {

inline const QString kAdmin = QStringLiteral("系统管理员");
inline const QString kClerk = QStringLiteral("王计件"); // holds the module right
inline const QString kViewer = QStringLiteral("李查询"); // does not

class ShellFixture {
public:
    explicit ShellFixture(hostdb::Dialect dialect = hostdb::Dialect::Server, bool demoData = true,
        bool erp = false)
    {
        // The host makes its database; the module meets it through the host form's
        // connection of the kind under test.
        fixtures::HostFixtureOptions options;
        options.demoData = demoData;
        options.erp = erp;
        host = std::make_unique<fixtures::HostFixture>(options);

        messages = std::make_shared<tessik::RecordingMessages>();
        progress = std::make_shared<tessik::RecordingProgress>();
        tessik::setMessages(messages);
        tessik::setProgress(progress);
        tessik::setSettingsFolder(m_settings.path());

        // The host form owns its own connection to the fixture's server folder.
        hostForm = std::make_unique<QWidget>();
        hostForm->setObjectName(QStringLiteral("MainForm"));
        hostForm->resize(1366, 768);
        std::unique_ptr<hostdb::Connection> c = host->reopen(dialect);
        conn = c.release();
        conn->setParent(hostForm.get());
        conn->setObjectName(QStringLiteral("adoconnection1"));

        hostComponent = std::make_unique<QWidget>();
        toolButton = new QToolButton(hostComponent.get());
        toolButton->setObjectName(QStringLiteral("ToolButton13"));
        QObject::connect(toolButton, &QToolButton::clicked, [this] { ++toolButtonClicks; });

        QDir(m_hostFolder.path()).mkpath(QStringLiteral("Plugins"));
        writeModule("build 1");
        korvex::resetShellHooks();
        korvex::shellHooks().hostFolder = m_hostFolder.path() + QLatin1Char('/');
        korvex::shellHooks().showModal = [this](korvex::QuivForm *form) {
            ++modalShows;
            form->show();
        };
    }

    ~ShellFixture()
    {
        korvex::closeMyform();
        korvex::resetShellHooks();
        tessik::setMessages(nullptr);
        tessik::setProgress(nullptr);
    }

    // A new build of the module: another file content, another CRC.
    void writeModule(const QByteArray &content)
    {
        QFile f(m_hostFolder.filePath(QStringLiteral("Plugins/korvex.so")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    QString modulePath() const
    {
        return m_hostFolder.filePath(QStringLiteral("Plugins/korvex.so"));
    }
    QString settingsFolder() const { return m_settings.path(); }

    bool open(const QString &user, const QString &caption = korvex::kModuleCaption)
    {
        return korvex::showDllForm(
            0, caption + QLatin1Char(',') + user, hostComponent.get(), hostForm.get());
    }
    korvex::QuivForm *form() const { return korvex::mainForm(); }

    QList<QVariantList> rows(const QString &sql, const hostdb::Params &params = {}) const
    {
        const hostdb::QueryResult r = conn->query(sql, params);
        EXPECT_TRUE(r.ok()) << r.result.describe().toStdString();
        return r.rows;
    }
    int count(const QString &sql, const hostdb::Params &params = {}) const
    {
        const QList<QVariantList> r = rows(sql, params);
        return r.isEmpty() || r.first().isEmpty() ? -1 : r.first().first().toInt();
    }
    void exec(const QString &sql, const hostdb::Params &params = {}) const
    {
        const hostdb::DbResult r = conn->exec(sql, params);
        EXPECT_TRUE(r.ok) << r.describe().toStdString();
    }
    // The temporary tables in the host database (every "TMP_" table, whoever made it).
    QStringList temporaryTables() const
    {
        QStringList names;
        QSqlQuery q(conn->database());
        if (q.exec(QStringLiteral("select name from sqlite_master where type='table' and "
                                  "name like 'TMP\\_%' escape '\\' order by name")))
            while (q.next())
                names << q.value(0).toString();
        return names;
    }
    int keyRows() const
    {
        return count(QStringLiteral("select count(*) from tempconfig where key_name like 'JTJJ%'"));
    }

    std::unique_ptr<fixtures::HostFixture> host;
    std::shared_ptr<tessik::RecordingMessages> messages;
    std::shared_ptr<tessik::RecordingProgress> progress;
    std::unique_ptr<QWidget> hostForm;
    std::unique_ptr<QWidget> hostComponent;
    hostdb::Connection *conn = nullptr; // owned by the host form
    QToolButton *toolButton = nullptr;
    int toolButtonClicks = 0;
    int modalShows = 0;

private:
    QTemporaryDir m_settings;
    QTemporaryDir m_hostFolder;
};

} // namespace shelltest
