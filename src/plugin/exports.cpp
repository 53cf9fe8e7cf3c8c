// The module's three exports. They only translate the calling protocol (GBK texts) and
// hand over to the shell; nothing thrown inside ever reaches the host.

#include "gbk.h"
#include "shell.h"

#include <host/tools/pluginabi.h>

#if defined(_WIN32)
#define KORVEX_EXPORT __declspec(dllexport)
#else
#define KORVEX_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

KORVEX_EXPORT const char *GetCaption()
{
    try {
        return korvex::getCaption();
    } catch (...) {
        return "";
    }
}

KORVEX_EXPORT void CloseMyform()
{
    try {
        korvex::closeMyform();
    } catch (...) {
        // closeMyform reports its own failures; nothing may reach the host.
    }
}

KORVEX_EXPORT unsigned char PLUGIN_CALL ShowDLLForm(
    quint32 handle, const char *text, QObject *hostComponent, QObject *hostForm)
{
    try {
        return korvex::showDllForm(handle, korvex::fromGbk(text), hostComponent, hostForm) ? 1 : 0;
    } catch (...) {
        return 1;
    }
}

} // extern "C"

// The exports must keep the types the host calls them through.
[[maybe_unused]] static const GetCaptionFn kCheckGetCaption = &GetCaption;
[[maybe_unused]] static const ShowDLLFormFn kCheckShowDLLForm = &ShowDLLForm;
[[maybe_unused]] static const CloseMyformFn kCheckCloseMyform = &CloseMyform;
