// The registry of the injected services and the recording implementations.

#include "messages.h"

#include <host/widgets/detailsbox.h>

#include <QCoreApplication>
#include <QElapsedTimer>

namespace tessik {

Messages::~Messages() = default;

MsgButton Messages::questionWithDetails(const QString &text, MsgType type, int buttons,
    MsgButton defaultButton, const MessageDetails &)
{
    return messageDlg(text, type, buttons, defaultButton);
}
Progress::~Progress() = default;

namespace {

// The static is built on the first call, so the slot works even when another static object's
// constructor asks for it. messages() reads it and setMessages() replaces its content.
std::shared_ptr<Messages> &messagesSlot()
{
    static std::shared_ptr<Messages> slot;
    return slot;
}

std::shared_ptr<Progress> &progressSlot()
{
    static std::shared_ptr<Progress> slot;
    return slot;
}

// The first button of `buttons` in the order the dialogs show them.
MsgButton firstButton(int buttons)
{
    // With No|Cancel (2+8=10) the test against Yes and OK gives 0 and No is returned. A mask
    // holding none of the four, such as 0, falls out of the loop to OK.
    for (MsgButton b : { Yes, OK, No, Cancel }) {
        if (buttons & b)
            return b;
    }
    return OK;
}

} // namespace

Messages &messages()
{
    auto &slot = messagesSlot();
    // The fallback recorder stays in the slot, so its records last from call to call until
    // setMessages() replaces it. Setting a null pointer brings a fresh recorder on the next call.
    // The reference returned is good only while something still owns the object.
    if (!slot)
        slot = std::make_shared<RecordingMessages>();
    return *slot;
}

Progress &progress()
{
    auto &slot = progressSlot();
    if (!slot)
        slot = std::make_shared<RecordingProgress>();
    return *slot;
}

void setMessages(std::shared_ptr<Messages> messages)
{
    messagesSlot() = std::move(messages);
}

void setProgress(std::shared_ptr<Progress> progress)
{
    progressSlot() = std::move(progress);
}

QString dialogTitle(MsgType type)
{
    switch (type) {
    case MsgType::Warning:
        return QStringLiteral("警告");
    case MsgType::Error:
        return QStringLiteral("错误");
    case MsgType::Information:
        return QStringLiteral("信息");
    case MsgType::Confirmation:
        return QStringLiteral("确认");
    }
    return {};
}

QString alertTitle(const QString &title)
{
    // A title of blanks counts as none, but any other title is returned untrimmed.
    return title.trimmed().isEmpty() ? QStringLiteral("提示") : title;
}

MsgType alertType(const QString &title, const QString &text)
{
    static const QStringList warningTitles = { QStringLiteral("警示"), QStringLiteral("警告"),
        QStringLiteral("敬告"), QStringLiteral("错误"), QStringLiteral("脚本错误") };
    // What a message reporting finished work says, and what tells that something was not
    // done after all ("已导入1行，未导入1行", "已经生成工资数据，不准变更").
    static const QStringList done = { QStringLiteral("完成"), QStringLiteral("成功"),
        QStringLiteral("完毕"), QStringLiteral("已保存"), QStringLiteral("已删除"),
        QStringLiteral("已导入"), QStringLiteral("已生成"), QStringLiteral("已写入"),
        QStringLiteral("已同步"), QStringLiteral("已更新"), QStringLiteral("已清空"),
        QStringLiteral("已清除"), QStringLiteral("已合并"), QStringLiteral("已复制") };
    static const QStringList notDone = { QStringLiteral("失败"), QStringLiteral("不能"),
        QStringLiteral("无法"), QStringLiteral("错误"), QStringLiteral("不准"),
        QStringLiteral("未"), QStringLiteral("没有"), QStringLiteral("不存在"),
        QStringLiteral("出错"), QStringLiteral("异常") };
    const QString t = title.trimmed();
    // The title is tested by its beginning, so "警告：" counts too, and it decides before the text is
    // looked at.
    for (const QString &w : warningTitles)
        if (t.startsWith(w))
            return MsgType::Warning;
    bool reportsDone = false;
    for (const QString &d : done)
        reportsDone = reportsDone || text.contains(d);
    // A text without any of the done phrases is a warning even if it reports no failure.
    // "共3行，已导入3行。" passes both lists and becomes Information.
    if (!reportsDone)
        return MsgType::Warning;
    for (const QString &n : notDone)
        if (text.contains(n))
            return MsgType::Warning;
    return MsgType::Information;
}

void RecordingMessages::alertMess(const QString &title, const QString &text)
{
    MessageRecord r;
    r.kind = QStringLiteral("alert");
    r.title = alertTitle(title);
    r.text = text;
    r.type = alertType(title, text);
    r.buttons = OK;
    r.answer = OK;
    // The record is stored before the callback runs, so the callback already finds it in
    // `records`. It is handed the local copy, which stays valid even if the callback clears the
    // list.
    records.append(r);
    if (onMessage)
        onMessage(r);
}

MsgButton RecordingMessages::messageDlg(
    const QString &text, MsgType type, int buttons, MsgButton defaultButton)
{
    MessageRecord r;
    r.kind = QStringLiteral("dialog");
    r.title = dialogTitle(type);
    r.text = text;
    r.type = type;
    r.buttons = buttons == NoButton ? int(OK) : buttons;
    // Each dialog uses up one queued answer. A queued Details is used up as well, but cannot
    // answer a plain dialog, so the default rules below apply. Other queued answers are taken
    // without comparing them with the buttons shown.
    const MsgButton queued = m_answers.isEmpty() ? NoButton : m_answers.takeFirst();
    if (queued != NoButton && queued != Details)
        r.answer = queued;
    else if (defaultButton != NoButton && (r.buttons & defaultButton))
        r.answer = defaultButton;
    else
        r.answer = firstButton(r.buttons);
    records.append(r);
    if (onMessage)
        onMessage(r);
    return r.answer;
}

std::optional<QString> RecordingMessages::inputBox(
    const QString &title, const QString &prompt, const QString &text)
{
    MessageRecord r;
    r.kind = QStringLiteral("input");
    r.title = title;
    r.text = prompt;
    r.type = MsgType::Confirmation;
    r.buttons = OK | Cancel;
    std::optional<QString> answer = text;
    if (!m_inputs.isEmpty())
        answer = m_inputs.takeFirst();
    // A queued nullopt means Cancel. The record then keeps the proposed text in `input`, while the
    // caller gets nothing.
    r.answer = answer ? OK : Cancel;
    r.input = answer.value_or(text);
    records.append(r);
    if (onMessage)
        onMessage(r);
    return answer;
}

MsgButton RecordingMessages::questionWithDetails(const QString &text, MsgType type, int buttons,
    MsgButton defaultButton, const MessageDetails &details)
{
    // The queue is only looked at here, not shortened, because messageDlg() takes the answer
    // itself. Details without a `make` function also goes there and ends in the default button.
    if (m_answers.isEmpty() || m_answers.first() != Details || !details.make)
        return messageDlg(text, type, buttons, defaultButton);
    m_answers.removeFirst();
    MessageRecord r;
    r.kind = QStringLiteral("dialog");
    r.title = dialogTitle(type);
    r.text = text;
    r.type = type;
    r.buttons = buttons == NoButton ? int(OK) : buttons;
    r.answer = defaultButton;
    records.append(r);
    // The box may run for a while, and the list can grow or be cleared meanwhile. An index checked
    // afterwards survives that, where a reference into the list would not. Until the box is
    // answered, the record and the callback carry the default button.
    const qsizetype at = records.size() - 1;
    if (onMessage)
        onMessage(r);
    const MsgButton answer = DetailsBox::ask(text, type, buttons, defaultButton, details, true);
    if (at < records.size())
        records[at].answer = answer;
    return answer;
}

void RecordingMessages::queueAnswer(MsgButton answer)
{
    m_answers.append(answer);
}

void RecordingMessages::queueInput(std::optional<QString> answer)
{
    m_inputs.append(std::move(answer));
}

QStringList RecordingMessages::texts() const
{
    QStringList out;
    for (const MessageRecord &r : records)
        out << r.text;
    return out;
}

bool RecordingMessages::contains(const QString &textPart) const
{
    for (const MessageRecord &r : records) {
        if (r.text.contains(textPart))
            return true;
    }
    return false;
}

void RecordingProgress::showpress(int position, int maximum, const QString &text)
{
    records.append({ position, maximum, text });
    visible = true;
}

void RecordingProgress::close()
{
    visible = false;
}

Pacer::Pacer(int intervalMs)
    : m_interval(intervalMs)
{
}

namespace {

qint64 nowMs()
{
    static QElapsedTimer clock;
    // One monotonic clock serves all pacers. It starts at the first call, so its readings are zero
    // or more and cannot be mistaken for the -1 in m_last.
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

} // namespace

bool Pacer::due()
{
    const qint64 now = nowMs();
    // With an interval of 50 and m_last at 100, a call at 149 is refused and one at 150 passes.
    // Refused calls leave m_last alone, so frequent asking does not put off the next pass.
    if (m_last >= 0 && now - m_last < m_interval)
        return false;
    m_last = now;
    return true;
}

void Pacer::restart()
{
    m_last = -1;
}

bool letMessagesThrough(bool force)
{
    static Pacer pacer;
    // due() is asked before `force` counts, so a forced call that is also due starts a new
    // interval, while one forced in between leaves the interval running. The pacer is shared by
    // all callers.
    if (!pacer.due() && !force)
        return false;
    // Handlers of pending events run inside this call, so a caller must expect its surroundings to
    // have changed when it returns.
    QCoreApplication::processEvents();
    return true;
}

} // namespace tessik
