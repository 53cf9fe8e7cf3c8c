#pragma once
// Drives widgets found by object name among the visible windows, the way a user does:
// typing into edits and leaving them, ticking, choosing tabs and radio items, selecting and
// editing grid rows, pressing buttons, navigator buttons and context-menu entries, keys.

#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;

namespace payrollhost {

class WidgetDriver : public QObject {
    Q_OBJECT
public:
    explicit WidgetDriver(QObject *parent = nullptr);

    // The first object of that name: in the active window, then the other visible windows.
    static QObject *find(const QString &name, QString *error);
    // The window a user looks at: the active modal window, the active window, else the
    // topmost visible one.
    static QWidget *activeWindow();

    bool tab(const QString &name, const QString &page, QString *error);
    bool set(const QString &name, const QString &text, QString *error);
    bool entry(const QString &panel, const QString &field, const QString &text, QString *error);
    bool check(const QString &name, const QString &state, QString *error);
    bool radio(const QString &name, const QString &index, QString *error);
    bool select(const QString &grid, const QString &rows, QString *error);
    bool current(const QString &grid, const QString &row, QString *error);
    bool cell(const QString &grid, const QString &row, const QString &column, const QString &text,
        QString *error);
    bool click(const QString &name, QString *error);
    bool dblclick(const QString &grid, const QString &row, QString *error);
    bool nav(const QString &navigator, const QString &caption, QString *error);
    bool menu(const QString &grid, const QString &caption, QString *error);
    bool key(const QString &key, QString *error);
    // Chooses a day on a month calendar, as a click on it does.
    bool date(const QString &calendar, const QString &day, QString *error);
    // Adds a condition in a condition builder (Tchoice) through its own field, operator and
    // value boxes and its add button.
    bool choice(const QString &name, const QString &field, const QString &op,
        const QString &value, QString *error);

    // Types TEXT into the open input box NAME (a QInputDialog) and confirms it.
    bool input(const QString &name, const QString &text, QString *error);
    // Chooses FILTER (its caption, such as "csv格式", or its number from 1) in the open save
    // dialog NAME, types FILE as the file name and confirms it.
    bool save(const QString &name, const QString &filter, const QString &file, QString *error);
    // Types FILE as the file name in the open-file dialog NAME and confirms it.
    bool openfile(const QString &name, const QString &file, QString *error);
    // In the open print dialog NAME, chooses printing into the PDF file FILE and confirms it
    // (there is no printer in script mode).
    bool print(const QString &name, const QString &file, QString *error);
    // Clicks the entry of a list box with that text (state empty), or ticks ("on") or unticks
    // ("off") its check box.
    bool item(const QString &list, const QString &text, const QString &state, QString *error);
    // Chooses the row of FIELD (a field name) in the open design dialog NAME (the tools'
    // "项目", DesignForm), as a click on it does.
    bool field(const QString &name, const QString &field, QString *error);

    // True while a context-menu entry is being chosen (the runner waits).
    bool busy() const { return m_menuPending; }

private:
    void pickMenu();

    bool m_menuPending = false;
    QString m_menuCaption;
    QString m_menuError;
    QString m_menuGrid;
};

} // namespace payrollhost
