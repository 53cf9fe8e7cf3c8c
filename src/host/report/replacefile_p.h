#pragma once
// A file written beside its target and put in the target's place in one step: until the
// commit the old file stays as it was, after it the new one stands complete; there is no
// moment without a file. The new file gets the user's normal mode (0666 less the umask),
// also where it replaces an older file. Where the system allows it (Linux, a file system
// with unnamed files), the file has no name until the commit: a process killed while writing
// leaves nothing behind. Elsewhere it is a hidden name in the target's folder, which the next
// export into that folder removes once its writer is gone.

#include <host/tools/tessik_export.h>

#include <QFile>
#include <QString>

namespace tessik::exportimpl {

class TESSIK_EXPORT ReplaceFile {
public:
    explicit ReplaceFile(const QString &target);
    ~ReplaceFile();   // cancels what was not committed
    ReplaceFile(const ReplaceFile &) = delete;
    ReplaceFile &operator=(const ReplaceFile &) = delete;

    // Makes the file to write; false with `error`.
    bool open(QString *error);
    // The file opened for writing, for writers on a device.
    QIODevice *device() { return &m_file; }
    // A name by which a library that opens files by name writes into the same file (it
    // replaces what the device wrote).
    QString writePath() const;
    // Onto the disk and into the target's place; false with `error` (the target untouched).
    bool commit(QString *error);
    // Drops the new file; the target stays as it was.
    void cancel();

    // The hidden names that writers killed before their commit left in `folder`: the names
    // of this machine whose process is gone, and any older than a day.
    static void removeLeftovers(const QString &folder);
    // Those names: ".~export-<machine>-<process>-<random>.tmp", with this machine's tag.
    static QString leftoverPattern();
    static QString machineTag();
    // Hidden names even where unnamed files could be had (the tests of the other way).
    static void setNamesOnly(bool namesOnly);

private:
    QString m_target;
    QString m_temp;      // the hidden name, or empty while the file has none
    int m_fd = -1;
    bool m_unnamed = false;
    QFile m_file;
};

} // namespace tessik::exportimpl
