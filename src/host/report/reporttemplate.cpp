/*
 * Turns JSON report templates into ReportTemplate values and back, and formats single cell values
 * by a column's format text. Parsing checks the JSON syntax, the format mark and the version first
 * and returns at once on a fault there. After that a Reader goes through all sections, keeps the
 * first fault and fills a local template that reaches the caller only when no fault was found.
 * Cell formatting tests for a number format before a date format, with both answers cached per
 * thread. Numbers are, where possible, rounded as scaled integers in formatUnits, not as doubles.
 */
#include "reporttemplate.h"

#include <host/db/types.h>

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

namespace tessik {

namespace {

// Must be the value of the "format" member; parseReportTemplate refuses any other text and
// reportTemplateToText writes this one, so changing it makes stored templates unreadable.
const QString kFormatMark = QStringLiteral("korvex-report");

// When ok is false the text is not a number format and the other two members say nothing.
struct NumberFormat {
    bool ok = false;
    int decimals = 0;
    bool grouping = false;
};

// Reads the format from the lengths of the captured groups: "#,##0.00" captures "#,##" and "00",
// giving grouping and 2 decimals, while "0" captures neither and gives no grouping and 0 decimals.
NumberFormat parseNumberFormat(const QString &format)
{
    // The "#,##" prefix and the fraction are optional but the 0 is not, so "#,##" alone fails, and
    // so does "0." because the point needs at least one 0 after it.
    static const QRegularExpression re(QStringLiteral("^(#,##)?0(\\.(0+))?$"));
    const QRegularExpressionMatch m = re.match(format);
    NumberFormat f;
    if (!m.hasMatch())
        return f;
    f.ok = true;
    f.grouping = m.capturedLength(1) > 0;
    f.decimals = int(m.capturedLength(3));
    return f;
}

// The few formats of a report, parsed once.
NumberFormat numberFormat(const QString &format)
{
    // One cache per thread, so no lock is needed. Texts that are not number formats are cached
    // too, with ok false, and entries are not removed.
    thread_local QHash<QString, NumberFormat> cache;
    auto it = cache.constFind(format);
    if (it == cache.constEnd())
        it = cache.insert(format, parseNumberFormat(format));
    return *it;
}

// Accepts a text made only of date letters and the listed separators. It does not check that the
// letters form a sensible pattern, so "mmm" passes as well as "yyyy-MM-dd".
bool isDateFormat(const QString &format)
{
    thread_local QHash<QString, bool> cache;
    auto it = cache.constFind(format);
    if (it == cache.constEnd()) {
        static const QRegularExpression re(QStringLiteral("^[yMdHhms:\\-/. 年月日时分秒]+$"));
        // The second test demands at least one pattern letter; without it a text of separators
        // only, such as "--", would count as a date format.
        it = cache.insert(format, re.match(format).hasMatch()
                                      && format.contains(QRegularExpression(QStringLiteral("[yMdHhms]"))));
    }
    return *it;
}

// The digits of |units| / 10^scale rounded to `decimals`, with optional grouping.
QString formatUnits(std::int64_t units, int scale, int decimals, bool grouping)
{
    const bool negative = units < 0;
    // The magnitude is taken in unsigned arithmetic because the smallest 64-bit value has no
    // positive counterpart as a signed number.
    unsigned long long u = negative ? 0ULL - static_cast<unsigned long long>(units) : static_cast<unsigned long long>(units);
    // Round half away from zero from `scale` to `decimals` decimals.
    if (scale > decimals) {
        // Example: 26750 units at scale 4 to 2 decimals give div 100, rest 50 and u 267; twice the
        // rest reaches div, so u becomes 268 and the result is "2.68".
        unsigned long long div = 1;
        for (int s = scale; s > decimals; --s)
            div *= 10;
        const unsigned long long rest = u % div;
        u /= div;
        if (rest * 2 >= div)
            ++u;
        scale = decimals;
    }
    QString digits = QString::number(u);
    // Missing decimals are added as text, so they cannot overflow the integer: 5 at scale 0 with 2
    // decimals becomes "500" and then "5.00".
    int pad = decimals - scale;   // more decimals than the value holds
    for (int i = 0; i < pad; ++i)
        digits += QLatin1Char('0');
    // Guarantees at least one digit before the point: 50 units at scale 4 with 4 decimals go from
    // "50" to "00050" and come out as "0.0050".
    while (digits.size() <= decimals)
        digits.prepend(QLatin1Char('0'));
    QString intPart = digits.left(digits.size() - decimals);
    const QString fracPart = digits.mid(digits.size() - decimals);
    // Works from right to left so that a comma already inserted does not shift the places still to
    // come: "1234567" gets commas at 4 and then at 1. Stopping at 0 avoids a leading comma.
    if (grouping)
        for (int i = int(intPart.size()) - 3; i > 0; i -= 3)
            intPart.insert(i, QLatin1Char(','));
    QString out = intPart;
    if (decimals > 0)
        out += QLatin1Char('.') + fracPart;
    // The sign depends on the rounded value: -40 units at scale 4 with 2 decimals round to zero
    // and show as "0.00", not "-0.00".
    return (negative && u != 0) ? QLatin1Char('-') + out : out;
}

// Gives only the wording of a syntax fault; parseReportTemplate adds the line and column. Codes
// not listed get the general text.
QString jsonErrorText(QJsonParseError::ParseError e)
{
    switch (e) {
    case QJsonParseError::UnterminatedObject: return QStringLiteral("对象缺少结尾的 }");
    case QJsonParseError::MissingNameSeparator: return QStringLiteral("名称后缺少冒号");
    case QJsonParseError::UnterminatedArray: return QStringLiteral("列表缺少结尾的 ]");
    case QJsonParseError::MissingValueSeparator: return QStringLiteral("缺少逗号");
    case QJsonParseError::IllegalValue: return QStringLiteral("无法识别的值");
    case QJsonParseError::TerminationByNumber: return QStringLiteral("文本在数字处意外结束");
    case QJsonParseError::IllegalNumber: return QStringLiteral("数字写法不对");
    case QJsonParseError::IllegalEscapeSequence: return QStringLiteral("转义字符不对");
    case QJsonParseError::IllegalUTF8String: return QStringLiteral("文字编码不是 UTF-8");
    case QJsonParseError::UnterminatedString: return QStringLiteral("文字缺少结尾的引号");
    case QJsonParseError::MissingObject: return QStringLiteral("应为 { 开头的对象");
    case QJsonParseError::DeepNesting: return QStringLiteral("嵌套过深");
    case QJsonParseError::DocumentTooLarge: return QStringLiteral("文本过大");
    case QJsonParseError::GarbageAtEnd: return QStringLiteral("结尾处有多余的内容");
    default: return QStringLiteral("格式不对");
    }
}

// Reads the members of one JSON object; the first fault wins and names its path.
class Reader {
public:
    // Empty as long as no fault was met; parseReportTemplate tests it once, after all sections are
    // read.
    QString error;

