#pragma once
// The system's file dialogs (export, import, save as): Qt's own dialog, started in the folder
// the user chose a file in last time (kept per user and server in "Usertem.ini", section
// "dialogs", key "lastFolder"), its date column written as the system writes dates
// (2026-12-23 14:05), and the folder of the file confirmed remembered for the next one.

#include <host/tools/tessik_export.h>

#include <QString>

class QDateTime;
class QFileDialog;

namespace tessik {

// Runs `dialog` modally as described above; its result (QDialog::Accepted or Rejected).
TESSIK_EXPORT int execFileDialog(QFileDialog &dialog);

// The folder a file was chosen in last (empty: none yet, or it is gone).
TESSIK_EXPORT QString lastFolder();
TESSIK_EXPORT void rememberFolder(const QString &folder);

// The text of a file's time in the dialogs' date column.
TESSIK_EXPORT QString fileTimeText(const QDateTime &time);

} // namespace tessik
