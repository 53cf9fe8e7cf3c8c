#pragma once
// Messages and Progress: the two services the host injects. The desktop implementations
// show Qt dialogs; the recording ones (tests, --screenshot, --script) record every title and
// text and answer from a script. No caller ever uses a static QMessageBox function.

#include "tessik_export.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tessik {

enum class MsgType { Warning, Error, Information, Confirmation };
// Details is no button of a box: answered to a question with a details part (a script's
// "answer 明细"), it opens that part instead of answering.
enum MsgButton { NoButton = 0, Yes = 1, No = 2, OK = 4, Cancel = 8, Details = 16 };

// The details part of a question: a further button (caption) under which the box shows a
// widget made when it is first asked for, without answering the question.
struct MessageDetails {
    QString caption = QStringLiteral("明细");
    std::function<QWidget *(QWidget *parent)> make;
};

class TESSIK_EXPORT Messages {
public:
    virtual ~Messages();
    // The package's AlertMess: a message box with a title and the button OK.
    virtual void alertMess(const QString &title, const QString &text) = 0;
    // The standard message dialog: type, buttons (MsgButton flags), default button.
    // Returns the button pressed. "\r" in a text is a line break.
    virtual MsgButton messageDlg(const QString &text, MsgType type, int buttons,
                                 MsgButton defaultButton) = 0;
    // An input box (InputQuery): a title, a prompt and a line holding `text` to take or
    // change; the text confirmed, nothing when it was cancelled.
    virtual std::optional<QString> inputBox(const QString &title, const QString &prompt,
                                            const QString &text) = 0;
    // The same question with a details part. A service that shows no details asks as
    // messageDlg does.
    virtual MsgButton questionWithDetails(const QString &text, MsgType type, int buttons,
                                          MsgButton defaultButton, const MessageDetails &details);
};

class TESSIK_EXPORT Progress {
public:
    virtual ~Progress();
    // Shows (or updates) the progress window at `position` of `maximum` with `text`.
    virtual void showpress(int position, int maximum, const QString &text) = 0;
    virtual void close() = 0;
};

// The services in force. The host installs its own at start; tests install recorders.
// Both are never null: before installation a recorder answering default buttons is used.
TESSIK_EXPORT Messages &messages();
TESSIK_EXPORT Progress &progress();
TESSIK_EXPORT void setMessages(std::shared_ptr<Messages> messages);
TESSIK_EXPORT void setProgress(std::shared_ptr<Progress> progress);

struct MessageRecord {
    QString kind;    // "alert", "dialog" or "input"
    QString title;   // AlertMess title as shown (alertTitle); for dialogs the type's title
                     // ("警告", "确认", "信息", "错误"); the input box's title
    QString text;    // the message; for an input box its prompt
    MsgType type = MsgType::Information; // for an alert: the icon it shows (alertType)
    QString input;   // input box: the proposed text, then the text confirmed
    int buttons = OK;
    MsgButton answer = OK;
};

// Records every message; answers from a queue of scripted answers, then the default button.
class TESSIK_EXPORT RecordingMessages : public Messages {
public:
    void alertMess(const QString &title, const QString &text) override;
    MsgButton messageDlg(const QString &text, MsgType type, int buttons, MsgButton defaultButton) override;
    // Answers from the queue of input answers, else confirms the proposed text.
    std::optional<QString> inputBox(const QString &title, const QString &prompt,
                                    const QString &text) override;
    // Recorded as messageDlg records it. A queued Details answer opens the question in a real
    // box (tessik::DetailsBox) with its details shown; the box's button is the answer.
    MsgButton questionWithDetails(const QString &text, MsgType type, int buttons,
                                  MsgButton defaultButton, const MessageDetails &details) override;

    void queueAnswer(MsgButton answer);           // next messageDlg gets this answer
    void queueInput(std::optional<QString> answer); // next input box: this text, or cancelled
    QList<MessageRecord> records;
    QStringList texts() const;                    // the texts in order
    bool contains(const QString &textPart) const; // any text containing it
    void clear() { records.clear(); }
    // Called after each record (the host prints MESSAGE lines and pictures from it).
    std::function<void(const MessageRecord &)> onMessage;

private:
    QList<MsgButton> m_answers;
    QList<std::optional<QString>> m_inputs;
};

struct ProgressRecord { int position; int maximum; QString text; };

class TESSIK_EXPORT RecordingProgress : public Progress {
public:
    void showpress(int position, int maximum, const QString &text) override;
    void close() override;
    QList<ProgressRecord> records;
    bool visible = false;
};

// Time pacing of repaints and pending window messages during long passes: due() is true on
// the first call and then once `intervalMs` have passed since it was last true.
class TESSIK_EXPORT Pacer {
public:
    explicit Pacer(int intervalMs = 50);
    bool due();
    void restart();   // the next due() is true again

private:
    qint64 m_last = -1;
    int m_interval;
};

// Lets pending window messages through, at most every 50 ms (force: now). True when it did.
TESSIK_EXPORT bool letMessagesThrough(bool force = false);

// Title a message dialog of this type carries ("警告", "错误", "信息", "确认").
TESSIK_EXPORT QString dialogTitle(MsgType type);

// The title an AlertMess box shows: its own, "提示" when it has none (a box without a title
// would show the program's name).
TESSIK_EXPORT QString alertTitle(const QString &title);

// The icon of an AlertMess box: Information for a message that reports work done ("完成",
// "成功", "已保存", "已删除", "导出完毕" ... and nothing that failed or was refused), Warning
// for every other one and for the warning titles ("警示", "警告", "敬告", "错误").
TESSIK_EXPORT MsgType alertType(const QString &title, const QString &text);

} // namespace tessik
