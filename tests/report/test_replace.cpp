// Every export replaces its file in one step: the old file stays until the new one takes its
// name (watched with inotify), a writer killed at any moment leaves the old file or the whole
// new one and no other file, what a killed writer could not help leaving is removed by the
// next export, and every file gets the user's normal mode.

#include "readers.h"

#include <host/db/types.h>
#include <host/report/gridexport.h>
#include <host/report/replacefile_p.h>
#include <host/report/reportengine.h>
#include <host/tools/messages.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tessik;
using tessik::exportimpl::ReplaceFile;

namespace {

// `rows` rows of numbers, texts and dates, made as they are asked for.
class MadeTable : public ExportTable {
public:
    explicit MadeTable(int rows) : m_rows(rows) { }
    int columnCount() const override { return 5; }
    ExportColumn column(int c) const override
    {
        static const char *const names[] = { "工号", "姓名", "数量", "单价", "日期" };
        ExportColumn col;
        col.caption = QString::fromUtf8(names[c]);
        col.kind = c >= 2 && c <= 3 ? ExportKind::Number : c == 4 ? ExportKind::DateTime : ExportKind::Text;
        return col;
    }
    int rowCount() const override { return m_rows; }
    void cell(int row, int c, bool, ExportCell *out) const override
    {
        switch (c) {
        case 0:
            out->type = ExportCell::Text;
            out->text = QStringLiteral("R%1").arg(row, 6, 10, QLatin1Char('0'));
            break;
        case 1:
            out->type = ExportCell::Text;
            out->text = QStringLiteral("员工%1 一车间").arg(row);
            break;
        case 2:
        case 3:
            out->type = ExportCell::Number;
            out->number = row * (c == 2 ? 1.5 : 0.25);
            out->text = QString::number(out->number, 'g', 15);
            break;
        default:
            out->type = ExportCell::DateTime;
            out->dateTime = QDateTime(QDate(2026, 12, 1).addDays(row % 30), QTime(0, 0));
            out->dateOnly = true;
            out->text = out->dateTime.date().toString(QStringLiteral("yyyy-MM-dd"));
            break;
        }
    }

private:
    int m_rows;
};

class Quiet : public Progress {
public:
    void showpress(int, int, const QString &) override { }
    void close() override { }
};

// A report of `rows` lines as a PDF.
bool writePdf(const QString &file, int rows)
{
    ReportTemplate t;
    t.title = QStringLiteral("员工出勤一览表");
    t.columns = { { QStringLiteral("ry_no"), QStringLiteral("编号"), 30, ReportAlign::Left, QString(), false },
                  { QStringLiteral("chuqin"), QStringLiteral("出勤"), 30, ReportAlign::Right, QStringLiteral("0.00"), true } };
    ReportData d;
    d.fields = { QStringLiteral("ry_no"), QStringLiteral("chuqin") };
    for (int i = 0; i < rows; ++i)
        d.rows << QVariantList { QStringLiteral("R%1").arg(i, 4, 10, QLatin1Char('0')),
                                 QVariant::fromValue(hostdb::Money::fromUnits(80000)) };
    ReportDocument doc;
    QString error;
    return layoutReport(t, d, {}, QDateTime(QDate(2026, 12, 1), QTime(8, 0)), &doc, &error)
        && writeReportPdf(doc, file, &error);
}

struct Format {
    const char *suffix;
    std::function<bool(const QString &file, int rows)> write;
};

QList<Format> formats()
{
    const auto grid = [](ExportFormat f) {
        return [f](const QString &file, int rows) {
            Quiet quiet;
            return exportTable(MadeTable(rows), file, f, &quiet).ok;
        };
    };
    return { { "xls", grid(ExportFormat::Xls) }, { "xlsx", grid(ExportFormat::Xlsx) },
             { "csv", grid(ExportFormat::Csv) }, { "htm", grid(ExportFormat::Html) },
             { "rtf", grid(ExportFormat::Rtf) }, { "txt", grid(ExportFormat::Text) },
             { "pdf", writePdf } };
}

// Every name in a folder, hidden ones too, in order, joined by " | ".
std::string names(const QString &folder)
{
    return QDir(folder)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)
        .join(QStringLiteral(" | "))
        .toStdString();
}

QByteArray bytes(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString &file, const QByteArray &data, mode_t mode)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
    f.close();
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), mode), 0);
}

