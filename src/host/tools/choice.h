#pragma once
// Choice: the condition builder (Tchoice). The user picks a field of a table by its caption
// from the field dictionary, an operator and a value, and adds the condition; the conditions
// are joined with "and" / "or". Every value becomes a literal of the field's type: numbers
// are checked and written as plain numbers, dates as date literals of the connection type,
// texts between single quotes with each quote doubled, so that a typed value can never
// change the shape of the statement the condition is appended to.

#include "tessik_export.h"

#include <host/db/connection.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace tessik {

struct ChoiceField {
    QString name;      // column name (checked identifier)
    QString caption;   // field_caption of the dictionary
    QString type;      // field_type: "字符型", "整数型", "货币型", "日期时间型", "逻辑型", ...
};

class TESSIK_EXPORT Choice : public QWidget {
    Q_OBJECT
public:
    explicit Choice(QWidget *parent = nullptr);
    ~Choice() override;

    // The caller's settings (kept for the host's own use of the component).
    void setTableName(const QString &table) { m_table = table; }
    void setConnection(hostdb::Connection *conn) { m_conn = conn; }
    void setUserName(const QString &user) { m_user = user; }
    void setSearch(bool on) { m_search = on; }
    bool search() const { return m_search; }

    // Reads the dictionary fields of `table` (every row but the hidden and inactive ones) into
    // the field box and clears the conditions.
    void setchoi(const QString &table, hostdb::Connection *conn);
    QList<ChoiceField> fields() const { return m_fields; }

    // The condition text (field names, literals); empty when no condition was added. The
    // argument is the host's prefix and is put before a non-empty condition.
    QString getcurtj(const QString &prefix) const;

    // Adds one condition: field by caption or name, operator by its caption ("等于", ...) or
    // sign ("=", "<>", ">", "<", ">=", "<=", "like", "is null"), value as typed, join
    // "and"/"or" (并且/或者) with the conditions before it. False with `error` (a message in
    // the system's words) when the field is unknown or the value is no literal of its type;
    // nothing is added then.
    bool addCondition(const QString &field, const QString &op, const QString &value,
        const QString &join, QString *error);
    void clearConditions();
    QStringList conditionTexts() const { return m_texts; }   // as shown, with captions

    // The literal of `value` for a field of type `type`; false with `error` when the value is
    // no literal of that type.
    static bool literal(const QString &type, const QString &value, hostdb::Connection *conn,
        QString *out, QString *error);

    static QStringList operatorCaptions();

private:
    void addClicked();

    QString m_table;
    QString m_user;
    bool m_search = false;
    hostdb::Connection *m_conn = nullptr;
    QList<ChoiceField> m_fields;
    QStringList m_parts;   // "and x=1" pieces; the first without its join
    QStringList m_texts;
    QComboBox *m_fieldBox = nullptr;
    QComboBox *m_opBox = nullptr;
    QLineEdit *m_valueEdit = nullptr;
    QComboBox *m_joinBox = nullptr;
    QPushButton *m_addButton = nullptr;
    QPushButton *m_clearButton = nullptr;
    QListWidget *m_list = nullptr;
};

} // namespace tessik