    // Returns false in every case so that a check can return it directly. Reading may go on after
    // a fault, since later calls leave the first message in place.
    bool fail(const QString &path, const QString &text)
    {
        if (error.isEmpty())
            error = QStringLiteral("报表模板有误（%1）：%2").arg(path, text);
        return false;
    }

    // Refuses members outside `keys`, so that a misspelt name is reported instead of being
    // silently ignored.
    bool known(const QJsonObject &o, const QString &path, const QStringList &keys)
    {
        for (auto it = o.begin(); it != o.end(); ++it)
            if (!keys.contains(it.key()))
                return fail(join(path, it.key()), QStringLiteral("不认识的项目"));
        return true;
    }

    // Members of the top level have an empty path and are named alone, as "title"; deeper ones get
    // a dot, as "page.size".
    static QString join(const QString &path, const QString &key)
    {
        return path.isEmpty() ? key : path + QLatin1Char('.') + key;
    }

    // An absent member leaves *out as it is, which is how the defaults of ReportTemplate survive.
    // A JSON null is present but not a string, so it is a fault. flag and number follow the same
    // rule.
    void text(const QJsonObject &o, const QString &path, const char *key, QString *out)
    {
        const QString k = QString::fromLatin1(key);
        if (!o.contains(k))
            return;
        const QJsonValue v = o.value(k);
        if (!v.isString()) {
            fail(join(path, k), QStringLiteral("应为文字（加引号）"));
            return;
        }
        *out = v.toString();
    }

