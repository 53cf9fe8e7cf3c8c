// Saved groups driven as a clerk does: the lists' context menu saves a group, a double-click on
// a group chooses its members among the candidates, a double-click on a member removes it, the
// navigator deletes a group after asking.

#include "roomsfixture.h"

#include <personnel/personnelgroups.h>

#include <host/widgets/navigator.h>

#include <QAction>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QLineEdit>

using namespace roomstest;

namespace {

// GP_ID is an identity column, so the server numbers the groups itself. F_GroupRYB has no key, so
// one number can stand twice in a group; a later test stores R0003 twice on purpose.
void createGroupTables(hostdb::Connection *c)
{
    exec(c,
        "create table F_GroupRYH (GP_ID int IDENTITY(1,1),GP_Name varchar(20),"
        "user_name varchar(20))");
    exec(c, "create table F_GroupRYB (GP_ID int,RY_NO varchar(20))");
}

// The rooms with the groups tab, opened as the open path does on the server.
struct GroupRooms {
    // Builds the rooms first, then the groups on top of them. The callback makes the group tables
    // before it calls `prepare`, so `prepare` may fill them. With the Desktop dialect neither the
    // tables nor the opened group list exist.
    explicit GroupRooms(const std::function<void(hostdb::Connection *)> &prepare = {},
        hostdb::Dialect dialect = hostdb::Dialect::Server)
        : r(kAdmin,
              [&](hostdb::Connection *c) {
                  if (dialect == hostdb::Dialect::Server)
                      createGroupTables(c);
                  if (prepare)
                      prepare(c);
              },
              dialect)
    {
        groups = std::make_unique<korvex::PersonnelGroups>(r.ctx, r.personnel.get(), r.pc2->widget(3));
        groups->connectQueries();
        if (dialect == hostdb::Dialect::Server)
            groups->open(kAdmin);
        // Drops whatever was recorded while opening, so a test can count its own messages from
        // zero.
        r.messages->clear();
    }
    // The groups were built from parts of `r`, so they go first. Members are destroyed in reverse
    // order of declaration, so keep `groups` declared after `r` as well.
    ~GroupRooms() { groups.reset(); }

    // Opens PopupMenu2 on a list and chooses an entry, as the right click does.
    void menu(tessik::Grid *grid, const QString &caption)
    {
        // Both lists share this one menu, which the first check pins down. The checks are fatal,
        // but in a helper they leave just the helper: the calling test runs on after a failure
        // here.
        QMenu *m = grid->contextMenu();
        ASSERT_EQ(m, groups->popupMenu());
        // The trigger below carries no grid. Popping the menu up through the grid is what tells
        // the lists apart, so it has to come before the entry is chosen.
        grid->popupContextMenu(QPoint(0, 0));
        QAction *chosen = nullptr;
        for (QAction *a : m->actions())
            if (a->text() == caption)
                chosen = a;
        m->close();
        ASSERT_NE(chosen, nullptr) << caption.toStdString();
        chosen->trigger();
    }
    // Text that is not a number counts as 0, as QString::toInt has it.
    int count(const QString &sql) const { return scalar(r.conn(), sql).toInt(); }
    QStringList chosenNumbers() const
    {
        // Reads the ticks from the grid itself, in the order selectedRows() gives them;
        // comparisons with this list depend on that order.
        QStringList out;
        tessik::Grid *g = r.personnel->candidateGrid();
        hostdb::Dataset *ds = g->dataset();
        for (int row : g->selectedRows())
            out << ds->value(row, ds->fieldIndex("人员编号")).toString();
        return out;
    }
    // A group of the administrator with these members, made current.
    void storeGroup(const QStringList &numbers)
    {
        // Writes by SQL, past the menu and its name box, so no message is recorded and a test
        // starts with an empty record.
        exec(r.conn(), "insert into F_GroupRYH (GP_Name,user_name) values (?,?)",
            { QStringLiteral("班组甲"), kAdmin });
        // The identity grows by one with each insert, so the highest GP_ID is the group just
        // added.
        const QString id = scalar(r.conn(), "select max(GP_ID) from F_GroupRYH");
        for (const QString &no : numbers)
            exec(r.conn(), "insert into F_GroupRYB (GP_ID,RY_NO) values (?,?)", { id, no });
        // The rows came in behind the query's back, so the list is read again before the new group
        // can be located. Making it current also brings its members into memberQuery().
        groups->open(kAdmin);
        groups->groupQuery()->locate("GP_ID", id);
    }

