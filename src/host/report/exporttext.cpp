// The text formats of the grid export: csv and txt (UTF-8 with BOM, CRLF lines), htm (a
// UTF-8 table page) and rtf (a table, every character beyond ASCII as \uN).

#include "export_p.h"

#include <QIODevice>
#include <QStringEncoder>
#include <QThread>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace tessik::exportimpl {

namespace {

// `n` bytes from `s` to `d`; most fields are short: copied inline in two overlapping moves,
// without a call.
inline void copyBytes(char *d, const char *s, qsizetype n)
{
    if (n > 16 && n <= 32) {
        char a[16], b[16];
        std::memcpy(a, s, 16);
        std::memcpy(b, s + n - 16, 16);
        std::memcpy(d, a, 16);
        std::memcpy(d + n - 16, b, 16);
    } else if (n >= 8 && n <= 16) {
        quint64 a, b;
        std::memcpy(&a, s, 8);
        std::memcpy(&b, s + n - 8, 8);
        std::memcpy(d, &a, 8);
        std::memcpy(d + n - 8, &b, 8);
    } else if (n >= 4 && n < 8) {
        quint32 a, b;
        std::memcpy(&a, s, 4);
        std::memcpy(&b, s + n - 4, 4);
        std::memcpy(d, &a, 4);
        std::memcpy(d + n - 4, &b, 4);
    } else if (n < 4) {
        for (qsizetype i = 0; i < n; ++i)
            d[i] = s[i];
    } else {
        std::memcpy(d, s, size_t(n));
    }
}

// Collects bytes in one buffer and hands them to the device in large pieces.
class Sink {
public:
    explicit Sink(QIODevice *out) : m_out(out)
    {
        m_buf.resize(kChunk + kSlack);
        m_data = m_buf.data();
    }
    void put(char c)
    {
        reserve(1);
        m_data[m_used++] = c;
    }
    void put(const char *s) { put(s, qsizetype(std::strlen(s))); }
    void put(const QByteArray &b) { put(b.constData(), b.size()); }
    void put(const char *s, qsizetype n)
    {
        reserve(n);
        copyBytes(m_data + m_used, s, n);
        m_used += n;
    }
    void putUtf8(QStringView s)
    {
        reserve(m_encoder.requiredSpace(s.size()));
        m_used = m_encoder.appendToBuffer(m_data + m_used, s) - m_data;
    }
    bool step()
    {
        if (m_used < kChunk)
            return true;
        return flush();
    }
    bool flush()
    {
        if (m_failed)
            return false;
        if (m_used > 0 && m_out->write(m_data, m_used) != m_used) {
            m_failed = true;
            return false;
        }
        m_used = 0;
        return true;
    }
    QString error() const { return m_out->errorString(); }

private:
    void reserve(qsizetype n)
    {
        if (m_used + n <= m_size)
            return;
        m_buf.resize(std::max(m_size * 2, m_used + n));
        m_data = m_buf.data();
        m_size = m_buf.size();
    }
    static constexpr qsizetype kChunk = 1 << 20;
    static constexpr qsizetype kSlack = 1 << 16;
    QIODevice *m_out;
    QByteArray m_buf;
    char *m_data = nullptr;          // m_buf's bytes, fetched once per size
    qsizetype m_size = kChunk + kSlack;
    qsizetype m_used = 0;
    QStringEncoder m_encoder { QStringEncoder::Utf8 };
    bool m_failed = false;
};

// A word with the high bit set in each byte of `w` that equals `c` (exact for every byte).
inline quint64 bytesEqual(quint64 w, unsigned char c)
{
    constexpr quint64 low7 = 0x7F7F7F7F7F7F7F7FULL;
    const quint64 x = w ^ (0x0101010101010101ULL * c);
    return ~(((x & low7) + low7) | x | low7);
}

// Whether any of the bytes holds one of the ASCII bytes in `Set`: eight bytes at a time,
// the last word overlapping the one before it (a byte looked at twice changes nothing).
template <char... Set>
bool holdsAny(const char *data, qsizetype size)
{
    const auto any = [](quint64 w) {
        return (bytesEqual(w, static_cast<unsigned char>(Set)) | ...) != 0;
    };
    quint64 w;
    if (size >= 8) {
        const char *last = data + size - 8;
        for (const char *p = data; p < last; p += 8) {
            std::memcpy(&w, p, 8);
            if (any(w))
                return true;
        }
        std::memcpy(&w, last, 8);
        return any(w);
    }
    if (size >= 4) {
        quint32 lo, hi;
        std::memcpy(&lo, data, 4);
        std::memcpy(&hi, data + size - 4, 4);
        return any(quint64(lo) | (quint64(hi) << 32));
    }
    for (qsizetype i = 0; i < size; ++i) {
        const char c = data[i];
        if (((c == Set) || ...))
            return true;
    }
    return false;
}

// A txt field of UTF-8 bytes; false when it holds a tab or a line break (putTxt's work).
bool plainTxtBytes(const char *data, qsizetype size)
{
    return !holdsAny<'\t', '\n', '\r'>(data, size);
}

// A text that a spreadsheet opening the csv or txt file would take for a formula: one that
// begins with =, +, -, @, a tab or a carriage return, after any apostrophes. Such a text is
// written with one apostrophe more in front, and the spreadsheet shows it as the text it is
// (with the apostrophe) and evaluates nothing. Reading our files back, one leading apostrophe
// comes off a text of this form; the apostrophes counted in, a text that began with one
// comes back as it was. Numbers are no texts: a negative number stays a number.
template <typename Char>
inline bool formulaLike(const Char *s, qsizetype n)
{
    qsizetype i = 0;
    while (i < n && s[i] == Char('\''))
        ++i;
    if (i == n)
        return false;
    const Char c = s[i];
    return c == Char('=') || c == Char('+') || c == Char('-') || c == Char('@') || c == Char('\t')
        || c == Char('\r');
}

inline bool formulaLike(const QString &text)
{
    return formulaLike(text.utf16(), text.size());
}

// A csv field: quoted when it holds the separator, a quote or a line break; quotes doubled;
// the apostrophe of formulaLike inside the quotes.
void putCsv(Sink &sink, const QString &text)
{
    const bool mark = formulaLike(text);
    bool quote = false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == ',' || u == '"' || u == '\n' || u == '\r') {
            quote = true;
            break;
        }
    }
    if (!quote) {
        if (mark)
            sink.put('\'');
        sink.putUtf8(text);
        return;
    }
    QString q = text;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    sink.put('"');
    if (mark)
        sink.put('\'');
    sink.putUtf8(q);
    sink.put('"');
}

