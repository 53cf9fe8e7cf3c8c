/*
 * Plays a script against the running host: a single-shot timer takes one command at a time,
 * execute() carries it out on the host form or hands it to the widget driver, and results go out
 * as tab-separated lines. installRecorder() replaces the message service, so message boxes are
 * answered from the script, printed and, when wanted, drawn to picture files. tick() arms the
 * timer before it runs a command, so later commands can work inside a modal window opened by an
 * earlier one; the stack of loop levels tells that case from a command that merely processes
 * events. The first error or the end of the list leads to finish(), which closes the other windows
 * and leaves the event loops with the exit code.
 */
#include "automation.h"

#include "mainform.h"
#include "sqlprint.h"
#include "widgetdriver.h"

#include <host/db/connection.h>
#include <host/tools/messages.h>
#include <host/widgets/desktopservices.h>
#include <host/widgets/grid.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QTableView>
#include <QThread>

namespace payrollhost {

namespace {

// start() appends this command itself, behind the script's own, so the picture shows the state
// after the whole script.
const char *const kScreenshotCommand = "__screenshot";

// Values without a counterpart here, Details among them, give NoButton, which drawMessage() treats
// as nothing to highlight.
QMessageBox::StandardButton standardButton(int button)
{
    switch (button) {
    case tessik::Yes:
        return QMessageBox::Yes;
    case tessik::No:
        return QMessageBox::No;
    case tessik::Cancel:
        return QMessageBox::Cancel;
    case tessik::OK:
        return QMessageBox::Ok;
    default:
        return QMessageBox::NoButton;
    }
}

// Case and surrounding blanks do not matter, so " Yes " is accepted. On false *button stays unset
// and must not be read.
bool parseButton(const QString &text, tessik::MsgButton *button)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("yes"))
        *button = tessik::Yes;
    else if (t == QLatin1String("no"))
        *button = tessik::No;
    else if (t == QLatin1String("ok"))
        *button = tessik::OK;
    else if (t == QLatin1String("cancel"))
        *button = tessik::Cancel;
    else if (t == QLatin1String("details") || t == QStringLiteral("明细"))
        *button = tessik::Details;
    else
        return false;
    return true;
}

// The scripts' message service: message boxes are recorded and answered from the script's
// answers; an input box is the real one, so that the script types into it (`input InputBox
// TEXT`, or `key Esc` to cancel it).
class ScriptMessages : public tessik::RecordingMessages {
public:
    // The real box runs first and its outcome is queued, so that the base class call after it
    // finds this answer to record and return. With the order reversed, the record would be made
    // before the answer is known.
    std::optional<QString> inputBox(
        const QString &title, const QString &prompt, const QString &text) override
    {
        const std::optional<QString> answer = tessik::DesktopMessages().inputBox(title, prompt, text);
        queueInput(answer);
        return RecordingMessages::inputBox(title, prompt, text);
    }
};

// The ending is matched in any case: "a.PNG" gives "a", while a name without it comes back
// unchanged.
QString withoutPng(const QString &file)
{
    return file.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) ? file.left(file.size() - 4)
                                                                     : file;
}

} // namespace

Automation::Automation(MainForm *form, QObject *parent)
    : QObject(parent)
    , m_form(form)
    , m_driver(std::make_unique<WidgetDriver>())
{
    // Single shot, because tick() decides each time whether another tick is due; a repeating timer
    // would go on after the end.
    m_timer.setSingleShot(true);
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &Automation::tick);
}

// The replacement callback captures nothing: later messages are still printed, but no longer
// drawn, since the picture count and base name belong to this object.
Automation::~Automation()
{
    // The recorder stays installed for what still runs after the host (a module's last
    // messages); it must not call back into this object any more.
    if (m_messages)
        m_messages->onMessage = [](const tessik::MessageRecord &r) { printRecord(r); };
}

// An empty pictureBase means that messages are printed without pictures. The callback is set
// before the service is installed, so the first message already reaches it.
void Automation::installRecorder(const QString &pictureBase)
{
    m_pictureBase = pictureBase;
    m_messages = std::make_shared<ScriptMessages>();
    m_messages->onMessage = [this](const tessik::MessageRecord &r) { onMessage(r); };
    m_progress = std::make_shared<tessik::RecordingProgress>();
    tessik::setMessages(m_messages);
    tessik::setProgress(m_progress);
}