    Rooms r;
    std::unique_ptr<korvex::PersonnelGroups> groups;
};

void addWorker(hostdb::Connection *c, const QString &no, const QString &name)
{
    // Called from `prepare`, so the worker is already in f_rfyr when the candidates are first
    // loaded and needs no reload to be listed.
    exec(c, "insert into f_rfyr (ry_no,ry_name,dept_name) values (?,?,?)",
        { no, name, QStringLiteral("缝制车间") });
}

TEST(PersonnelGroups, SelectedListOfFiveSavedAsOneGroup)
{
    GroupRooms g;
    g.r.copy({ "R0001", "R0002", "R0003", "R0004", "R0005" });
    g.r.personnelTab(1);
    g.menu(g.r.personnel->selectedGrid(), "保存分组");

    EXPECT_EQ(g.count("select count(*) from F_GroupRYH where user_name='系统管理员'"), 1);
    const QString id = scalar(g.r.conn(), "select GP_ID from F_GroupRYH");
    EXPECT_EQ(g.count("select count(*) from F_GroupRYB where GP_ID=" + id), 5);
    // Together with the total of 5 above, this shows that no stored row carries a number from
    // outside the list.
    EXPECT_EQ(g.count("select count(*) from F_GroupRYB where GP_ID=" + id
                  + " and RY_NO in ('R0001','R0002','R0003','R0004','R0005')"),
        5);
    // The new group is the current one, its name counted, its members listed.
    EXPECT_EQ(g.groups->groupQuery()->value("GP_ID").toString(), id);
    EXPECT_TRUE(g.groups->groupQuery()->text("GP_Name").startsWith("分组"));
    EXPECT_EQ(g.groups->memberQuery()->rowCount(), 5);
    // the name was asked for (the recorder confirms the proposal), nothing else said
    ASSERT_EQ(g.r.messages->records.size(), 1) << g.r.messages->texts().join('|').toStdString();
    // The prompt counts the five rows of the selected list. The recorder answers with the
    // proposal, so the stored name must equal the record's input.
    EXPECT_EQ(g.r.messages->records[0].kind, "input");
    EXPECT_EQ(g.r.messages->records[0].text, "分组名称（5人）：");
    EXPECT_EQ(g.groups->groupQuery()->text("GP_Name"), g.r.messages->records[0].input);
}

TEST(PersonnelGroups, CandidateSelectionOrNothingSaved)
{
    GroupRooms g;
    tessik::Grid *candidates = g.r.personnel->candidateGrid();
    g.r.tickCandidates({ "R0007", "R0009" });
    g.menu(candidates, "保存分组");
    candidates->clearSelection();
    g.menu(candidates, "保存分组");
    // The left join keeps a group without members as a row, and count(b.RY_NO) skips its null,
    // giving 0 instead of 1. The order by GP_ID puts the first save, with its two ticks, in
    // rows[0].
    const hostdb::QueryResult q = g.r.conn()->query(
        "select h.GP_ID,count(b.RY_NO) from F_GroupRYH h left join F_GroupRYB b on "
        "b.GP_ID=h.GP_ID group by h.GP_ID order by h.GP_ID");
    ASSERT_EQ(q.rows.size(), 2);
    EXPECT_EQ(q.rows[0].value(1).toInt(), 2);
    EXPECT_EQ(q.rows[1].value(1).toInt(), 0) << "no row ticked: a group without members";
}

TEST(PersonnelGroups, AccessAnswersWithTheMessageOnly)
{
    // The fixture makes no group tables for this dialect, so the missing F_GroupRYH at the end
    // shows that saving did not create one either.
    GroupRooms g({}, hostdb::Dialect::Desktop);
    g.r.tickCandidates({ "R0001" });
    g.menu(g.r.personnel->candidateGrid(), "保存分组");
    ASSERT_EQ(g.r.messages->records.size(), 1);
    EXPECT_EQ(g.r.messages->records[0].title, "提示"); // no title of its own
    EXPECT_EQ(g.r.messages->records[0].text, "单机版无此功能！");
    EXPECT_FALSE(g.r.conn()->tableExists("F_GroupRYH"));
}

TEST(PersonnelGroups, ApplyWithDisabledAndMissingMember)
{
    GroupRooms g;
    g.storeGroup({ "R0002", "R0004", "R0006" });
    ASSERT_EQ(g.groups->memberQuery()->rowCount(), 3);
    // R0004 leaves after the window opened; R0006 is filtered out by a search.
    exec(g.r.conn(), "update f_rfyr set UnUsed=1 where ry_no='R0004'");
    // The candidates are read from the snapshot table while the update above went to f_rfyr. R0004
    // therefore passes this filter, and its refusal has to come from the UnUsed flag, with a
    // different message from that of the unlisted R0006.
    g.r.personnel->reloadCandidates("select ry_no as 人员编号,ry_name as 姓名 from "
        + g.r.ctx.snapshotTable() + " where ry_no<>'R0006' order by ry_no");
    // Starts on the groups' tab, so that the switch to tab 0 checked at the end is a real change.
    g.r.personnelTab(3);

    g.groups->DBGridEh_RYHDblClick();
    EXPECT_EQ(g.chosenNumbers(), QStringList { "R0002" });
    const QString n4 = scalar(g.r.conn(), "select ry_name from f_rfyr where ry_no='R0004'");
    const QString n6 = scalar(g.r.conn(), "select ry_name from f_rfyr where ry_no='R0006'");
    // One message for each member that could not be chosen, in member order; R0002 is chosen
    // silently and the two failures do not stop it.
    EXPECT_EQ(g.r.messages->texts(),
        (QStringList { "R0004-" + n4 + " 此人已经禁用，不能选择。",
            "R0006-" + n6 + " 不在人员列表中！" }));
    for (const tessik::MessageRecord &m : g.r.messages->records)
        EXPECT_EQ(m.title, "提醒");
    EXPECT_EQ(g.r.pc2->currentIndex(), 0) << "the candidates' tab is made active";
}

TEST(PersonnelGroups, ApplyOnEmptyCandidatesSaysSo)
{
    GroupRooms g;
    g.storeGroup({ "R0002" });
    // The condition 1=2 empties the list but keeps its columns. A single message about the empty
    // list is expected, not one "not in the list" for each member.
    g.r.personnel->reloadCandidates("select ry_no as 人员编号,ry_name as 姓名 from "
        + g.r.ctx.snapshotTable() + " where 1=2");
    g.groups->DBGridEh_RYHDblClick();
    EXPECT_EQ(g.r.messages->texts(), QStringList { "人员备选列表为空，不能执行分组！" });
}

// A member is its own number, never a longer one that begins with it.
TEST(PersonnelGroups, MemberMatchesItsNumberExactly)
{
    struct Case {
        const char *member;
        bool shortPresent;
        const char *chosen; // "" : the not-found message
    };
    // Worker 0012 is present in both cases. With 001 listed, both numbers begin with "001" and the
    // exact one must win; without it, 0012 is the sole near match and must be left unticked.
    const Case cases[] = {
        { "001", true, "001" },
        { "001", false, "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.member) + (c.shortPresent ? " with 001" : " without 001"));
        // Fresh rooms for each case, so ticks, messages and the narrowed candidate list do not
        // carry over.
        GroupRooms g([](hostdb::Connection *conn) {
            addWorker(conn, "001", QStringLiteral("甲一"));
            addWorker(conn, "0012", QStringLiteral("甲二"));
        });
        g.storeGroup({ QString::fromLatin1(c.member) });
        ASSERT_EQ(g.groups->memberQuery()->rowCount(), 1);
        if (!c.shortPresent)
            g.r.personnel->reloadCandidates("select ry_no as 人员编号,ry_name as 姓名 from "
                + g.r.ctx.snapshotTable() + " where ry_no<>'001' order by ry_no");
        g.groups->DBGridEh_RYHDblClick();
        if (*c.chosen) {
            EXPECT_EQ(g.chosenNumbers(), QStringList { c.chosen });
            EXPECT_TRUE(g.r.messages->records.isEmpty());
        } else {
            EXPECT_TRUE(g.chosenNumbers().isEmpty());
            EXPECT_EQ(g.r.messages->texts(), QStringList { "001-甲一 不在人员列表中！" });
        }
    }
}

TEST(PersonnelGroups, ExactMatchIgnoresCaseAndBlanks)
{
    GroupRooms g([](hostdb::Connection *conn) {
        addWorker(conn, "ab12", QStringLiteral("乙"));
        addWorker(conn, "AB123", QStringLiteral("丙"));
    });
    hostdb::Dataset *list = g.r.personnel->candidateQuery();
    // Blanks around the number and its case do not matter: " AB12 " finds "ab12". Reading the
    // row's number back shows that it was not AB123, which also begins that way.
    const int row = korvex::exactMemberRow(*list, " AB12 ");
    ASSERT_GE(row, 0);
    EXPECT_EQ(list->value(row, list->fieldIndex("人员编号")).toString(), "ab12");
    // "AB1" begins both numbers but equals neither, so the result is -1. A number of blanks gives
    // -1 too and must not match some row by accident.
    EXPECT_EQ(korvex::exactMemberRow(*list, "AB1"), -1);
    EXPECT_EQ(korvex::exactMemberRow(*list, "  "), -1);
}

TEST(PersonnelGroups, DeleteAnsweredNoKeepsYesRemovesMembers)
{
    GroupRooms g;
    g.storeGroup({ "R0001", "R0002" });
    // Read now, because after the deletion there is no current group to take the number from.
    const QString id = g.groups->groupQuery()->value("GP_ID").toString();

    g.r.messages->queueAnswer(tessik::No);
    g.groups->groupNavigator()->pressCaption("删除");
    ASSERT_EQ(g.r.messages->records.size(), 1);
    EXPECT_EQ(g.r.messages->records[0].text, "确定要删除当前分组吗？\r该分组明细同步删除。请确认");
    EXPECT_EQ(g.r.messages->records[0].type, tessik::MsgType::Confirmation);
    // After No both tables are as before: one group, two members.
    EXPECT_EQ(g.count("select count(*) from F_GroupRYH"), 1);
    EXPECT_EQ(g.count("select count(*) from F_GroupRYB"), 2);

    g.r.messages->queueAnswer(tessik::Yes);
    g.groups->groupNavigator()->pressCaption("删除");
    EXPECT_EQ(g.count("select count(*) from F_GroupRYH where GP_ID=" + id), 0);
    EXPECT_EQ(g.count("select count(*) from F_GroupRYB where GP_ID=" + id), 0);
    // The list on the window has to follow the tables, not just the tables change.
    EXPECT_TRUE(g.groups->groupQuery()->isEmpty());
}

TEST(PersonnelGroups, RemovedMemberIsNamedAndAskedForBeforeItLeaves)
{
    GroupRooms g;
    // R0003 is stored twice, so one Yes has to remove two of the three rows.
    g.storeGroup({ "R0001", "R0003", "R0003" });
    hostdb::Dataset *members = g.groups->memberQuery();
    ASSERT_EQ(members->rowCount(), 3);
    const QString name = scalar(g.r.conn(), "select ry_name from f_rfyr where ry_no='R0003'");
    const QString question = "确定要从分组“班组甲”中删除 R0003 " + name + " 吗？";
    // No (also the default answer) keeps the member; Yes removes every row of it.
    for (const tessik::MsgButton answer : { tessik::No, tessik::Yes }) {
        SCOPED_TRACE(answer == tessik::Yes ? "Yes" : "No");
        // The double-click acts on the current member, so R0003 is made current anew in each
        // round.
        ASSERT_TRUE(members->locate("RY_NO", "R0003"));
        g.r.messages->clear();
        g.r.messages->queueAnswer(answer);
        // Stays -1 if no question comes at all. The hook runs while the question is being asked
        // and must find both rows in each round, since the No round removed nothing.
        int rowsWhenAsked = -1;
        g.r.messages->onMessage = [&](const tessik::MessageRecord &) {
            rowsWhenAsked = g.count("select count(*) from F_GroupRYB where RY_NO='R0003'");
        };
        g.groups->DBGridEh_RYBDblClick();
        // The hook holds a reference to `rowsWhenAsked`, which ends with this round, so it must
        // not outlive it.
        g.r.messages->onMessage = nullptr;
        ASSERT_EQ(g.r.messages->records.size(), 1);
        EXPECT_EQ(g.r.messages->records[0].text, question);
        EXPECT_EQ(g.r.messages->records[0].type, tessik::MsgType::Confirmation);
        EXPECT_EQ(rowsWhenAsked, 2) << "asked before the deletion";
    }
    EXPECT_EQ(g.count("select count(*) from F_GroupRYB where RY_NO='R0003'"), 0);
    EXPECT_EQ(members->rowCount(), 1);
    g.r.messages->clear();
    ASSERT_TRUE(members->locate("RY_NO", "R0001"));
    g.groups->DBGridEh_RYBDblClick(); // unanswered: the default, No
    EXPECT_EQ(members->rowCount(), 1);
}

// A worker may stand in several groups, the user's own and other users'. Removing him from
// the current group touches that group's row alone.
TEST(PersonnelGroups, RemovedMemberLeavesEveryOtherGroupAsItWas)
{
    GroupRooms g;
    // Stores a group for any user and returns its GP_ID; storeGroup() serves the administrator
    // alone and makes its group current.
    const auto group = [&](const QString &name, const QString &user, const QStringList &numbers) {
        exec(g.r.conn(), "insert into F_GroupRYH (GP_Name,user_name) values (?,?)", { name, user });
        const QString id = scalar(g.r.conn(), "select max(GP_ID) from F_GroupRYH");
        for (const QString &no : numbers)
            exec(g.r.conn(), "insert into F_GroupRYB (GP_ID,RY_NO) values (?,?)", { id, no });
        return id;
    };
    // R0003 stands in all three groups. A deletion by number alone would also take it from the
    // second group and empty the third, which belongs to another user.
    const QString mine = group(QStringLiteral("班组甲"), kAdmin, { "R0001", "R0003" });
    const QString second = group(QStringLiteral("班组乙"), kAdmin, { "R0003", "R0002" });
    const QString theirs = group(QStringLiteral("班组丙"), QStringLiteral("王计件"), { "R0003" });
    // Sorted by number, so the result does not depend on insert order: the second group went in as
    // R0003, R0002 and reads back as "R0002,R0003".
    const auto members = [&](const QString &id) {
        QStringList out;
        for (const QVariantList &row : g.r.conn()
                 ->query(QStringLiteral("select RY_NO from F_GroupRYB where GP_ID=? order by RY_NO"),
                     { id })
                 .rows)
            out << row.value(0).toString();
        return out.join(QLatin1Char(','));
    };
    g.groups->open(kAdmin);
    // The group comes first, since the member list shows the current group's rows; then the member
    // to remove is made current in it.
    ASSERT_TRUE(g.groups->groupQuery()->locate("GP_ID", mine));
    ASSERT_TRUE(g.groups->memberQuery()->locate("RY_NO", "R0003"));
    g.r.messages->queueAnswer(tessik::Yes); // the removal asks first
    g.groups->DBGridEh_RYBDblClick();
    EXPECT_EQ(members(mine), QStringLiteral("R0001"));
    EXPECT_EQ(members(second), QStringLiteral("R0002,R0003"));
    EXPECT_EQ(members(theirs), QStringLiteral("R0003"));
    EXPECT_EQ(g.count("select count(*) from F_GroupRYH"), 3);
    EXPECT_EQ(g.groups->memberQuery()->rowCount(), 1);
}

TEST(PersonnelGroups, MenuSelectsAllAndNoneAndSavesWidths)
{
    GroupRooms g;
    tessik::Grid *candidates = g.r.personnel->candidateGrid();
    g.menu(candidates, "全选");
    EXPECT_EQ(candidates->selectedCount(), g.r.personnel->candidateQuery()->rowCount());
    g.menu(candidates, "取消全选");
    EXPECT_EQ(candidates->selectedCount(), 0);

    // The widths are stored per page: on page 6 they go to the tempconfig row keyed
    // F_jijm_ZLDJFTW.
    g.r.page(6);
    g.menu(g.r.personnel->selectedGrid(), "保存列宽");
    EXPECT_NE(scalar(g.r.conn(), "select gridwidth from tempconfig where key_name='F_jijm_ZLDJFTW'"),
        "<null>");
}

} // namespace

namespace {

// The clerk renames a group: 修改, the name typed into the cell, Enter, 保存.
TEST(PersonnelGroups, NameTypedIntoTheListIsSaved)
{
    GroupRooms g;
    g.storeGroup({ "R0001" });
    g.r.personnelTab(3);
    tessik::Grid *grid = g.groups->groupGrid();
    QTableView *view = grid->view();
    g.groups->groupNavigator()->pressCaption("修改");
    ASSERT_TRUE(g.groups->groupQuery()->isEditing());
    // Row 0 is the one stored group. The column is looked up by field name, so a change in column
    // order does not break the test.
    const QModelIndex cell = view->model()->index(0, grid->columnOfField("GP_Name"));
    view->setCurrentIndex(cell);
    view->setFocus();
    view->edit(cell);
    // The view creates the cell's line edit as a child of its viewport when editing begins, so it
    // can be found after edit() but not before.
    QLineEdit *editor = view->viewport()->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    // Selects the old name, so that the typed text replaces it whatever the editor had selected.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, "TeamB");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the delegate commits on Enter through the event loop
    // Enter ends the cell's editor, while the record is still being edited; this button stores it
    // and ends the edit, as the last two checks show.
    g.groups->groupNavigator()->pressCaption("保存");
    EXPECT_EQ(scalar(g.r.conn(), "select GP_Name from F_GroupRYH"), "TeamB");
    EXPECT_FALSE(g.groups->groupQuery()->isEditing());
}

} // namespace