// A txt field: tabs and line breaks cannot stand in a tab-separated line; they become blanks.
// The apostrophe of formulaLike in front.
void putTxt(Sink &sink, const QString &text)
{
    if (formulaLike(text))
        sink.put('\'');
    bool plain = true;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\t' || u == '\n' || u == '\r') {
            plain = false;
            break;
        }
    }
    if (plain) {
        sink.putUtf8(text);
        return;
    }
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String(" "));
    for (QChar &c : t) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    }
    sink.putUtf8(t);
}

void putHtml(Sink &sink, const QString &text)
{
    QString t;
    t.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case '&': t += QLatin1String("&amp;"); break;
        case '<': t += QLatin1String("&lt;"); break;
        case '>': t += QLatin1String("&gt;"); break;
        case '"': t += QLatin1String("&quot;"); break;
        case '\r':
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            t += QLatin1String("<br/>");
            break;
        case '\n': t += QLatin1String("<br/>"); break;
        default:
            // Control characters have no place in a page.
            if (c.unicode() < 0x20 && c != QLatin1Char('\t'))
                t += QLatin1Char(' ');
            else
                t += c;
        }
    }
    sink.putUtf8(t);
}

void putRtf(Sink &sink, const QString &text)
{
    QByteArray b;
    b.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (u == '\\' || u == '{' || u == '}') {
            b.append('\\');
            b.append(char(u));
        } else if (u == '\r') {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            b.append("\\line ");
        } else if (u == '\n') {
            b.append("\\line ");
        } else if (u == '\t') {
            b.append("\\tab ");
        } else if (u < 0x20) {
            b.append(' ');
        } else if (u < 0x80) {
            b.append(char(u));
        } else {
            // \uN takes a signed 16-bit number; "?" stands in for readers without Unicode.
            b.append("\\u");
            b.append(QByteArray::number(int(qint16(u))));
            b.append('?');
        }
    }
    sink.put(b);
}

