// Per-user settings files and the configuration parameters kept in tempconfig.

#include "tools.h"
#include "tools_internal.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace tessik {

using namespace detail;

namespace {

// Settings come from two stores: ini files in a per-user folder and rows of the tempconfig table
// in the connection's database. inistring opens a file under settingsFolder(), which prefers the
// folder held in this process-wide slot, then an environment variable, then the platform's
// configuration location. GetConfigParaI and GetConfigParaS store a non-empty value and hand it
// back; with an empty value they read the stored one, so they cannot store an empty text. Their
// writes go through tempconfigStore, which picks update or insert by first counting the rows of
// the key.
QString &settingsFolderSlot()
{
    static QString folder;
    return folder;
}

// `found` tells a row with empty text from no row at all; `text` is empty in both cases.
struct StoredParameter {
    bool found = false;
    QString text;
};

StoredParameter readParameter(const QString &key, Connection *conn)
{
    StoredParameter p;
    if (!conn || key.isEmpty())
        return p;
    const QueryResult r = conn->query(
        QStringLiteral("select gridwidth, key_index from tempconfig where key_name=?"), { key });
    // A failed query and a missing key both give the empty result. If the key has several rows,
    // the first one returned is used.
    if (!r.ok() || r.rows.isEmpty() || r.rows.first().size() < 2)
        return p;
    p.found = true;
    const QVariantList &row = r.rows.first();
    // a row written by a plain statement may carry only key_index
    p.text = row.at(0).isNull() ? valueText(row.at(1)) : valueText(row.at(0));
    return p;
}

// Stores the value; a failure is told to the user (the setting would be lost otherwise).
bool storeParameter(const QString &key, const QString &value, Connection *conn)
{
    if (!conn || key.isEmpty())
        return false;
    // The text goes to gridwidth and its number to key_index. readParameter takes gridwidth first,
    // so the text comes back as it was given.
    if (tempconfigStore(key, QStringLiteral("gridwidth"), value, conn, QStringLiteral("key_index"),
            valueInt(value)))
        return true;
    AlertMess(
        QStringLiteral("提示："), QStringLiteral("参数") + key + QStringLiteral("保存失败！"));
    return false;
}

} // namespace

namespace detail {

bool tempconfigHasKey(const QString &key, Connection *conn)
{
    return GetSqli(
               QStringLiteral("select count(*) from tempconfig where key_name=?"), conn, { key })
        > 0;
}

bool tempconfigStore(const QString &key, const QString &column, const QVariant &value,
    Connection *conn, const QString &column2, const QVariant &value2)
{
    const auto c1 = quoted(column);
    // An empty column2 gives a present but empty optional, so the check below fails only for a
    // column name that quoted() refuses.
    const auto c2 = column2.isEmpty() ? std::optional<QString>(QString()) : quoted(column2);
    if (!conn || key.isEmpty() || !c1 || !c2)
        return false;
    const bool two = !column2.isEmpty();
    // Parameters are bound by position: the key comes last for the update and first for the
    // insert. The update changes every row that carries the key.
    if (tempconfigHasKey(key, conn)) {
        QString sql = QStringLiteral("update tempconfig set ") + *c1 + QStringLiteral("=?");
        if (two)
            sql += QStringLiteral(",") + *c2 + QStringLiteral("=?");
        sql += QStringLiteral(" where key_name=?");
        return RunSqlCommand(
            sql, conn, two ? Params { value, value2, key } : Params { value, key });
    }
    QString sql = QStringLiteral("insert into tempconfig (key_name,") + *c1;
    if (two)
        sql += QStringLiteral(",") + *c2;
    sql += two ? QStringLiteral(") values (?,?,?)") : QStringLiteral(") values (?,?)");
    return RunSqlCommand(sql, conn, two ? Params { key, value, value2 } : Params { key, value });
}

bool ensureParaStr(Connection *conn)
{
    if (!conn)
        return false;
    // A column that is already there counts as success, so this can be called before each use of
    // ParaStr.
    if (conn->columnExists(QStringLiteral("tempconfig"), QStringLiteral("ParaStr")))
        return true;
    return RunSqlCommand(QStringLiteral("Alter table tempconfig add ParaStr nvarchar(255) "), conn);
}

} // namespace detail

QString settingsFolder()
{
    if (!settingsFolderSlot().isEmpty())
        return settingsFolderSlot();
    const QByteArray env = qgetenv("PAYROLL_HOST_SETTINGS");
    // A variable that is set but empty counts as not set.
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/payroll-host");
}

void setSettingsFolder(const QString &folder)
{
    // An empty folder removes the override, and settingsFolder() goes back to the environment or
    // the default location.
    settingsFolderSlot() = folder;
}

QString inistring(const QString &section, const QString &key, const QString &value,
    const QString &file, const QString &mode)
{
    QString name = file;
    // Only the last part of the path is kept, so "C:\app\User.ini" opens User.ini in the settings
    // folder. Backslashes are turned first because QFileInfo takes them as separators only on
    // Windows.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = QFileInfo(name).fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("Usertem.ini");
    const QString m = mode.trimmed().toLower();
    // An empty key or an unknown mode touches no file and gives the caller's value back.
    if (key.isEmpty() || (m != QLatin1String("read") && m != QLatin1String("write")))
        return value;

    const QString folder = settingsFolder();
    QSettings settings(folder + QLatin1Char('/') + name, QSettings::IniFormat);
    if (!section.isEmpty())
        settings.beginGroup(section);
    if (m == QLatin1String("read"))
        return settings.contains(key) ? settings.value(key).toString() : value;

    // The folder is made only for a write; a read of a missing file just yields the default passed
    // in `value`.
    QDir().mkpath(folder);
    settings.setValue(key, value);
    settings.sync();
    return value;
}

int GetConfigParaI(const QString &key, const QString &value, Connection *conn)
{
    if (!value.isEmpty()) {
        // The result of the store does not change what is returned: the caller gets the number of
        // the value it passed.
        storeParameter(key, value, conn);
        return valueInt32(value);
    }
    return valueInt32(readParameter(key, conn).text);
}

QString GetConfigParaS(const QString &key, const QString &value, Connection *conn)
{
    if (!value.isEmpty()) {
        storeParameter(key, value, conn);
        return value;
    }
    return readParameter(key, conn).text;
}

QString GetConfigParaStr(const QString &key, const QString &value, Connection *conn)
{
    return GetConfigParaS(key, value, conn);
}

} // namespace tessik