void Automation::printRecord(const tessik::MessageRecord &record)
{
    // A cancelled input prints a fixed mark in place of the text, which keeps it apart from an
    // empty text confirmed with OK.
    if (record.kind == QLatin1String("input")) {
        SqlPrint::out(QStringLiteral("INPUT\t%1\t%2\t%3")
                          .arg(SqlPrint::oneLine(record.title), SqlPrint::oneLine(record.text),
                              record.answer == tessik::OK ? SqlPrint::oneLine(record.input)
                                                          : QStringLiteral("(取消)")));
        return;
    }
    SqlPrint::out(QStringLiteral("MESSAGE\t%1\t%2")
                      .arg(SqlPrint::oneLine(record.title), SqlPrint::oneLine(record.text)));
}

void Automation::onMessage(const tessik::MessageRecord &record)
{
    printRecord(record);
    // Inputs get no picture and use up no number, as their box was really on the screen.
    if (m_pictureBase.isEmpty() || record.kind == QLatin1String("input"))
        return;
    // The count rises before the drawing, so with the base "run" the first file is run-msg1.png,
    // and a picture that fails still uses up its number.
    const QString file = QStringLiteral("%1-msg%2.png").arg(m_pictureBase).arg(++m_messageCount);
    if (!drawMessage(record, file))
        SqlPrint::err(QStringLiteral("message picture %1 could not be written").arg(file));
}

// Rebuilds the recorded message as a QMessageBox that is never shown, and paints it under a
// caption bar of its own.
bool Automation::drawMessage(const tessik::MessageRecord &record, const QString &file)
{
    QMessageBox box;
    box.setObjectName(QStringLiteral("MessageBox"));
    box.setWindowTitle(record.title);
    QString text = record.text;
    // The pair must go first: replacing single carriage returns before it would turn one line
    // break into two.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    box.setText(text);
    QMessageBox::Icon icon = QMessageBox::Information;
    {
        switch (record.type) {
        case tessik::MsgType::Warning:
            icon = QMessageBox::Warning;
            break;
        case tessik::MsgType::Error:
            icon = QMessageBox::Critical;
            break;
        case tessik::MsgType::Confirmation:
            icon = QMessageBox::Question;
            break;
        case tessik::MsgType::Information:
            icon = QMessageBox::Information;
            break;
        }
    }
    box.setIcon(icon);
    QMessageBox::StandardButtons buttons;
    // record.buttons is a set of bits, so each known button is tested by itself.
    for (int b : { int(tessik::Yes), int(tessik::No), int(tessik::OK), int(tessik::Cancel) })
        if (record.buttons & b)
            buttons |= standardButton(b);
    // A record with none of these four buttons is drawn with OK.
    if (!buttons)
        buttons = QMessageBox::Ok;
    box.setStandardButtons(buttons);
    // The button that the script answered with becomes the default, so the picture shows the
    // choice. NoButton is zero and fails the test, as does an answer the box does not offer.
    if (QMessageBox::StandardButton answered = standardButton(record.answer); buttons & answered)
        box.setDefaultButton(answered);
    // Laid out and drawn without being shown, so that no window takes the focus.
    box.ensurePolished();
    box.adjustSize();
    const QPixmap body = box.grab();
    if (body.isNull())
        return false;
    // A caption bar with the title above the box, as the window frame would show it.
    const int bar = box.fontMetrics().height() + 10;
    // The bar adds to the height only: with a font height of 16 the bar is 26, and a body of 300
    // by 120 gives a picture of 300 by 146.
    QPixmap picture(body.width(), body.height() + bar);
    picture.fill(box.palette().color(QPalette::Window));
    QPainter painter(&picture);
    painter.fillRect(0, 0, picture.width(), bar, box.palette().color(QPalette::Highlight));
    painter.setPen(box.palette().color(QPalette::HighlightedText));
    painter.drawText(
        QRect(8, 0, picture.width() - 16, bar), Qt::AlignVCenter | Qt::AlignLeft, record.title);
    painter.drawPixmap(0, bar, body);
    painter.setPen(box.palette().color(QPalette::Mid));
    // An outline one pixel wide falls one pixel beyond the rectangle's width and height, so
    // without the adjustment the right and bottom edges would lie outside the picture.
    painter.drawRect(picture.rect().adjusted(0, 0, -1, -1));
    // The painter has to let go of the pixmap before it is saved.
    painter.end();
    return picture.save(file, "PNG");
}

