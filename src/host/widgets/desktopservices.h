#pragma once
// The desktop implementations of the injected services: Qt message boxes, the input box and a
// progress window (Tprogress) that repaints and lets pending window messages through at most
// every 50 ms during a pass, and always at its last step. A box without a title says "提示"
// (never the program's name), a message reporting work done carries the information icon.

#include <host/tools/messages.h>

#include <QPointer>

class QProgressDialog;

namespace tessik {

class TESSIK_EXPORT DesktopMessages : public Messages {
public:
    void alertMess(const QString &title, const QString &text) override;
    MsgButton messageDlg(const QString &text, MsgType type, int buttons, MsgButton defaultButton) override;
    // A QInputDialog named "InputBox" (the script command `input InputBox TEXT` types into it).
    std::optional<QString> inputBox(const QString &title, const QString &prompt,
                                    const QString &text) override;
    // A DetailsBox: the question with its details button.
    MsgButton questionWithDetails(const QString &text, MsgType type, int buttons,
                                  MsgButton defaultButton, const MessageDetails &details) override;
};

class TESSIK_EXPORT ProgressWindow : public Progress {
public:
    ~ProgressWindow() override;
    void showpress(int position, int maximum, const QString &text) override;
    void close() override;

private:
    QPointer<QProgressDialog> m_dialog;
    Pacer m_pacer; // repaints at most every 50 ms, and always the last step
};

} // namespace tessik
