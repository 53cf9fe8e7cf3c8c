#pragma once
// The calling protocol between the host and its plug-in modules. A module exports three
// functions with C linkage (standard call convention on 32-bit Windows):
//   GetCaption   - "caption,target table" as a NUL-terminated GBK text owned by the module
//   ShowDLLForm  - opens the module: host window handle, GBK text "caption,user", the host
//                  component (holding "ToolButton13") and the host form (owning the
//                  connection component "adoconnection1"); returns true
//   CloseMyform  - the host ends its work with the module
// Object references cross the boundary as QObject*; the module finds what it needs by name.

#include <QtGlobal>

class QObject;

#if defined(_WIN32) && !defined(_WIN64)
#define PLUGIN_CALL __stdcall
#else
#define PLUGIN_CALL
#endif

extern "C" {
typedef const char *(*GetCaptionFn)();
typedef unsigned char(PLUGIN_CALL *ShowDLLFormFn)(quint32 handle, const char *text,
                                                  QObject *hostComponent, QObject *hostForm);
typedef void (*CloseMyformFn)();
}
