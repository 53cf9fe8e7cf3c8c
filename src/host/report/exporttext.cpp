// The text formats of the grid export: csv and txt (UTF-8 with BOM, CRLF lines), htm (a
// UTF-8 table page) and rtf (a table, every character beyond ASCII as \uN).

#include "export_p.h"

#include <QIODevice>
#include <QStringEncoder>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace tessik::exportimpl {

namespace {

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
        char *d = m_data + m_used;
        m_used += n;
        // Most fields are short: copied inline in two overlapping moves, without a call.
        if (n >= 8 && n <= 16) {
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

// A csv field of UTF-8 bytes, as putCsv writes its text.
void putCsvBytes(Sink &sink, const char *data, qsizetype size)
{
    if (!holdsAny<',', '"', '\n', '\r'>(data, size)) {
        sink.put(data, size);
        return;
    }
    sink.put('"');
    const char *p = data;
    const char *end = data + size;
    while (p < end) {
        const auto *q = static_cast<const char *>(std::memchr(p, '"', size_t(end - p)));
        if (!q) {
            sink.put(p, end - p);
            break;
        }
        sink.put(p, q - p + 1);
        sink.put('"');
        p = q + 1;
    }
    sink.put('"');
}

// A txt field of UTF-8 bytes; false when it holds a tab or a line break (putTxt's work).
bool plainTxtBytes(const char *data, qsizetype size)
{
    return !holdsAny<'\t', '\n', '\r'>(data, size);
}

// A csv field: quoted when it holds the separator, a quote or a line break; quotes doubled.
void putCsv(Sink &sink, const QString &text)
{
    bool quote = false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == ',' || u == '"' || u == '\n' || u == '\r') {
            quote = true;
            break;
        }
    }
    if (!quote) {
        sink.putUtf8(text);
        return;
    }
    QString q = text;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    sink.put('"');
    sink.putUtf8(q);
    sink.put('"');
}

// A txt field: tabs and line breaks cannot stand in a tab-separated line; they become blanks.
void putTxt(Sink &sink, const QString &text)
{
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
    ExportCell cell;
    // Tables that give their cells as UTF-8 bytes skip the texts' QStrings.
    const auto *bytes = dynamic_cast<const Utf8Cells *>(&table);
    std::vector<Utf8Cell> rowCells(bytes ? size_t(cols) : 0);
    for (int r = 0; r < rows; ++r) {
        pacer.row(r);
        if (bytes)
            bytes->utf8Row(r, rowCells.data());
        for (int c = 0; c < cols; ++c) {
            if (c)
                sink.put(separator);
            if (bytes && rowCells[size_t(c)].data) {
                const Utf8Cell &raw = rowCells[size_t(c)];
                if (raw.type == ExportCell::Empty)
                    continue;
                if (raw.type != ExportCell::Text) {
                    sink.put(raw.data, raw.size);
                    continue;
                }
                if (csv) {
                    putCsvBytes(sink, raw.data, raw.size);
                    continue;
                }
                if (plainTxtBytes(raw.data, raw.size)) {
                    sink.put(raw.data, raw.size);
                    continue;
                }
            }
            table.cell(r, c, true, &cell);
            if (cell.type == ExportCell::Empty)
                continue;
            if (cell.type != ExportCell::Text)
                sink.putUtf8(cell.text);   // numbers and dates need neither quotes nor blanks
            else if (csv)
                putCsv(sink, cell.text);
            else
                putTxt(sink, cell.text);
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