// Returns the paths really written. The active window goes to `file` itself and comes first in the
// list, which the screenshot command relies on to tell success; the visible windows then follow,
// each under a name derived from `file`.
QStringList Automation::shootWindows(const QString &file)
{
    QStringList written;
    QWidget *active = WidgetDriver::activeWindow();
    if (active && active->grab().save(file, "PNG"))
        written << file;
    const QString base = withoutPng(file);
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w->inherits("QMenu") || w->windowType() == Qt::ToolTip)
            continue;
        // Named windows count too: if the third visible window is the first without an object
        // name, it becomes window3.
        ++n;
        const QString name
            = w->objectName().isEmpty() ? QStringLiteral("window%1").arg(n) : w->objectName();
        const QString path = QStringLiteral("%1-%2.png").arg(base, name);
        if (w->grab().save(path, "PNG"))
            written << path;
    }
    return written;
}

void Automation::start()
{
    // A second call would append the screenshot command once more.
    if (m_started)
        return;
    m_started = true;
    if (!m_screenshot.isEmpty()) {
        ScriptCommand shot;
        shot.name = QString::fromLatin1(kScreenshotCommand);
        shot.args << m_screenshot;
        m_commands << shot;
    }
    m_timer.start();
}

void Automation::tick()
{
    if (m_finished)
        return;
    // Nothing is taken from the list while the driver is busy; the same command is tried again on
    // the next tick.
    if (m_driver->busy()) { // a context-menu entry is being chosen
        m_timer.start();
        return;
    }
    // The end may come while an earlier command still waits in its modal loop; finish() then
    // closes that window too.
    if (m_next >= m_commands.size()) {
        finish(0);
        return;
    }
    // A command still running lets events through (a module processes pending events while
    // it works): the next command waits until the running one returns or waits in a modal
    // loop of its own, as a user waits for a window before using it.
    const int level = QThread::currentThread()->loopLevel();
    // Say a command started at level 1. If it only processes events, a tick inside it still sees
    // level 1 and waits; if it opens a modal dialog, the dialog's loop raises the level to 2 and
    // the next command may run there.
    if (!m_runningLevels.isEmpty() && level <= m_runningLevels.last()) {
        m_timer.start();
        return;
    }
    // The index moves on before the command runs, so a tick nested inside it takes the following
    // command and not this one again.
    const ScriptCommand command = m_commands.at(m_next++);
    // The next command is due before this one runs: a command that opens a modal window
    // returns only when the window closes, and the next commands run inside its loop.
    m_timer.start();
    QString error;
    // Nested commands return in reverse order of their start, so the last entry is this call's own
    // when it is removed.
    m_runningLevels << level;
    const bool ok = execute(command, &error);
    m_runningLevels.removeLast();
    // A nested command may have failed and ended the run already; the outer one's failure is then
    // not reported again and does not change the exit code.
    if (!ok && !m_finished) {
        const QString where = command.line > 0
            ? QStringLiteral("%1:%2: ").arg(m_scriptName).arg(command.line)
            : QString();
        // The three texts go into one arg() call, so a "%1" inside an error text is not taken for
        // a placeholder.
        SqlPrint::err(QStringLiteral("%1error: %2 %3").arg(where, command.name, error));
        finish(2);
    }
}

