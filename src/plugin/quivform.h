#pragma once
// QuivForm: the plug-in's main window. It lays out the window, owns the plug-in context and
// builds the rooms (personnel lists, allocation pages, batch list, generation, options) into
// its regions. Context creation, the open path and the release are in their own files.

#include <context/context.h>

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <array>

class QDateEdit;
class QLabel;
class QPushButton;
class QSplitter;
class QTabWidget;

namespace hostdb {
class Dataset;
class DataSource;
}
namespace tessik {
class Grid;
class Navigator;
}

namespace korvex {

class AllocationPages;
class BatchGenerator;
class BatchList;
class GradeOutput;
class PersonnelGroups;
class PersonnelLists;
class PluginOptions;
class TPlusRoom;
class WindowKeys;

class QuivForm : public QMainWindow {
    Q_OBJECT
public:
    // Lays out the window and builds the rooms on `ctx` (host form, host component, user,
    // caption and connection already set). Nothing is read from the database yet.
    explicit QuivForm(const PluginContext &ctx, QWidget *parent = nullptr);
    ~QuivForm() override;

    PluginContext &context() { return m_ctx; }
    const PluginContext &context() const { return m_ctx; }

    // Context creation: table names, provisioning check, temporary tables, queries, settings.
    void createContext();
    // The open path for user u with caption k on table t. False when the user holds no right
    // to the module: the caller then releases everything (as CloseMyform does).
    bool openPath(const QString &table, const QString &user, const QString &caption);
    // Release steps of CloseMyform that concern the window's content (search filters, row
    // heights, temporary tables); the window itself is freed by the caller.
    void releaseContext();

    // The personnel snapshot (second table), made anew for the context's user. False when
    // it could not be made: reported once, and the opening stops (openPath refuses).
    bool makeSnapshot();
    bool snapshotBroken() const { return m_snapshotBroken; }
    QString snapshotUser() const { return m_snapshotUser; }

    // Handlers.
    void FUN1Click();
    void FUN2Click();
    void FUN3Click();
    void FUN4Click();
    void chuqinClick(); // "出勤与拓展"
    void relayoutInputPanel(); // a splitter was moved

    // Rooms.
    PersonnelLists *personnel() const { return m_personnel; }
    PersonnelGroups *groups() const { return m_groups; }
    AllocationPages *pages() const { return m_pages; }
    BatchList *batches() const { return m_batches; }
    BatchGenerator *generator() const { return m_generator; }
    PluginOptions *options() const { return m_options; }
    GradeOutput *gradeOutput() const { return m_grade; }
    TPlusRoom *tplus() const { return m_tplus; }

    // Widgets.
    QTabWidget *pageControl1() const { return m_pageControl1; }
    QTabWidget *pageControl2() const { return m_pageControl2; }
    QTabWidget *pageControl3() const { return m_pageControl3; }
    QWidget *personnelTab(int index) const; // 0..4 of PageControl2
    QDateEdit *dateFrom() const { return m_dateFrom; }
    QDateEdit *dateTo() const { return m_dateTo; }
    tessik::Navigator *navigator() const { return m_navigator; }
    QPushButton *functionButton(int number) const; // FUN1..FUN5
    QString statusText(int panel) const;
    void setStatusText(int panel, const QString &text);
    hostdb::Dataset *groupQuery() const { return m_groupQuery; } // ADOQuery_RYH
    hostdb::Dataset *memberQuery() const { return m_memberQuery; } // ADOQuery_RYB

    bool moveFocus(bool next) { return focusNextPrevChild(next); }

    // The captions of the input the clerk typed that no batch holds yet: fields of the two
    // data-entry panels typed since the last batch was made (or typed and not left yet), and
    // records being edited in the window's lists. Empty when there is none.
    QStringList unsavedInput() const;
    // Esc: closes the window, after asking when unsaved input would be left behind (No, the
    // default, keeps it open). True when the window closed.
    bool closeByEscape();

signals:
    void hidden(); // the window was hidden (closed)

protected:
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildLayout();
    void buildRooms();
    void wireHandlers();
    void openSavedGroups(const QString &user);
    void applyFunctionRights(const QString &user);
    void fillFieldChooser(const QString &user);
    void loadRowHeights();
    bool renewSnapshotFor(const QString &user);
    bool provisionOnce(const QString &key);
    void reopenGradeQuantities(); // page 7's grade quantities by department re-read
    void followBatchState();      // page 7's commands follow the current batch's stored state
    // A page 7 batch was deleted: what the window had prepared from its lines goes with it.
    void page7BatchDeleted();

    PluginContext m_ctx;

    QTabWidget *m_pageControl1 = nullptr;
    QTabWidget *m_pageControl2 = nullptr;
    QTabWidget *m_pageControl3 = nullptr;
    std::array<QWidget *, 5> m_personnelTabs {};
    QWidget *m_batchTab = nullptr; // "集体计件"
    QWidget *m_tplusTab = nullptr; // TabSheet11 "用友T+12.20"
    QDateEdit *m_dateFrom = nullptr;
    QDateEdit *m_dateTo = nullptr;
    QPushButton *m_refresh = nullptr; // BitBtn1
    QPushButton *m_chuqin = nullptr;
    tessik::Navigator *m_navigator = nullptr; // MyNavigator1
    std::array<QPushButton *, 5> m_fun {};
    std::array<QLabel *, 4> m_status {};
    QList<QSplitter *> m_splitters;
    QList<QMetaObject::Connection> m_links;
    bool m_sized = false; // splitters given their first sizes
    QString m_snapshotUser; // the user the personnel snapshot was made for
    bool m_snapshotBroken = false;
    bool m_typedSinceBatch = false; // a panel field was committed since the last batch

    hostdb::Dataset *m_groupQuery = nullptr;
    hostdb::Dataset *m_memberQuery = nullptr;
    hostdb::DataSource *m_groupSource = nullptr;

    PersonnelLists *m_personnel = nullptr;
    PersonnelGroups *m_groups = nullptr;
    AllocationPages *m_pages = nullptr;
    BatchList *m_batches = nullptr;
    BatchGenerator *m_generator = nullptr;
    PluginOptions *m_options = nullptr;
    GradeOutput *m_grade = nullptr;
    TPlusRoom *m_tplus = nullptr; // a child of the window, freed with it
    WindowKeys *m_keys = nullptr;
};

} // namespace korvex
