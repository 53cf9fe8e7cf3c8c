// testplugin: a module that speaks the host's calling protocol and records each call on
// standard output as a line "TESTPLUGIN<TAB>call<TAB>key=value...", so that a test running
// payroll-host can check what crossed the boundary. ShowDLLForm shows a small window with
// the user and the connection's db_name(): modally on the server dialect (the call returns
// when the window closes), modeless on the desktop dialect.

#include <host/db/connection.h>
#include <host/tools/messages.h>
#include <host/tools/pluginabi.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStringDecoder>
#include <QThread>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// GBK "测试插件,f_jijm".
const char kCaption[] = "\xb2\xe2\xca\xd4\xb2\xe5\xbc\xfe,f_jijm";

QPointer<QDialog> g_window;

// What the connection answers to db_name(), as a module asks it.
QString dbName(hostdb::Connection *conn)
{
    if (!conn)
        return {};
    const hostdb::QueryResult r = conn->query(QStringLiteral("select db_name()"));
    // Access has no db_name(): the connection's current database then.
    return r.ok() && !r.rows.isEmpty() ? r.rows.first().value(0).toString() : conn->currentDatabase();
}
int g_shows = 0;

void record(const QString &line)
{
    const QByteArray b = (QStringLiteral("TESTPLUGIN\t") + line).toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QDialog *makeWindow(
    const QString &caption, const QString &user, hostdb::Connection *conn, QObject *hostComponent)
{
    auto *w = new QDialog;
    w->setObjectName(QStringLiteral("TestPluginForm"));
    w->setWindowTitle(caption);
    auto *layout = new QVBoxLayout(w);
    auto *userLabel = new QLabel(QStringLiteral("用户：%1").arg(user), w);
    userLabel->setObjectName(QStringLiteral("UserLabel"));
    auto *dbLabel
        = new QLabel(QStringLiteral("数据库：%1")
                         .arg(conn ? dbName(conn) : QStringLiteral("（无连接）")),
            w);
    dbLabel->setObjectName(QStringLiteral("DbLabel"));
    auto *note = new QLineEdit(w);
    note->setObjectName(QStringLiteral("NoteEdit"));
    QObject::connect(note, &QLineEdit::editingFinished, w,
        [note] { record(QStringLiteral("NoteEdit\ttext=%1").arg(note->text())); });
    auto *tick = new QCheckBox(QStringLiteral("选项"), w);
    tick->setObjectName(QStringLiteral("CheckBox1"));
    QObject::connect(tick, &QCheckBox::toggled, w, [](bool on) {
        record(QStringLiteral("CheckBox1\tchecked=%1").arg(on ? "true" : "false"));
    });
    auto *ask = new QPushButton(QStringLiteral("询问"), w);
    ask->setObjectName(QStringLiteral("AskButton"));
    QObject::connect(ask, &QPushButton::clicked, w, [] {
        const tessik::MsgButton b = tessik::messages().messageDlg(QStringLiteral("继续吗？"),
            tessik::MsgType::Confirmation, tessik::Yes | tessik::No, tessik::Yes);
        record(QStringLiteral("AskButton\tanswer=%1").arg(b == tessik::Yes ? "Yes" : "No"));
    });
    auto *close = new QPushButton(QStringLiteral("关闭"), w);
    close->setObjectName(QStringLiteral("CloseButton"));
    QObject::connect(close, &QPushButton::clicked, w, &QDialog::close);
    layout->addWidget(userLabel);
    layout->addWidget(dbLabel);
    layout->addWidget(note);
    layout->addWidget(tick);
    layout->addWidget(ask);
    layout->addWidget(close);
    // Closing the window clicks the host's ToolButton13, as modules do.
    QPointer<QObject> component(hostComponent);
    QObject::connect(w, &QDialog::finished, w, [component] {
        auto *button = component
            ? component->findChild<QAbstractButton *>(QStringLiteral("ToolButton13"))
            : nullptr;
        record(QStringLiteral("closed\tToolButton13=%1").arg(button ? "clicked" : "missing"));
        if (button)
            button->click();
    });
    w->resize(320, 220);
    return w;
}

} // namespace

extern "C" {

Q_DECL_EXPORT const char *GetCaption()
{
    record(QStringLiteral("GetCaption"));
    return kCaption;
}

Q_DECL_EXPORT unsigned char PLUGIN_CALL ShowDLLForm(
    quint32 handle, const char *text, QObject *hostComponent, QObject *hostForm)
{
    QStringDecoder gbk("GBK");
    const QString decoded = text ? QString(gbk(QByteArray(text))) : QString();
    const QString caption = decoded.section(QLatin1Char(','), 0, 0);
    const QString user = decoded.section(QLatin1Char(','), 1, 1);
    auto *conn = hostForm
        ? hostForm->findChild<hostdb::Connection *>(QStringLiteral("adoconnection1"))
        : nullptr;
    auto *button = hostComponent
        ? hostComponent->findChild<QAbstractButton *>(QStringLiteral("ToolButton13"))
        : nullptr;
    ++g_shows;
    record(QStringLiteral("ShowDLLForm\tcaption=%1\tuser=%2\thandle=%3\tconnection=%4\tdb=%5"
                          "\tToolButton13=%6\tshows=%7")
               .arg(caption, user, handle ? QStringLiteral("set") : QStringLiteral("zero"),
                   conn ? QStringLiteral("found") : QStringLiteral("missing"),
                   dbName(conn),
                   button ? QStringLiteral("found") : QStringLiteral("missing"))
               .arg(g_shows));
    if (g_window && g_window->isVisible()) {
        g_window->raise();
        g_window->activateWindow();
        return 1;
    }
    if (!g_window)
        g_window = makeWindow(caption, user, conn, hostComponent);
    // Like a module that reads its data while it opens: pending events go through before
    // the window is shown (a host script must not act on the window before that).
    for (int i = 0; i < 10; ++i) {
        QThread::msleep(5);
        QCoreApplication::processEvents();
    }
    if (conn && conn->conType() == QLatin1String("ACCESS")) {
        g_window->show();
    } else {
        g_window->exec();
        record(QStringLiteral("ShowDLLForm returns"));
    }
    return 1;
}

Q_DECL_EXPORT void CloseMyform()
{
    record(QStringLiteral("CloseMyform\twindow=%1").arg(g_window ? "freed" : "none"));
    delete g_window;
}

} // extern "C"