// A csv or txt cell as the general path writes it: through the table's cell() and its text.
void putCell(Sink &sink, const ExportTable &table, int row, int col, bool csv, ExportCell &cell)
{
    table.cell(row, col, true, &cell);
    if (cell.type == ExportCell::Empty)
        return;
    if (cell.type != ExportCell::Text)
        sink.putUtf8(cell.text);   // numbers and dates need neither quotes nor blanks
    else if (csv)
        putCsv(sink, cell.text);
    else
        putTxt(sink, cell.text);
}

// The finished lines of a run of rows, and the places in them where a cell stands that only
// the table's cell() can give (written when the lines are).
struct Lines {
    struct Gap {
        qsizetype at;
        int row;
        int col;
    };
    std::unique_ptr<char[]> data;
    qsizetype size = 0;
    qsizetype capacity = 0;
    std::vector<Gap> gaps;

    // Room for `n` more bytes at the end.
    char *room(qsizetype n)
    {
        if (size + n > capacity) {
            const qsizetype c = std::max(capacity * 2, size + n + 4096);
            std::unique_ptr<char[]> bigger(new char[size_t(c)]);
            if (size)
                std::memcpy(bigger.get(), data.get(), size_t(size));
            data = std::move(bigger);
            capacity = c;
        }
        return data.get() + size;
    }
};

// A csv field of UTF-8 bytes at `p`, as putCsv writes its text; the end. Needs room for
// 2 * size + 3 bytes.
char *csvBytesAt(char *p, const char *data, qsizetype size)
{
    const bool mark = formulaLike(data, size);
    if (!holdsAny<',', '"', '\n', '\r'>(data, size)) {
        if (mark)
            *p++ = '\'';
        copyBytes(p, data, size);
        return p + size;
    }
    *p++ = '"';
    if (mark)
        *p++ = '\'';
    const char *end = data + size;
    while (data < end) {
        const auto *q = static_cast<const char *>(std::memchr(data, '"', size_t(end - data)));
        if (!q) {
            std::memcpy(p, data, size_t(end - data));
            p += end - data;
            break;
        }
        std::memcpy(p, data, size_t(q - data + 1));
        p += q - data + 1;
        *p++ = '"';
        data = q + 1;
    }
    *p++ = '"';
    return p;
}

// The lines of rows first .. last - 1 from a table's bytes (each line ending in CRLF), as
// writeDelimited writes them; `cells` holds one Utf8Cell per column.
void formatLines(Utf8Cells::Reader &reader, int first, int last, int cols, char separator,
                 Utf8Cell *cells, Lines &out)
{
    const bool csv = separator == ',';
    out.size = 0;
    out.gaps.clear();
    for (int r = first; r < last; ++r) {
        reader.row(r, cells);
        qsizetype need = cols + 2;
        for (int c = 0; c < cols; ++c) {
            if (cells[c].data)
                need += 2 * cells[c].size + 3;
        }
        char *const start = out.room(need);
        char *p = start;
        for (int c = 0; c < cols; ++c) {
            if (c)
                *p++ = separator;
            const Utf8Cell &k = cells[c];
            if (k.data) {
                if (k.type == ExportCell::Empty)
                    continue;
                if (k.type != ExportCell::Text) {
                    copyBytes(p, k.data, k.size);
                    p += k.size;
                    continue;
                }
                if (!csv && plainTxtBytes(k.data, k.size)) {
                    if (formulaLike(k.data, k.size))
                        *p++ = '\'';
                    copyBytes(p, k.data, k.size);
                    p += k.size;
                    continue;
                }
                if (csv) {
                    p = csvBytesAt(p, k.data, k.size);
                    continue;
                }
            }
            out.gaps.push_back({ out.size + (p - start), r, c });
        }
        *p++ = '\r';
        *p++ = '\n';
        out.size += p - start;
    }
}

// Writes the lines with their gaps filled by the general path. Through the sink's buffer: a
// file written in pieces of a block's size is slower to write and to sync to disk.
bool writeLines(Sink &sink, const Lines &lines, const ExportTable &table, bool csv, ExportCell &cell)
{
    qsizetype at = 0;
    for (const Lines::Gap &g : lines.gaps) {
        sink.put(lines.data.get() + at, g.at - at);
        at = g.at;
        putCell(sink, table, g.row, g.col, csv, cell);
    }
    sink.put(lines.data.get() + at, lines.size - at);
    return sink.step();
}

