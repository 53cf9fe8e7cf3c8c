#pragma once
// A plug-in module found in the host's Plugins folder: its library, its three entry points
// and the caption it gives for the host's menu.

#include <host/tools/pluginabi.h>

#include <QLibrary>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QObject;

namespace payrollhost {

class PluginModule {
public:
    // Loads the library and resolves GetCaption, ShowDLLForm and CloseMyform; nullptr (and
    // `error`) when it is no module of this host.
    static std::unique_ptr<PluginModule> load(const QString &file, QString *error = nullptr);
    ~PluginModule();

    QString file() const { return m_library.fileName(); }
    QString caption() const { return m_caption; } // menu caption (before the comma)
    QString targetTable() const { return m_table; } // after the comma
    QString rawCaption() const { return m_rawCaption; } // GetCaption's whole text, decoded

    // Calls ShowDLLForm with "caption,user" in GBK. False with `error` when the text has no
    // GBK form; otherwise the module's result.
    bool show(quint32 handle, const QString &user, QObject *hostComponent, QObject *hostForm,
        QString *error = nullptr);
    // Calls CloseMyform: the host ends its work with the module.
    void close();
    // At the host's exit: CloseMyform unless the module was closed after its last show.
    void closeAtExit();
    bool isOpen() const { return m_open; }
    int showCount() const { return m_showCount; }

private:
    PluginModule() = default;
    QLibrary m_library;
    GetCaptionFn m_getCaption = nullptr;
    ShowDLLFormFn m_showDllForm = nullptr;
    CloseMyformFn m_closeMyform = nullptr;
    QString m_rawCaption;
    QString m_caption;
    QString m_table;
    bool m_open = false;
    bool m_closedAfterShow = false;
    int m_showCount = 0;
};

// Every module of a folder, in file name order.
class PluginFolder {
public:
    // Loads what it can; `problems` gets one line per file that is no module.
    static std::vector<std::unique_ptr<PluginModule>> scan(
        const QString &folder, QStringList *problems = nullptr);
};

} // namespace payrollhost