    void flag(const QJsonObject &o, const QString &path, const char *key, bool *out)
    {
        const QString k = QString::fromLatin1(key);
        if (!o.contains(k))
            return;
        const QJsonValue v = o.value(k);
        if (!v.isBool()) {
            fail(join(path, k), QStringLiteral("应为 true 或 false"));
            return;
        }
        *out = v.toBool();
    }

    // Both limits are allowed values. A number outside them is refused, not clamped, and *out
    // keeps its former value.
    void number(const QJsonObject &o, const QString &path, const char *key, double *out,
                double min, double max)
    {
        const QString k = QString::fromLatin1(key);
        if (!o.contains(k))
            return;
        const QJsonValue v = o.value(k);
        if (!v.isDouble() || v.toDouble() < min || v.toDouble() > max) {
            fail(join(path, k), QStringLiteral("应为 %1 到 %2 之间的数").arg(min).arg(max));
            return;
        }
        *out = v.toDouble();
    }

    // An unknown member stops the reading of this band before any of its texts are taken.
    void band(const QJsonObject &o, const QString &path, const char *key, ReportBand *out)
    {
        const QString k = QString::fromLatin1(key);
        if (!o.contains(k))
            return;
        const QString p = join(path, k);
        if (!o.value(k).isObject()) {
            fail(p, QStringLiteral("应为 { } 括起的对象"));
            return;
        }
        const QJsonObject b = o.value(k).toObject();
        if (!known(b, p, {QStringLiteral("left"), QStringLiteral("center"), QStringLiteral("right")}))
            return;
        text(b, p, "left", &out->left);
        text(b, p, "center", &out->center);
        text(b, p, "right", &out->right);
    }
};

// Leaves empty texts out. An empty band becomes { }, which Reader::band reads back as three empty
// texts.
QJsonObject bandObject(const ReportBand &b)
{
    QJsonObject o;
    if (!b.left.isEmpty()) o.insert(QStringLiteral("left"), b.left);
    if (!b.center.isEmpty()) o.insert(QStringLiteral("center"), b.center);
    if (!b.right.isEmpty()) o.insert(QStringLiteral("right"), b.right);
    return o;
}

QString alignName(ReportAlign a)
{
    switch (a) {
    case ReportAlign::Center: return QStringLiteral("center");
    case ReportAlign::Right: return QStringLiteral("right");
    default: return QStringLiteral("left");
    }
}

} // namespace

bool isNumberReportFormat(const QString &format)
{
    return numberFormat(format).ok;
}

bool isValidReportFormat(const QString &format)
{
    // No text is both kinds of format: a number format needs a 0, which is not among the
    // characters of a date format.
    return format.isEmpty() || numberFormat(format).ok || isDateFormat(format);
}

// Does not fail: a value that does not suit the format, or a format that is neither number nor
// date, yields the value's plain text. Invalid and null values give an empty text.
QString formatReportValue(const QVariant &value, const QString &format)
{
    if (!value.isValid() || value.isNull())
        return QString();
    if (format.isEmpty()) {
        // Without a format, a time of exactly midnight is taken to mean a date alone, so 00:00:00
        // is not shown.
        if (value.metaType() == QMetaType::fromType<QDateTime>()) {
            const QDateTime dt = value.toDateTime();
            return dt.time() == QTime(0, 0) ? dt.date().toString(QStringLiteral("yyyy-MM-dd"))
                                            : dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        }
        if (value.metaType() == QMetaType::fromType<hostdb::Money>())
            return value.value<hostdb::Money>().toString();
        return value.toString();
    }
    const NumberFormat nf = numberFormat(format);
    if (nf.ok) {
        // Money goes in as its integer units of 1/10000, without passing through a double, so no
        // digit is lost.
        if (value.metaType() == QMetaType::fromType<hostdb::Money>())
            return formatUnits(value.value<hostdb::Money>().units(), 4, nf.decimals, nf.grouping);
        bool ok = false;
        // Text that reads as a number is formatted too. What does not convert, and infinities and
        // NaN, keep their own text.
        const double d = value.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            return value.toString();
        // Integers are formatted from their 64-bit value, since a double is exact only up to 2^53.
        // Example: 12345 with "#,##0.00" gives "12,345.00".
        if (value.metaType() == QMetaType::fromType<qlonglong>() || value.metaType() == QMetaType::fromType<int>())
            return formatUnits(value.toLongLong(), 0, nf.decimals, nf.grouping);
        // Through 4 decimals of exact units when the value fits, so that 2.675 gives 2.68.
        if (std::fabs(d) < 9e13)
            return formatUnits(hostdb::Money::fromDouble(d).units(), 4, nf.decimals, nf.grouping);
        // Reached from 9e13 upwards. Below that limit the value times 10^4 stays under 9e17 and so
        // fits the 64-bit units.
        return QString::number(d, 'f', nf.decimals);
    }
    if (isDateFormat(format)) {
        QDateTime dt = value.toDateTime();
        // A value that gives no valid date and time is tried once more as an ISO date at midnight;
        // if that fails too, its text is shown unchanged.
        if (!dt.isValid())
            dt = QDateTime(QDate::fromString(value.toString(), Qt::ISODate), QTime(0, 0));
        return dt.isValid() ? dt.toString(format) : value.toString();
    }
    return value.toString();
}

// On failure *out is left untouched. Either pointer may be null: without `out` the call only
// checks the text, without `error` the message is dropped. On success *error is not cleared.
bool parseReportTemplate(const QString &text, ReportTemplate *out, QString *error)
{
    auto refuse = [&](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    // The bytes are kept because the parser reports its fault as a byte offset into them, which is
    // turned into a character position below.
    const QByteArray utf8 = text.toUtf8();
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(utf8, &pe);
    if (pe.error != QJsonParseError::NoError || !doc.isObject()) {
        const int offset = pe.error != QJsonParseError::NoError ? pe.offset : 0;
        // Decoding the bytes before the fault makes the column count characters: a Chinese
        // character takes three bytes but one column.
        const QString before = QString::fromUtf8(utf8.left(offset));
        const int line = int(before.count(QLatin1Char('\n'))) + 1;
        const int column = int(before.size() - (before.lastIndexOf(QLatin1Char('\n')) + 1)) + 1;
        const QString what = pe.error != QJsonParseError::NoError ? jsonErrorText(pe.error)
                                                                  : jsonErrorText(QJsonParseError::MissingObject);
        return refuse(QStringLiteral("报表模板有误（第 %1 行第 %2 列）：%3").arg(line).arg(column).arg(what));
    }
    const QJsonObject o = doc.object();
    Reader r;
    // Starts with the defaults of ReportTemplate; members absent from the text keep them.
    ReportTemplate t;
    if (o.value(QStringLiteral("format")).toString() != kFormatMark)
        return refuse(QStringLiteral("报表模板有误（format）：不是本系统的报表模板（应为 \"%1\"）").arg(kFormatMark));
    const QJsonValue ver = o.value(QStringLiteral("version"));
    // A missing version is no number and fails here, as does 1.5. A whole number too large for int
    // makes toInt return 0 and is refused as well.
    if (!ver.isDouble() || ver.toDouble() != std::floor(ver.toDouble()) || ver.toInt() < 1)
        return refuse(QStringLiteral("报表模板有误（version）：应为正整数"));
    // Tested before the member names, so that a template of a later version gets this message and
    // not one about an unknown member.
    if (ver.toInt() > ReportTemplate::currentVersion)
        return refuse(QStringLiteral("报表模板有误（version）：版本 %1 比本程序支持的版本 %2 新")
                          .arg(ver.toInt()).arg(ReportTemplate::currentVersion));
    t.version = ver.toInt();
    // The result is not needed here: a fault stays in r.error and is reported at the end.
    r.known(o, QString(), {QStringLiteral("format"), QStringLiteral("version"), QStringLiteral("title"),
                           QStringLiteral("dataset"), QStringLiteral("page"), QStringLiteral("pageHeader"),
                           QStringLiteral("pageFooter"), QStringLiteral("columns"), QStringLiteral("group"),
                           QStringLiteral("grandTotal")});
    r.text(o, QString(), "title", &t.title);
    r.text(o, QString(), "dataset", &t.dataset);
    if (o.contains(QStringLiteral("page"))) {
        if (!o.value(QStringLiteral("page")).isObject())
            r.fail(QStringLiteral("page"), QStringLiteral("应为 { } 括起的对象"));
        // If "page" is not an object this is an empty one, so the steps below find no members and
        // change nothing; the fault is already noted. "group" and "grandTotal" work the same way.
        const QJsonObject p = o.value(QStringLiteral("page")).toObject();
        const QString path = QStringLiteral("page");
        r.known(p, path, {QStringLiteral("size"), QStringLiteral("orientation"), QStringLiteral("margins"),
                          QStringLiteral("fontSize")});
        // Starts with the one allowed size, so an absent member passes the test below.
        QString size = QStringLiteral("A4");
        r.text(p, path, "size", &size);
        if (size != QLatin1String("A4"))
            r.fail(QStringLiteral("page.size"), QStringLiteral("纸张只能是 A4"));
        QString orientation = QStringLiteral("portrait");
        r.text(p, path, "orientation", &orientation);
        if (orientation == QLatin1String("landscape"))
            t.landscape = true;
        else if (orientation != QLatin1String("portrait"))
            r.fail(QStringLiteral("page.orientation"), QStringLiteral("只能是 portrait（纵向）或 landscape（横向）"));
        if (p.contains(QStringLiteral("margins"))) {
            const QJsonValue mv = p.value(QStringLiteral("margins"));
            const QJsonArray m = mv.toArray();
            // The count is tested here because the four values are later read by index. Margins
            // are taken all together or not at all; when absent, the defaults stay.
            bool ok = mv.isArray() && m.size() == 4;
            for (const QJsonValue &v : m)
                ok = ok && v.isDouble() && v.toDouble() >= 0 && v.toDouble() <= 60;
            if (!ok)
                r.fail(QStringLiteral("page.margins"), QStringLiteral("应为 [左, 上, 右, 下] 四个 0 到 60 之间的毫米数"));
            else {
                t.marginLeft = m[0].toDouble();
                t.marginTop = m[1].toDouble();
                t.marginRight = m[2].toDouble();
                t.marginBottom = m[3].toDouble();
            }
        }
        r.number(p, path, "fontSize", &t.fontSize, 5, 24);
    }
    r.band(o, QString(), "pageHeader", &t.pageHeader);
    r.band(o, QString(), "pageFooter", &t.pageFooter);
    if (!o.value(QStringLiteral("columns")).isArray() || o.value(QStringLiteral("columns")).toArray().isEmpty())
        r.fail(QStringLiteral("columns"), QStringLiteral("至少要有一列，写成 [ ] 括起的列表"));
    // Empty when "columns" is missing or not a list, in which case the loop does not run.
    const QJsonArray cols = o.value(QStringLiteral("columns")).toArray();
    for (int i = 0; i < cols.size(); ++i) {
        const QString path = QStringLiteral("columns[%1]").arg(i);
        if (!cols[i].isObject()) {
            r.fail(path, QStringLiteral("应为 { } 括起的对象"));
            // An element that is not an object ends the loop; faults inside a column object do
            // not, as only the first message counts.
            break;
        }
        const QJsonObject c = cols[i].toObject();
        ReportColumn col;
        r.known(c, path, {QStringLiteral("field"), QStringLiteral("caption"), QStringLiteral("width"),
                          QStringLiteral("align"), QStringLiteral("format"), QStringLiteral("total")});
        r.text(c, path, "field", &col.field);
        // A name of blanks only counts as missing, but a valid name is stored with its blanks
        // untrimmed.
        if (col.field.trimmed().isEmpty())
            r.fail(path + QStringLiteral(".field"), QStringLiteral("缺少字段名"));
        r.text(c, path, "caption", &col.caption);
        r.number(c, path, "width", &col.width, 3, 400);
        QString align = QStringLiteral("left");
        r.text(c, path, "align", &align);
        if (align == QLatin1String("center"))
            col.align = ReportAlign::Center;
        else if (align == QLatin1String("right"))
            col.align = ReportAlign::Right;
        else if (align != QLatin1String("left"))
            r.fail(path + QStringLiteral(".align"), QStringLiteral("对齐方式只能是 left、center 或 right"));
        r.text(c, path, "format", &col.format);
        if (!isValidReportFormat(col.format))
            r.fail(path + QStringLiteral(".format"),
                   QStringLiteral("格式只能是数字格式（如 0.00、#,##0.00）或日期格式（如 yyyy-MM-dd）"));
        r.flag(c, path, "total", &col.total);
        // A column with a fault is added too, which does no harm because t is dropped when r.error
        // is set.
        t.columns << col;
    }
    if (o.contains(QStringLiteral("group"))) {
        const QString path = QStringLiteral("group");
        if (!o.value(path).isObject())
            r.fail(path, QStringLiteral("应为 { } 括起的对象"));
        const QJsonObject g = o.value(path).toObject();
        r.known(g, path, {QStringLiteral("field"), QStringLiteral("header"), QStringLiteral("footer")});
        // The field is not required: when it is absent or empty, the template is accepted and has
        // no grouping.
        r.text(g, path, "field", &t.groupField);
        r.text(g, path, "header", &t.groupHeader);
        r.text(g, path, "footer", &t.groupFooter);
    }
    if (o.contains(QStringLiteral("grandTotal"))) {
        const QString path = QStringLiteral("grandTotal");
        if (!o.value(path).isObject())
            r.fail(path, QStringLiteral("应为 { } 括起的对象"));
        const QJsonObject g = o.value(path).toObject();
        r.known(g, path, {QStringLiteral("show"), QStringLiteral("caption")});
        r.flag(g, path, "show", &t.grandTotal);
        r.text(g, path, "caption", &t.grandTotalCaption);
    }
    // The single point where faults found by the Reader end the parse; *out must not be written
    // before it.
    if (!r.error.isEmpty())
        return refuse(r.error);
    if (out)
        *out = t;
    return true;
}

// Does not check t. For the text to be read back, t must keep the parser's rules, such as at least
// one column, widths from 3 to 400 and margins from 0 to 60.
QString reportTemplateToText(const ReportTemplate &t)
{
    QJsonObject o;
    o.insert(QStringLiteral("format"), kFormatMark);
    // Writes the version of this format, not t.version.
    o.insert(QStringLiteral("version"), ReportTemplate::currentVersion);
    o.insert(QStringLiteral("title"), t.title);
    o.insert(QStringLiteral("dataset"), t.dataset);
    QJsonObject page;
    page.insert(QStringLiteral("size"), QStringLiteral("A4"));
    page.insert(QStringLiteral("orientation"), t.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
    // The order left, top, right, bottom must match the indexes parseReportTemplate reads.
    page.insert(QStringLiteral("margins"), QJsonArray{t.marginLeft, t.marginTop, t.marginRight, t.marginBottom});
    page.insert(QStringLiteral("fontSize"), t.fontSize);
    o.insert(QStringLiteral("page"), page);
    o.insert(QStringLiteral("pageHeader"), bandObject(t.pageHeader));
    o.insert(QStringLiteral("pageFooter"), bandObject(t.pageFooter));
    QJsonArray cols;
    for (const ReportColumn &c : t.columns) {
        QJsonObject co;
        co.insert(QStringLiteral("field"), c.field);
        co.insert(QStringLiteral("caption"), c.caption);
        co.insert(QStringLiteral("width"), c.width);
        co.insert(QStringLiteral("align"), alignName(c.align));
        // An empty format and a false total are left out, since the parser starts each column with
        // these values.
        if (!c.format.isEmpty())
            co.insert(QStringLiteral("format"), c.format);
        if (c.total)
            co.insert(QStringLiteral("total"), true);
        cols.append(co);
    }
    o.insert(QStringLiteral("columns"), cols);
    // Written even without grouping: if the header and footer texts were left out, reading would
    // put the defaults in their place.
    QJsonObject group;
    group.insert(QStringLiteral("field"), t.groupField);
    group.insert(QStringLiteral("header"), t.groupHeader);
    group.insert(QStringLiteral("footer"), t.groupFooter);
    o.insert(QStringLiteral("group"), group);
    QJsonObject g;
    g.insert(QStringLiteral("show"), t.grandTotal);
    g.insert(QStringLiteral("caption"), t.grandTotalCaption);
    o.insert(QStringLiteral("grandTotal"), g);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Indented));
}

} // namespace tessik