// The threads that help the exports, kept between them: starting and ending the threads of
// every export cost 0.3-0.6 ms of the 5 ms export of 100,000 rows. A job is given only to a
// thread that is free for it, never queued behind another export's jobs.
class HelperThreads {
public:
    static HelperThreads &instance()
    {
        static HelperThreads threads;
        return threads;
    }
    // Runs `job` on a free kept thread, or on a new one while fewer than `most` are kept;
    // false when neither can be had (the caller does the work itself).
    bool run(std::function<void()> job, int most)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_free == 0) {
            if (int(m_threads.size()) >= most)
                return false;
            try {
                m_threads.emplace_back([this] { serve(); });
            } catch (const std::system_error &) {
                return false;
            }
            ++m_free;
        }
        --m_free;
        m_jobs.push_back(std::move(job));
        lock.unlock();
        m_wake.notify_one();
        return true;
    }

private:
    HelperThreads() = default;
    ~HelperThreads()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        for (std::thread &t : m_threads)
            t.join();
    }
    void serve()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_quit || !m_jobs.empty(); });
            if (m_jobs.empty())
                return;
            std::function<void()> job = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();
            job();
            job = nullptr;
            lock.lock();
            ++m_free;
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<std::thread> m_threads;
    std::deque<std::function<void()>> m_jobs;
    int m_free = 0; // kept threads without a job
    bool m_quit = false;
};

// The rows of a table that gives its cells as bytes, in blocks of rows: helper threads
// format the blocks ahead (at most a window of them), this thread writes them in their order
// and formats a block itself when no helper has taken it yet. Before progress is shown (which
// may let events through) the helpers finish what they hold and take nothing new until it
// has been shown, so that no helper reads the table meanwhile.
class BlockWriter {
public:
    static constexpr int kBlockRows = 1024;
    static constexpr int kWindow = 32;
    // Beyond this many the helpers wait for the writing more than they format.
    static constexpr int kMaxHelpers = 11;

    BlockWriter(const ExportTable &table, const Utf8Cells &bytes, Sink &sink, ExportPacer &pacer,
                char separator)
        : m_table(table), m_sink(sink), m_pacer(pacer), m_separator(separator)
        , m_cols(table.columnCount()), m_rows(table.rowCount())
        , m_blocks((m_rows + kBlockRows - 1) / kBlockRows)
    {
        const int held = std::min(m_blocks, kWindow);
        m_slots.resize(size_t(held));
        for (Slot &s : m_slots)
            s.cells.resize(size_t(m_cols));
        const int helpers = std::min(held - 1, std::clamp(QThread::idealThreadCount() - 1, 0, kMaxHelpers));
        // A reader for this thread and one for each helper.
        for (int i = 0; i <= std::max(helpers, 0); ++i)
            m_readers.push_back(bytes.utf8Reader());
        // A helper that cannot be had (the threads busy with another export, or the system
        // refusing one more) is done without: this thread formats what no helper takes.
        for (int i = 0; i < helpers; ++i) {
            Utf8Cells::Reader *reader = m_readers[size_t(i + 1)].get();
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!HelperThreads::instance().run([this, reader] { help(*reader); }, kMaxHelpers))
                break;
            ++m_live;
        }
    }
    ~BlockWriter()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_work.notify_all();
        std::unique_lock<std::mutex> lock(m_mutex);
        m_ready.wait(lock, [&] { return m_live == 0; });
    }

    bool run()
    {
        const bool csv = m_separator == ',';
        ExportCell cell;
        for (int b = 0; b < m_blocks; ++b) {
            const int first = b * kBlockRows;
            const int last = std::min(m_rows, first + kBlockRows);
            for (int r = first; r < last; ++r) {
                if (m_pacer.due(r))
                    showProgress(r);
                else
                    m_pacer.row(r);
            }
            Slot &slot = m_slots[size_t(b % kWindow)];
            std::unique_lock<std::mutex> lock(m_mutex);
            // A block no helper has taken yet is formatted here; with no helpers, every
            // block. This thread takes no block beyond: the writing keeps it busy enough.
            if (m_next == b) {
                ++m_next;
                ++m_busy;
                lock.unlock();
                format(*m_readers[0], b);
                lock.lock();
                slot.done = true;
                --m_busy;
            }
            if (!slot.done) {
                m_awaited = b;
                m_ready.wait(lock, [&] { return slot.done; });
                m_awaited = -1;
            }
            lock.unlock();
            const bool ok = writeLines(m_sink, slot.lines, m_table, csv, cell);
            lock.lock();
            slot.done = false;
            m_written = b + 1;
            // The slot written is free: one block more may be taken, by one helper that waits
            // for room. Waking helpers that have nothing to take costs more than the writing.
            const bool wake = m_idle > 0 && !m_paused && m_next < m_blocks;
            lock.unlock();
            if (wake)
                m_work.notify_one();
            if (!ok)
                return false;
        }
        return m_sink.flush();
    }

