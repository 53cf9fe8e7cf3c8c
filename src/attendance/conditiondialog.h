#pragma once
// TForm4: the condition dialog. A small modal form around the host tools' condition builder
// with "确定" and "取消"; each caller sets its own caption.

#include <host/db/connection.h>

#include <QDialog>
#include <QString>

namespace tessik { class Choice; }

namespace korvex::attendance {

class TForm4 : public QDialog {
    Q_OBJECT
public:
    explicit TForm4(QWidget *parent = nullptr);

    tessik::Choice *choice() const { return m_choice; }

    // Shows the dialog with `caption` over the fields of `table`; true on OK with the
    // condition text (trimmed, may be empty) in `condition`, false on Cancel.
    static bool ask(QWidget *parent, const QString &caption, const QString &table,
        hostdb::Connection *conn, const QString &user, QString *condition);

private:
    tessik::Choice *m_choice = nullptr;
};

} // namespace korvex::attendance
