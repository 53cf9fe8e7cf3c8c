/*
 * Loads plug-in libraries and calls their three exported functions. PluginFolder::scan tries each
 * library in a folder through PluginModule::load, which accepts a module only with all exports and
 * a caption. show and close then call into the module and keep the flags that closeAtExit reads.
 */
#include "pluginmodule.h"

#include "gbk.h"

#include <QDir>

namespace payrollhost {

std::unique_ptr<PluginModule> PluginModule::load(const QString &file, QString *error)
{
    std::unique_ptr<PluginModule> m(new PluginModule);
    m->m_library.setFileName(file);
    if (!m->m_library.load()) {
        if (error)
            *error = m->m_library.errorString();
        return nullptr;
    }
    m->m_getCaption = reinterpret_cast<GetCaptionFn>(m->m_library.resolve("GetCaption"));
    m->m_showDllForm = reinterpret_cast<ShowDLLFormFn>(m->m_library.resolve("ShowDLLForm"));
    m->m_closeMyform = reinterpret_cast<CloseMyformFn>(m->m_library.resolve("CloseMyform"));
    if (!m->m_getCaption || !m->m_showDllForm || !m->m_closeMyform) {
        if (error)
            *error = QStringLiteral("%1: GetCaption, ShowDLLForm or CloseMyform missing").arg(file);
        // The library stays loaded: unloading code that may have registered Qt types is unsafe.
        return nullptr;
    }
    // The module may return its caption and a table name in one text: "Wages,f_jijm" gives caption
    // "Wages" and table "f_jijm". Without a comma the table stays empty.
    m->m_rawCaption = Gbk::decode(m->m_getCaption());
    const int comma = m->m_rawCaption.indexOf(QLatin1Char(','));
    m->m_caption = (comma < 0 ? m->m_rawCaption : m->m_rawCaption.left(comma)).trimmed();
    m->m_table = comma < 0 ? QString() : m->m_rawCaption.mid(comma + 1).trimmed();
    if (m->m_caption.isEmpty()) {
        if (error)
            *error = QStringLiteral("%1: empty caption").arg(file);
        return nullptr;
    }
    return m;
}

PluginModule::~PluginModule() = default; // libraries stay loaded until the process ends

bool PluginModule::show(
    quint32 handle, const QString &user, QObject *hostComponent, QObject *hostForm, QString *error)
{
    QByteArray text;
    if (!Gbk::encode(m_caption + QLatin1Char(',') + user, &text)) {
        if (error)
            *error = QStringLiteral("用户名“%1”含有无法传给模块的字符。").arg(user);
        return false;
    }
    // The state is set before the call, since the module may block in it until its window closes.
    // A module that reports failure therefore still gets CloseMyform at exit.
    m_open = true;
    m_closedAfterShow = false;
    ++m_showCount;
    // The text is a local buffer, so its pointer is valid only during this call.
    return m_showDllForm(handle, text.constData(), hostComponent, hostForm) != 0;
}

void PluginModule::close()
{
    // The flags change before the module is called, so closeAtExit does not close it a second
    // time.
    m_open = false;
    m_closedAfterShow = true;
    m_closeMyform();
}

void PluginModule::closeAtExit()
{
    if (!m_closedAfterShow)
        close();
}

std::vector<std::unique_ptr<PluginModule>> PluginFolder::scan(
    const QString &folder, QStringList *problems)
{
    std::vector<std::unique_ptr<PluginModule>> modules;
    const QDir dir(folder);
    // Sorting by name fixes the menu order and which of two modules with the same caption is kept.
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    for (const QString &name : files) {
        const QString path = dir.filePath(name);
        // Judges by the file name alone, so other files in the folder are skipped without a
        // problem line.
        if (!QLibrary::isLibrary(path))
            continue;
        QString error;
        auto module = PluginModule::load(path, &error);
        if (module)
            modules.push_back(std::move(module));
        else if (problems)
            *problems << error;
    }
    return modules;
}

} // namespace payrollhost