mode_t modeOf(const QString &file)
{
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// A file that is one whole export of its format.
bool whole(const char *suffix, const QString &file, int rows)
{
    const QByteArray b = bytes(file);
    const QByteArray s(suffix);
    QList<readers::Sheet> sheets;
    QString error;
    if (s == "xlsx")
        return readers::readXlsx(file, &sheets, &error) && sheets.size() == 1 && sheets[0].size() == rows + 1;
    if (s == "xls")
        return readers::readXls(file, &sheets, &error) && sheets.size() == 1 && sheets[0].size() == rows + 1;
    if (s == "pdf")
        return b.startsWith("%PDF-") && b.trimmed().endsWith("%%EOF");
    if (s == "htm")
        return b.endsWith("</html>\r\n");
    if (s == "rtf")
        return b.endsWith("}\r\n");
    return b.count("\r\n") == rows + 1;
}

class ExportReplace : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    void TearDown() override { ReplaceFile::setNamesOnly(false); }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

} // namespace

// While an export replaces a file, the only thing that happens to the old file's name is that
// the new file is renamed onto it: the name is never deleted, opened or written.
TEST_F(ExportReplace, OldFileStaysUntilTheNewTakesItsName)
{
    for (const bool namesOnly : { false, true }) {
        ReplaceFile::setNamesOnly(namesOnly);
        for (const Format &f : formats()) {
            SCOPED_TRACE(std::string(f.suffix) + (namesOnly ? " (hidden name)" : ""));
            const QString name = QStringLiteral("临时输出.") + QLatin1String(f.suffix);
            const QString file = path(name);
            writeBytes(file, "old", 0644);
            const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            ASSERT_GE(fd, 0);
            ASSERT_GE(::inotify_add_watch(fd, QFile::encodeName(m_dir.path()).constData(),
                                          IN_ALL_EVENTS), 0);
            ASSERT_TRUE(f.write(file, 50));
            QList<quint32> onTarget;
            alignas(inotify_event) char buf[1 << 16];
            for (;;) {
                const ssize_t n = ::read(fd, buf, sizeof buf);
                if (n <= 0)
                    break;
                for (char *p = buf; p < buf + n;) {
                    const auto *e = reinterpret_cast<const inotify_event *>(p);
                    if (e->len && QFile::decodeName(e->name) == name)
                        onTarget << (e->mask & IN_ALL_EVENTS);
                    p += sizeof(inotify_event) + e->len;
                }
            }
            ::close(fd);
            EXPECT_EQ(onTarget, QList<quint32> { IN_MOVED_TO });
            EXPECT_EQ(names(m_dir.path()), name.toStdString());
            EXPECT_TRUE(whole(f.suffix, file, 50));
            QFile::remove(file);
        }
    }
}

// A writer killed at a random moment leaves the old file as it was, or the whole new file,
// and nothing else; where the new file had a hidden name, the next export removes it.
TEST_F(ExportReplace, KilledWriterLeavesTheOldFileOrTheWholeNewOne)
{
    constexpr int kRows = 20000;
    for (const bool namesOnly : { false, true }) {
        ReplaceFile::setNamesOnly(namesOnly);
        for (const Format &f : formats()) {
            const QByteArray suffix(f.suffix);
            if (suffix != "xlsx" && suffix != "xls" && suffix != "csv" && suffix != "pdf")
                continue;
            SCOPED_TRACE(std::string(f.suffix) + (namesOnly ? " (hidden name)" : ""));
            const int rows = suffix == "pdf" ? kRows / 20 : kRows;
            const QString name = QStringLiteral("出勤明细表.") + QLatin1String(f.suffix);
            const QString file = path(name);
            // How long a whole export takes here, to kill within it.
            QElapsedTimer clock;
            clock.start();
            ASSERT_TRUE(f.write(path(QStringLiteral("timed.") + QLatin1String(f.suffix)), rows));
            const qint64 took = std::max<qint64>(clock.elapsed(), 20);
            QFile::remove(path(QStringLiteral("timed.") + QLatin1String(f.suffix)));
            int oldSeen = 0, newSeen = 0;
            for (int round = 0; round < 6; ++round) {
                SCOPED_TRACE(round);
                writeBytes(file, "old", 0644);
                const pid_t child = ::fork();
                ASSERT_GE(child, 0);
                if (child == 0)
                    ::_exit(f.write(file, rows) ? 0 : 1);
                // Early, late and in between; the last round after the writer is done.
                const qint64 wait = round == 5 ? took * 3
                    : QRandomGenerator::global()->bounded(took * (round + 1) / 5 + 1);
                QThread::msleep(quint64(wait));
                ::kill(child, SIGKILL);
                int status = 0;
                ASSERT_EQ(::waitpid(child, &status, 0), child);
                if (!namesOnly) {
                    EXPECT_EQ(names(m_dir.path()), name.toStdString());
                }
                if (bytes(file) == "old") {
                    ++oldSeen;
                } else {
                    EXPECT_TRUE(whole(f.suffix, file, rows));
                    ++newSeen;
                }
                // The next export clears what the killed one left under a hidden name.
                ASSERT_TRUE(f.write(path(QStringLiteral("next.") + QLatin1String(f.suffix)), 1));
                EXPECT_EQ(names(m_dir.path()),
                          (QStringLiteral("next.") + QLatin1String(f.suffix) + QStringLiteral(" | ") + name).toStdString());
                QFile::remove(path(QStringLiteral("next.") + QLatin1String(f.suffix)));
            }
            EXPECT_GT(newSeen, 0);
            RecordProperty(std::string(f.suffix) + (namesOnly ? "_hidden" : "") + "_old_new",
                           std::to_string(oldSeen) + "/" + std::to_string(newSeen));
            QFile::remove(file);
        }
    }
}

