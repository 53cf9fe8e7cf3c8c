/*
 * Builds the condition part of an SQL statement from a field, an operator and a value. setchoi has
 * to run first: it loads the fields of a table from the dictionary and drops the earlier
 * conditions, and without fields addCondition refuses everything. addCondition looks up field and
 * operator, has literal check and convert the value where one is compared, and appends to m_parts
 * (SQL) and m_texts (display) in step. getcurtj then joins m_parts into the text for the caller.
 * The button and the Return key reach addCondition through addClicked, so input from the widgets
 * passes the same checks as a direct call.
 */
#include "choice.h"
#include "messages.h"
#include "tools.h"

#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>

namespace tessik {

namespace {

// The caption is what the user sees and picks; the sign is what goes into the statement.
struct Operator {
    const char16_t *caption;
    const char *sign;
};

// The order is also that of the operator box. addCondition takes a sign starting with "is" as one
// without a value, and handles "like" separately; the others are put directly between field and
// literal.
const Operator kOperators[] = {
    { u"等于", "=" }, { u"不等于", "<>" }, { u"大于", ">" }, { u"小于", "<" },
    { u"大于等于", ">=" }, { u"小于等于", "<=" }, { u"包含", "like" }, { u"为空", "is null" },
    { u"不为空", "is not null" },
};

// Returns a place in kOperators, so the statement gets the sign from the table and not the
// caller's spelling: " LIKE " gives 6 and then "like". -1 when nothing matches.
int operatorIndex(const QString &op)
{
    const QString t = op.trimmed();
    for (int i = 0; i < int(std::size(kOperators)); ++i)
        if (t == QString::fromUtf16(kOperators[i].caption)
            || t.compare(QLatin1String(kOperators[i].sign), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// A part of the type name is enough, so "整数型" matches. The same word stands in the list of
// isNumberType, which literal needs because it asks for a number first.
bool isIntegerType(const QString &type) { return type.contains(QStringLiteral("整数")); }
bool isNumberType(const QString &type)
{
    static const QStringList kinds = { QStringLiteral("整数"), QStringLiteral("货币"),
        QStringLiteral("数值"), QStringLiteral("浮点"), QStringLiteral("实数"),
        QStringLiteral("小数") };
    for (const QString &k : kinds)
        if (type.contains(k))
            return true;
    return false;
}
bool isDateType(const QString &type)
{
    return type.contains(QStringLiteral("日期")) || type.contains(QStringLiteral("时间"));
}
bool isLogicalType(const QString &type) { return type.contains(QStringLiteral("逻辑")); }

// Doubles the inner quotes before adding the outer ones: O'Neil becomes 'O''Neil'.
QString quoted(const QString &text)
{
    QString t = text;
    t.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

} // namespace

QStringList Choice::operatorCaptions()
{
    QStringList list;
    for (const Operator &o : kOperators)
        list << QString::fromUtf16(o.caption);
    return list;
}

Choice::Choice(QWidget *parent)
    : QWidget(parent)
{
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->addWidget(new QLabel(QStringLiteral("字段"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("条件"), this), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("值"), this), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("连接"), this), 0, 3);
    m_fieldBox = new QComboBox(this);
    m_fieldBox->setObjectName(QStringLiteral("ChoiceField"));
    m_fieldBox->setMinimumWidth(120);
    m_opBox = new QComboBox(this);
    m_opBox->setObjectName(QStringLiteral("ChoiceOperator"));
    m_opBox->addItems(operatorCaptions());
    m_valueEdit = new QLineEdit(this);
    m_valueEdit->setObjectName(QStringLiteral("ChoiceValue"));
    m_valueEdit->setMinimumWidth(140);
    m_joinBox = new QComboBox(this);
    m_joinBox->setObjectName(QStringLiteral("ChoiceJoin"));
    // "并且" comes first and so is the default. addCondition recognises "或者" by this exact text and
    // takes anything else but "or" as "and".
    m_joinBox->addItems({ QStringLiteral("并且"), QStringLiteral("或者") });
    m_addButton = new QPushButton(QStringLiteral("添加条件"), this);
    m_addButton->setObjectName(QStringLiteral("ChoiceAdd"));
    m_clearButton = new QPushButton(QStringLiteral("清除条件"), this);
    m_clearButton->setObjectName(QStringLiteral("ChoiceClear"));
    grid->addWidget(m_fieldBox, 1, 0);
    grid->addWidget(m_opBox, 1, 1);
    grid->addWidget(m_valueEdit, 1, 2);
    grid->addWidget(m_joinBox, 1, 3);
    grid->addWidget(m_addButton, 1, 4);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("ChoiceList"));
    grid->addWidget(m_list, 2, 0, 1, 4);
    grid->addWidget(m_clearButton, 2, 4, Qt::AlignTop);
    grid->setColumnStretch(2, 1);
    connect(m_addButton, &QPushButton::clicked, this, &Choice::addClicked);
    connect(m_valueEdit, &QLineEdit::returnPressed, this, &Choice::addClicked);
    connect(m_clearButton, &QPushButton::clicked, this, &Choice::clearConditions);
}

Choice::~Choice() = default;

// With a null `conn` or a failed query the field box stays empty. The pointer is kept for
// addCondition, which hands it on for date literals, so the connection must live as long as
// conditions are added.
void Choice::setchoi(const QString &table, hostdb::Connection *conn)
{
    m_table = table;
    m_conn = conn;
    m_fields.clear();
    m_fieldBox->clear();
    // The old conditions name fields of the previous table.
    clearConditions();
    if (!conn)
        return;
    const hostdb::QueryResult r = conn->query(
        QStringLiteral("select field_name,field_caption,field_type,field_visible from f_system "
                       "where table_name=:t order by field_index"),
        Params(QVariantMap { { QStringLiteral("t"), table } }));
    if (!r.ok())
        return;
    for (const QVariantList &row : r.rows) {
        ChoiceField f;
        f.name = row.value(0).toString().trimmed();
        f.caption = row.value(1).toString().trimmed();
        f.type = row.value(2).toString().trimmed();
        const QString visible = row.value(3).toString().trimmed();
        // The name goes into the statement without quotes, so a row whose name is no identifier is
        // skipped like a hidden one.
        if (!hostdb::Connection::isIdentifier(f.name) || visible == QStringLiteral("隐藏")
            || visible == QStringLiteral("不激活"))
            continue;
        if (f.caption.isEmpty())
            f.caption = f.name;
        m_fields << f;
        m_fieldBox->addItem(f.caption);
    }
}

QString Choice::getcurtj(const QString &prefix) const
{
    if (m_parts.isEmpty())
        return QString();
    // Several conditions form one group, so that an "or" cannot leak out of the condition
    // when the caller appends it behind " and ".
    if (m_parts.size() == 1)
        return prefix + m_parts.first();
    // "(a=1)" and "or (b=2)" become "((a=1) or (b=2))" behind the prefix. A single part already
    // has its own brackets.
    return prefix + QLatin1Char('(') + m_parts.join(QLatin1Char(' ')) + QLatin1Char(')');
}

// Picks the rule by type: number, date, logical, and text for every other type. `out` is set only
// on success; neither pointer may be null.
bool Choice::literal(const QString &type, const QString &value, hostdb::Connection *conn,
    QString *out, QString *error)
{
    // The trimmed value serves numbers, dates and logical values; a text is quoted as given, with
    // its outer blanks.
    const QString v = value.trimmed();
    if (isNumberType(type)) {
        // The number is written unquoted, so these patterns decide what can reach the statement:
        // -5 passes, and 3.14 for a type that is not an integer, but +5, .5, 1e3 and 1,000 do not.
        static const QRegularExpression integer(QStringLiteral("^-?[0-9]+$"));
        static const QRegularExpression number(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
        if (!(isIntegerType(type) ? integer : number).match(v).hasMatch()) {
            *error = QStringLiteral("“%1”不是%2的数字，请重新输入。")
                         .arg(value, isIntegerType(type) ? QStringLiteral("整数型")
                                                         : QStringLiteral("数值型"));
            return false;
        }
        *out = v;
        return true;
    }
    if (isDateType(type)) {
        QDate d = QDate::fromString(v, QStringLiteral("yyyy-MM-dd"));
        // The second format takes months and days without a leading zero, such as 2017-8-5. A
        // value with a time behind the date fits neither.
        if (!d.isValid())
            d = QDate::fromString(v, QStringLiteral("yyyy-M-d"));
        if (!d.isValid()) {
            *error = QStringLiteral("“%1”不是日期（年-月-日，如 2017-08-28），请重新输入。").arg(value);
            return false;
        }
        *out = DateLiteral(d, conn);
        return true;
    }
    if (isLogicalType(type)) {
        static const QStringList yes = { QStringLiteral("是"), QStringLiteral("1"),
            QStringLiteral("true"), QStringLiteral("真") };
        static const QStringList no = { QStringLiteral("否"), QStringLiteral("0"),
            QStringLiteral("false"), QStringLiteral("假") };
        if (yes.contains(v, Qt::CaseInsensitive))
            *out = QStringLiteral("1");
        else if (no.contains(v, Qt::CaseInsensitive))
            *out = QStringLiteral("0");
        else {
            *error = QStringLiteral("“%1”不是逻辑值，请输入“是”或“否”。").arg(value);
            return false;
        }
        return true;
    }
    *out = quoted(value);
    return true;
}

// The lists change only after every check has passed, so a refused condition leaves the earlier
// ones as they were.
bool Choice::addCondition(const QString &field, const QString &op, const QString &value,
    const QString &join, QString *error)
{
    // literal writes its message without a null test, so a caller without `error` gets a local
    // string.
    QString dummy;
    QString &why = error ? *error : dummy;
    const ChoiceField *f = nullptr;
    // The first match in dictionary order wins. `f` points into m_fields, which stays unchanged
    // until the function ends.
    for (const ChoiceField &c : m_fields)
        if (c.caption == field.trimmed()
            || c.name.compare(field.trimmed(), Qt::CaseInsensitive) == 0) {
            f = &c;
            break;
        }
    if (!f) {
        why = QStringLiteral("没有字段“%1”，请从列表中选择。").arg(field);
        return false;
    }
    const int o = operatorIndex(op);
    if (o < 0) {
        why = QStringLiteral("没有条件“%1”。").arg(op);
        return false;
    }
    const QString sign = QLatin1String(kOperators[o].sign);
    const QString opCaption = QString::fromUtf16(kOperators[o].caption);
    QString text;
    // The null tests ignore `value`, so it may be empty here and only here.
    if (sign.startsWith(QLatin1String("is"))) {
        text = f->name + QLatin1Char(' ') + sign;
    } else {
        if (value.trimmed().isEmpty()) {
            why = QStringLiteral("请输入“%1”的条件值。").arg(f->caption);
            return false;
        }
        // Numbers, dates and logical values are refused, as the pattern is a text: ab gives name
        // like '%ab%'.
        if (sign == QLatin1String("like")) {
            if (isNumberType(f->type) || isDateType(f->type) || isLogicalType(f->type)) {
                why = QStringLiteral("“包含”只能用于字符型字段。");
                return false;
            }
            text = f->name + QStringLiteral(" like ")
                + quoted(QLatin1Char('%') + value.trimmed() + QLatin1Char('%'));
        } else {
            QString lit;
            if (!literal(f->type, value, m_conn, &lit, &why))
                return false;
            text = f->name + sign + lit;
        }
    }
    const bool orJoin = join.trimmed().compare(QLatin1String("or"), Qt::CaseInsensitive) == 0
        || join.trimmed() == QStringLiteral("或者");
    const QString shown = f->caption + QLatin1Char(' ') + opCaption
        + (sign.startsWith(QLatin1String("is")) ? QString() : QLatin1Char(' ') + value.trimmed());
    // The first part carries no join, whatever `join` says, so that the joined text can start a
    // condition.
    if (m_parts.isEmpty()) {
        m_parts << QLatin1Char('(') + text + QLatin1Char(')');
        m_texts << shown;
    } else {
        // The parts are strung together without nesting, so SQL precedence applies: a or b and c
        // means a or (b and c).
        m_parts << (orJoin ? QStringLiteral("or (") : QStringLiteral("and (")) + text
                + QLatin1Char(')');
        m_texts << (orJoin ? QStringLiteral("或者 ") : QStringLiteral("并且 ")) + shown;
    }
    m_list->addItem(m_texts.last());
    return true;
}

void Choice::clearConditions()
{
    m_parts.clear();
    m_texts.clear();
    if (m_list)
        m_list->clear();
}

void Choice::addClicked()
{
    QString error;
    if (!addCondition(m_fieldBox->currentText(), m_opBox->currentText(), m_valueEdit->text(),
            m_joinBox->currentText(), &error)) {
        messages().alertMess(QStringLiteral("提示："), error);
        return;
    }
    // Only the value is cleared; field, operator and join stay for the next condition. After an
    // error the value stays too, so it can be corrected.
    m_valueEdit->clear();
}

} // namespace tessik
