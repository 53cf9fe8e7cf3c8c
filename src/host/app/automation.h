#pragma once
// The offscreen modes of payroll-host: a script of commands (--script) and the screenshot
// (--screenshot). Commands run from the event loop, one per timer tick, so that they keep
// running inside a module's modal window (its nested loop). Every message box is recorded:
// printed as MESSAGE<TAB>title<TAB>text, answered from the answer queue or with its default
// button, and drawn into a picture of its own. An input box is the real dialog, typed into by
// the script's `input` command; it is printed as INPUT<TAB>title<TAB>prompt<TAB>text confirmed
// (or "(取消)").

#include "scriptcommand.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>

namespace tessik {
class RecordingMessages;
class RecordingProgress;
struct MessageRecord;
}

namespace payrollhost {

class MainForm;
class WidgetDriver;

class Automation : public QObject {
    Q_OBJECT
public:
    explicit Automation(MainForm *form, QObject *parent = nullptr);
    ~Automation() override;

    // Installs the recording message and progress services. Message pictures are written as
    // `pictureBase` + "-msgN.png" (none when it is empty).
    void installRecorder(const QString &pictureBase);
    tessik::RecordingMessages *messages() const { return m_messages.get(); }

    void setForm(MainForm *form) { m_form = form; }
    void setScriptName(const QString &name) { m_scriptName = name; }
    void setCommands(const QList<ScriptCommand> &commands) { m_commands = commands; }
    void appendCommand(const ScriptCommand &command) { m_commands << command; }
    // After the commands: pictures of the windows (`file` is the active window's).
    void setScreenshot(const QString &file) { m_screenshot = file; }

    // Starts the commands from the event loop; at the end every window is closed and the
    // application's loops are left with the exit code (0, or 2 after a failed command).
    void start();
    bool finished() const { return m_finished; }
    int exitCode() const { return m_exitCode; }

    // Picture of a message box as the desktop would show it.
    static bool drawMessage(const tessik::MessageRecord &record, const QString &file);
    // Pictures of the visible windows: the active one to `file`, every window to
    // `file`-<object name>.png. The files written.
    static QStringList shootWindows(const QString &file);

private:
    void tick();
    bool execute(const ScriptCommand &command, QString *error);
    bool printRows(const QString &grid, QString *error);
    void finish(int code);
    void onMessage(const tessik::MessageRecord &record);
    static void printRecord(const tessik::MessageRecord &record);

    QPointer<MainForm> m_form;
    std::unique_ptr<WidgetDriver> m_driver;
    std::shared_ptr<tessik::RecordingMessages> m_messages;
    std::shared_ptr<tessik::RecordingProgress> m_progress;
    QString m_pictureBase;
    int m_messageCount = 0;
    QString m_scriptName;
    QList<ScriptCommand> m_commands;
    QString m_screenshot;
    int m_next = 0;
    int m_settleTicks = 0;
    QList<int> m_runningLevels; // event-loop level at the start of each running command
    QTimer m_timer;
    bool m_started = false;
    bool m_finished = false;
    int m_exitCode = 0;
};

} // namespace payrollhost