private:
    struct Slot {
        Lines lines;
        std::vector<Utf8Cell> cells;
        bool done = false;   // under m_mutex
    };

    void format(Utf8Cells::Reader &reader, int b)
    {
        Slot &slot = m_slots[size_t(b % kWindow)];
        const int first = b * kBlockRows;
        formatLines(reader, first, std::min(m_rows, first + kBlockRows), m_cols, m_separator,
                    slot.cells.data(), slot.lines);
    }

    void help(Utf8Cells::Reader &reader)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            ++m_idle;
            m_work.wait(lock, [&] {
                return m_stop || m_next >= m_blocks
                    || (!m_paused && m_next < m_written + int(m_slots.size()));
            });
            --m_idle;
            if (m_stop || m_next >= m_blocks) {
                // Said under the lock: once it is let go the writer may be gone.
                --m_live;
                m_ready.notify_all();
                return;
            }
            const int b = m_next++;
            ++m_busy;
            lock.unlock();
            format(reader, b);
            lock.lock();
            m_slots[size_t(b % kWindow)].done = true;
            --m_busy;
            // The writing thread sleeps only for the block it writes next, or for the helpers
            // to finish before progress is shown.
            if (m_awaited == b || (m_paused && m_busy == 0))
                m_ready.notify_one();
        }
    }

    void showProgress(int row)
    {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_paused = true;
            m_ready.wait(lock, [&] { return m_busy == 0; });
        }
        m_pacer.row(row);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_paused = false;
        }
        m_work.notify_all();
    }

    const ExportTable &m_table;
    Sink &m_sink;
    ExportPacer &m_pacer;
    const char m_separator;
    const int m_cols;
    const int m_rows;
    const int m_blocks;
    std::vector<Slot> m_slots;
    std::vector<std::unique_ptr<Utf8Cells::Reader>> m_readers;
    std::mutex m_mutex;
    std::condition_variable m_work, m_ready;
    // Under m_mutex:
    int m_next = 0;      // the next block to format
    int m_written = 0;   // blocks written
    int m_busy = 0;      // blocks being formatted
    int m_idle = 0;      // helpers waiting for a block to take
    int m_awaited = -1;  // the block the writing thread waits for
    int m_live = 0;      // helpers given to a thread and not yet done
    bool m_paused = false;
    bool m_stop = false;
};

} // namespace

bool writeDelimited(const ExportTable &table, QIODevice *out, ExportPacer &pacer, char separator,
                    QString *error)
{
    Sink sink(out);
    sink.put("\xEF\xBB\xBF");
    const int cols = table.columnCount();
    const int rows = table.rowCount();
    const bool csv = separator == ',';
    for (int c = 0; c < cols; ++c) {
        if (c)
            sink.put(separator);
        if (csv)
            putCsv(sink, table.column(c).caption);
        else
            putTxt(sink, table.column(c).caption);
    }
    sink.put("\r\n");
    // Tables that give their cells as UTF-8 bytes skip the texts' QStrings.
    if (const auto *bytes = dynamic_cast<const Utf8Cells *>(&table)) {
        if (!BlockWriter(table, *bytes, sink, pacer, separator).run()) {
            *error = sink.error();
            return false;
        }
        return true;
    }
    ExportCell cell;
    for (int r = 0; r < rows; ++r) {
        pacer.row(r);
        for (int c = 0; c < cols; ++c) {
            if (c)
                sink.put(separator);
            putCell(sink, table, r, c, csv, cell);
        }
        sink.put("\r\n");
        if (!sink.step()) {
            *error = sink.error();
            return false;
        }
    }
    if (!sink.flush()) {
        *error = sink.error();
        return false;
    }
    return true;
}