// Arguments are read with at(), so a command must arrive with as many as its branch reads. A false
// result ends the script with the text in *error.
bool Automation::execute(const ScriptCommand &c, QString *error)
{
    const QStringList &a = c.args;
    if (c.name == QLatin1String(kScreenshotCommand)) {
        // The windows settle (layout, first paint) for a few ticks of the loop they run in.
        if (m_settleTicks < 5) {
            ++m_settleTicks;
            // Stepping back makes tick() take the same command again. Five runs only count, and
            // the sixth draws, roughly 50 ms after the first at a 10 ms interval.
            --m_next;
            return true;
        }
        const QStringList files = shootWindows(a.value(0));
        for (const QString &f : files)
            SqlPrint::out(QStringLiteral("SCREENSHOT\t%1").arg(f));
        // Pictures of other windows are not enough: the run fails unless the active window was
        // written under the very name asked for.
        if (files.isEmpty() || files.first() != a.value(0)) {
            *error = QStringLiteral("no picture written to %1").arg(a.value(0));
            return false;
        }
        return true;
    }
    if (c.name == QLatin1String("open")) {
        if (!m_form) {
            *error = QStringLiteral("the host window is gone");
            return false;
        }
        QString why;
        // The module's own reason is preferred; the general text stands in when it gave none.
        if (!m_form->openModule(a.at(0), &why)) {
            *error = why.isEmpty() ? QStringLiteral("ShowDLLForm of %1 returned false").arg(a.at(0))
                                   : why;
            return false;
        }
        return true;
    }
    if (c.name == QLatin1String("unload"))
        return m_form && m_form->unloadModule(a.at(0), error);
    if (c.name == QLatin1String("answer")) {
        tessik::MsgButton b;
        if (!parseButton(a.at(0), &b)) {
            *error = QStringLiteral("unknown button \"%1\" (Yes, No, OK, Cancel, 明细)").arg(a.at(0));
            return false;
        }
        if (!m_messages) {
            *error = QStringLiteral("no recording message service");
            return false;
        }
        // The answer is queued for a later message, so the script has to give it before the
        // command that raises the message.
        m_messages->queueAnswer(b);
        return true;
    }
    if (c.name == QLatin1String("sql")) {
        const hostdb::QueryResult r = m_form->connection()->query(a.at(0));
        if (!r.ok()) {
            *error = r.result.engineMessage;
            return false;
        }
        const QString rows = SqlPrint::rows(r);
        // A statement without result text, such as an update, prints no empty line.
        if (!rows.isEmpty())
            SqlPrint::out(rows);
        return true;
    }
    // Draws the active window at once, without the settling ticks of the closing screenshot and
    // without a SCREENSHOT line.
    if (c.name == QLatin1String("shot")) {
        QWidget *w = WidgetDriver::activeWindow();
        if (!w) {
            *error = QStringLiteral("no window to draw");
            return false;
        }
        if (!w->grab().save(a.at(0), "PNG")) {
            *error = QStringLiteral("picture %1 could not be written").arg(a.at(0));
            return false;
        }
        return true;
    }
    if (c.name == QLatin1String("rows"))
        return printRows(a.at(0), error);
    // From here on the driver does the work and is handed the error text to fill in.
    WidgetDriver &d = *m_driver;
    if (c.name == QLatin1String("tab"))
        return d.tab(a.at(0), a.at(1), error);
    if (c.name == QLatin1String("set"))
        return d.set(a.at(0), a.at(1), error);
    if (c.name == QLatin1String("entry"))
        return d.entry(a.at(0), a.at(1), a.at(2), error);
    if (c.name == QLatin1String("check"))
        return d.check(a.at(0), a.at(1), error);
    if (c.name == QLatin1String("radio"))
        return d.radio(a.at(0), a.at(1), error);
    if (c.name == QLatin1String("select"))
        return d.select(a.at(0), a.at(1), error);
    if (c.name == QLatin1String("current"))
        return d.current(a.at(0), a.at(1), error);
    if (c.name == QLatin1String("cell"))
        return d.cell(a.at(0), a.at(1), a.at(2), a.at(3), error);
    if (c.name == QLatin1String("click"))
        return d.click(a.at(0), error);
    if (c.name == QLatin1String("dblclick"))
        return d.dblclick(a.at(0), a.at(1), error);
    if (c.name == QLatin1String("nav"))
        return d.nav(a.at(0), a.at(1), error);
    if (c.name == QLatin1String("menu"))
        return d.menu(a.at(0), a.at(1), error);
    if (c.name == QLatin1String("key"))
        return d.key(a.at(0), error);
    if (c.name == QLatin1String("date"))
        return d.date(a.at(0), a.at(1), error);
    if (c.name == QLatin1String("choice"))
        return d.choice(a.at(0), a.at(1), a.at(2), a.at(3), error);
    if (c.name == QLatin1String("input"))
        return d.input(a.at(0), a.at(1), error);
    if (c.name == QLatin1String("save"))
        return d.save(a.at(0), a.at(1), a.at(2), error);
    if (c.name == QLatin1String("openfile"))
        return d.openfile(a.at(0), a.at(1), error);
    if (c.name == QLatin1String("print"))
        return d.print(a.at(0), a.at(1), error);
    // item and tick share one driver call; the empty third argument marks the form without a
    // state.
    if (c.name == QLatin1String("item"))
        return d.item(a.at(0), a.at(1), QString(), error);
    if (c.name == QLatin1String("tick"))
        return d.item(a.at(0), a.at(1), a.at(2), error);
    if (c.name == QLatin1String("field"))
        return d.field(a.at(0), a.at(1), error);
    *error = QStringLiteral("unknown command");
    return false;
}