// Hidden names left by writers that are gone (of this machine) or older than a day are
// removed; those of a live writer, of another machine, and other files stay.
TEST_F(ExportReplace, LeftoversOfGoneWritersAreRemoved)
{
    const pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    if (gone == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const QString me = ReplaceFile::machineTag();
    const QString other = me == QLatin1String("00000000") ? QStringLiteral("11111111") : QStringLiteral("00000000");
    struct Case {
        QString name;
        bool old;       // last written two days ago
        bool removed;
    };
    const QList<Case> cases = {
        { QStringLiteral(".~export-%1-%2-0badf00d.tmp").arg(me).arg(gone), false, true },
        { QStringLiteral(".~export-%1-%2-00c0ffee.tmp").arg(me).arg(::getpid()), false, false },
        { QStringLiteral(".~export-%1-%2-00c0ffee.tmp").arg(other).arg(gone), false, false },
        { QStringLiteral(".~export-%1-%2-0000beef.tmp").arg(other).arg(gone), true, true },
        { QStringLiteral(".~export-%1-%2-0000beef.tmp").arg(me).arg(::getpid()), true, true },
        { QStringLiteral(".~export-mine.tmp"), true, false },
        { QStringLiteral("备份.tmp"), true, false },
    };
    for (const Case &c : cases) {
        writeBytes(path(c.name), "left", 0644);
        if (c.old) {
            QFile f(path(c.name));
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime));
        }
    }
    Quiet quiet;
    ASSERT_TRUE(exportTable(MadeTable(3), path(QStringLiteral("a.csv")), ExportFormat::Csv, &quiet).ok);
    const std::string left = names(m_dir.path());
    for (const Case &c : cases)
        EXPECT_EQ(left.find(c.name.toStdString()) != std::string::npos, !c.removed) << c.name.toStdString();
}

// New or replacing an older file of another mode: 0666 less the umask, for every format.
TEST_F(ExportReplace, FilesGetTheUsersMode)
{
    for (const bool namesOnly : { false, true }) {
        ReplaceFile::setNamesOnly(namesOnly);
        for (const mode_t mask : { mode_t(022), mode_t(027), mode_t(002) }) {
            const mode_t before = ::umask(mask);
            for (const Format &f : formats()) {
                for (const mode_t old : { mode_t(0), mode_t(0600), mode_t(0664) }) {
                    SCOPED_TRACE(std::string(f.suffix) + " umask " + std::to_string(mask) + " old "
                                 + std::to_string(old) + (namesOnly ? " (hidden name)" : ""));
                    const QString file = path(QStringLiteral("m.") + QLatin1String(f.suffix));
                    QFile::remove(file);
                    if (old)
                        writeBytes(file, "old", old);
                    ASSERT_TRUE(f.write(file, 5));
                    EXPECT_EQ(modeOf(file), 0666 & ~mask);
                }
            }
            ::umask(before);
        }
    }
}
