/*
 * Exports marked symbols when TESSIK_LIBRARY is defined, otherwise imports them.
 */
#pragma once
#include <QtGlobal>
#if defined(TESSIK_LIBRARY)
#define TESSIK_EXPORT Q_DECL_EXPORT
#else
#define TESSIK_EXPORT Q_DECL_IMPORT
#endif