bool writeHtml(const ExportTable &table, QIODevice *out, ExportPacer &pacer,
               const ExportOptions &options, QString *error)
{
    Sink sink(out);
    sink.put("<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\"/>\r\n<title>");
    putHtml(sink, options.title);
    // mso-number-format keeps texts such as 001 as texts when a spreadsheet opens the page.
    sink.put("</title>\r\n<style>table{border-collapse:collapse}"
             "th,td{border:1px solid #a0a0a0;padding:2px 4px;font-size:10pt}"
             "th{background:#e8e8e8}td.t{mso-number-format:\"\\@\"}td.n{text-align:right}"
             "</style>\r\n</head>\r\n<body>\r\n<table>\r\n<tr>");
    const int cols = table.columnCount();
    const int rows = table.rowCount();
    for (int c = 0; c < cols; ++c) {
        sink.put("<th>");
        putHtml(sink, table.column(c).caption);
        sink.put("</th>");
    }
    sink.put("</tr>\r\n");
    ExportCell cell;
    for (int r = 0; r < rows; ++r) {
        pacer.row(r);
        sink.put("<tr>");
        for (int c = 0; c < cols; ++c) {
            table.cell(r, c, true, &cell);
            switch (cell.type) {
            case ExportCell::Empty:
                sink.put("<td></td>");
                continue;
            case ExportCell::Number:
                sink.put("<td class=\"n\">");
                break;
            case ExportCell::DateTime:
                sink.put("<td>");
                break;
            case ExportCell::Text:
                sink.put("<td class=\"t\">");
                break;
            }
            putHtml(sink, cell.text);
            sink.put("</td>");
        }
        sink.put("</tr>\r\n");
        if (!sink.step()) {
            *error = sink.error();
            return false;
        }
    }
    sink.put("</table>\r\n</body>\r\n</html>\r\n");
    if (!sink.flush()) {
        *error = sink.error();
        return false;
    }
    return true;
}

bool writeRtf(const ExportTable &table, QIODevice *out, ExportPacer &pacer, QString *error)
{
    Sink sink(out);
    sink.put("{\\rtf1\\ansi\\ansicpg936\\deff0\\uc1"
             "{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}\r\n"
             "\\viewkind4\\paperw16838\\paperh11906\\margl720\\margr720\\f0\\fs20\r\n");
    const int cols = table.columnCount();
    const int rows = table.rowCount();
    // The row definition: every cell framed, right edges from the column widths (15 twips
    // to a pixel).
    QByteArray rowDef = "\\trowd\\trgaph60\\trleft0";
    int edge = 0;
    for (int c = 0; c < cols; ++c) {
        edge += std::max(20, table.column(c).width) * 15;
        rowDef += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10"
                  "\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10\\cellx";
        rowDef += QByteArray::number(edge);
    }
    rowDef += "\r\n\\pard\\intbl";
    sink.put(rowDef);
    for (int c = 0; c < cols; ++c) {
        sink.put("\\qc{\\b ");
        putRtf(sink, table.column(c).caption);
        sink.put("}\\cell ");
    }
    sink.put("\\row\r\n");
    ExportCell cell;
    for (int r = 0; r < rows; ++r) {
        pacer.row(r);
        sink.put(rowDef);
        for (int c = 0; c < cols; ++c) {
            table.cell(r, c, true, &cell);
            sink.put(cell.type == ExportCell::Number ? "\\qr " : "\\ql ");
            if (cell.type != ExportCell::Empty)
                putRtf(sink, cell.text);
            sink.put("\\cell ");
        }
        sink.put("\\row\r\n");
        if (!sink.step()) {
            *error = sink.error();
            return false;
        }
    }
    sink.put("\\pard\\par\r\n}\r\n");
    if (!sink.flush()) {
        *error = sink.error();
        return false;
    }
    return true;
}

} // namespace tessik::exportimpl