// What a grid shows: "COLUMNS" and its visible columns' captions, then one "ROW" line per
// row in view order with the cells' texts as the grid shows them (tab-separated, line breaks
// as in message texts).
bool Automation::printRows(const QString &name, QString *error)
{
    QObject *o = WidgetDriver::find(name, error);
    if (!o)
        return false;
    // A grid, or any table view (the share preview, the minimum wage list).
    auto *grid = qobject_cast<tessik::Grid *>(o);
    // The project's grid wraps a table view, which is what gets read; a plain table view is used
    // directly.
    const QTableView *view = grid ? grid->view() : qobject_cast<QTableView *>(o);
    if (!view) {
        *error = QStringLiteral("%1 is not a grid").arg(name);
        return false;
    }
    const QAbstractItemModel *model = view->model();
    if (!model) {
        *error = QStringLiteral("grid %1 shows nothing").arg(name);
        return false;
    }
    // Tabs separate the cells of a printed line, so a tab inside a text becomes a blank and the
    // column count stays right.
    const auto oneLine = [](const QString &t) {
        return SqlPrint::oneLine(t).replace(QLatin1Char('\t'), QLatin1Char(' '));
    };
    QList<int> columns;
    QStringList captions { QStringLiteral("COLUMNS") };
    const QHeaderView *header = view->horizontalHeader();
    // Walks the positions on the screen and maps each to its model column, so a column dragged to
    // the front is printed first. Hidden columns are left out of captions and rows alike.
    for (int v = 0; v < model->columnCount(); ++v) {
        const int c = header->logicalIndex(v);
        if (c < 0 || view->isColumnHidden(c))
            continue;
        columns << c;
        captions << oneLine(model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
    }
    QStringList lines { captions.join(QLatin1Char('\t')) };
    // Uses the columns collected above, so cells line up with captions; a grid without rows still
    // prints its COLUMNS line.
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells { QStringLiteral("ROW") };
        for (int c : columns)
            cells << oneLine(model->data(model->index(r, c), Qt::DisplayRole).toString());
        lines << cells.join(QLatin1Char('\t'));
    }
    SqlPrint::out(lines.join(QLatin1Char('\n')));
    return true;
}

// The first call decides the exit code: 0 at the end of the script, 2 after an error. Closing
// windows can let further events run, so the flag is set before anything else.
void Automation::finish(int code)
{
    if (m_finished)
        return;
    m_finished = true;
    m_exitCode = code;
    m_timer.stop();
    // The modules' windows close as a user closes them; the host window stays until the
    // modules have ended their work (after the loops are left).
    QList<QPointer<QWidget>> windows;
    // The windows are collected before the first one closes, because closing one may delete
    // others; the QPointer of a deleted window reads null and is skipped below.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w != m_form && !w->inherits("QMenu"))
            windows << w;
    for (const QPointer<QWidget> &w : windows)
        if (w)
            w->close();
    // Tells the running event loops, nested modal ones included, to return, so commands still
    // waiting in them come back to tick(), where m_finished keeps them quiet.
    QCoreApplication::exit(code);
}

} // namespace payrollhost
