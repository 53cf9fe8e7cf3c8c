#pragma once
// The shell behind the three exports: the library's single reference to the main window,
// ShowDLLForm, CloseMyform and GetCaption, and the seams that tests replace (the modal
// loop, the host folder).

#include <QString>

#include <functional>

class QObject;

namespace korvex {

class QuivForm;

struct ShellHooks {
    // Shows the window modally and returns when it is hidden or freed. The default runs a
    // nested event loop; tests replace it with show() and a record.
    std::function<void(QuivForm *)> showModal;
    // The host program's folder with a trailing '/', where "Plugins/korvex.so" lies. Empty:
    // the folder of the running program.
    QString hostFolder;
    // Called at the stages "context" (after the window is made) and "open" (before the open
    // path); a test may throw from it to see that nothing escapes the exports.
    std::function<void(const QString &stage)> checkpoint;
};
ShellHooks &shellHooks();
void resetShellHooks();

// The main window while a context lives, else nullptr.
QuivForm *mainForm();

// "集体计件,f_jijm" as a NUL-terminated GBK text owned by the library.
const char *getCaption();
// ShowDLLForm: `text` is "caption,user" (already decoded). Always true. Never throws.
bool showDllForm(quint32 handle, const QString &text, QObject *hostComponent, QObject *hostForm);
// CloseMyform. Never throws.
void closeMyform();

} // namespace korvex
