// The service registry and the recording message and progress services.

#include <host/tools/messages.h>
#include <host/tools/tools.h>

#include <QThread>

#include <gtest/gtest.h>

using namespace tessik;

namespace {

// Checks the message and progress services through their recording versions, where a test reads
// back what was asked, shown and answered. Most cases use a recorder of their own; the registry
// and progress cases install a shared one, call through the global access functions and finish by
// setting nullptr, so that no recorder stays installed for later tests. The last case covers the
// timer that limits how often a long pass repaints.
TEST(Messages, DialogTitlesOfEveryType)
{
    const QList<QPair<MsgType, QString>> titles
        = { { MsgType::Warning, "警告" }, { MsgType::Error, "错误" },
              { MsgType::Information, "信息" }, { MsgType::Confirmation, "确认" } };
    // Counts the types from the enum, so it holds only while Confirmation is the last enumerator
    // and the values run from zero without gaps: 3 + 1 = 4 titles.
    EXPECT_EQ(titles.size(), int(MsgType::Confirmation) + 1); // every type covered
    for (const auto &[type, title] : titles)
        EXPECT_EQ(dialogTitle(type), title);
}

TEST(Messages, RecorderAnswersFromItsQueueThenWithTheDefault)
{
    RecordingMessages rec;
    QList<MessageRecord> seen;
    // The callback keeps a reference to seen, so rec must not be asked anything once seen is gone.
    rec.onMessage = [&seen](const MessageRecord &r) { seen << r; };
    rec.queueAnswer(No);
    // The one queued No wins over the default Yes and is used up, so the same question below gets
    // its default.
    EXPECT_EQ(rec.messageDlg("确定吗？", MsgType::Confirmation, Yes | No, Yes), No);
    EXPECT_EQ(rec.messageDlg("确定吗？", MsgType::Confirmation, Yes | No, Yes), Yes);
    EXPECT_EQ(rec.messageDlg("确定吗？", MsgType::Confirmation, Yes | No, No), No);
    // a default that is not among the buttons: the first button shown
    EXPECT_EQ(rec.messageDlg("只有确定", MsgType::Warning, OK, Yes), OK);
    // NoButton stands for no default at all and falls back like a default that isn't offered: Yes
    // is the first of the two buttons.
    EXPECT_EQ(rec.messageDlg("无默认", MsgType::Warning, Yes | No, NoButton), Yes);
    rec.alertMess("提示：", "您没选定人员！");

    // Five dialogs and one alert. The assertion stops the test here because the lines below index
    // the list directly.
    ASSERT_EQ(rec.records.size(), 6);
    EXPECT_EQ(seen.size(), 6);
    EXPECT_EQ(rec.records[0].kind, "dialog");
    EXPECT_EQ(rec.records[0].title, "确认");
    EXPECT_EQ(rec.records[0].answer, No);
    EXPECT_EQ(rec.records[3].title, "警告");
    EXPECT_EQ(rec.records[5].kind, "alert");
    EXPECT_EQ(rec.records[5].title, "提示：");
    EXPECT_EQ(rec.texts().last(), "您没选定人员！");
    EXPECT_TRUE(rec.contains("选定"));
    EXPECT_FALSE(rec.contains("不存在的"));
    rec.clear();
    EXPECT_TRUE(rec.records.isEmpty());
}

// The icon an AlertMess box carries, for texts the system says: work done gets the
// information icon, everything else (refusals, failures, partial results) the warning.
TEST(Messages, AlertIconsFollowWhatTheMessageSays)
{
    struct Case {
        const char *title;
        const char *text;
        MsgType type;
    };
    // Success wording alone does not decide: both import rows say 已导入, but the one that also
    // reports 未导入 expects the warning.
    const Case cases[] = {
        { "", "信息同步完成.", MsgType::Information },
        { "提示：", "数据导出完毕，文件位置/tmp/a.csv", MsgType::Information },
        { "提醒", "合并完成。", MsgType::Information },
        { "提示", "本月计算完成！", MsgType::Information },
        { "提示：", "参数已保存。", MsgType::Information },
        { "提示：", "共2行，已导入2行。", MsgType::Information },
        { "提示：", "共2行，已导入1行，未导入1行：\r第3行：「数量」不是数字：abc", MsgType::Warning },
        { "提醒", "已经生成工资数据，不准变更！！", MsgType::Warning },
        { "提示：", "参数GWLEdit7保存失败！", MsgType::Warning },
        { "提示：", "您没选定人员！", MsgType::Warning },
        { "", "单机版无此功能！", MsgType::Warning },
        { "提醒", "分组名称不能为空，分组没有保存。", MsgType::Warning },
        { "警示", "计算完成，但有2人出勤为空。", MsgType::Warning }, // a warning title wins
        { "警告", "保存成功", MsgType::Warning },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(alertType(QString::fromUtf8(c.title), QString::fromUtf8(c.text)), c.type);
        RecordingMessages rec;
        rec.alertMess(QString::fromUtf8(c.title), QString::fromUtf8(c.text));
        // value(0) gives a default record when nothing was recorded, so a missing record cannot
        // cause an out-of-range access.
        EXPECT_EQ(rec.records.value(0).type, c.type);
    }
}

TEST(Messages, AnAlertWithoutATitleOfItsOwnShowsOne)
{
    EXPECT_EQ(alertTitle(QString()), "提示");
    // A title of blanks counts as none, like a null one.
    EXPECT_EQ(alertTitle("  "), "提示");
    EXPECT_EQ(alertTitle("提醒"), "提醒");
    RecordingMessages rec;
    rec.alertMess(QString(), "单机版无此功能！");
    // The record holds the title after the substitution, not the null one passed in.
    EXPECT_EQ(rec.records.value(0).title, "提示");
}

TEST(Messages, InputBoxConfirmsTheProposalOrAnswersFromItsQueue)
{
    RecordingMessages rec;
    EXPECT_EQ(rec.inputBox("保存分组", "分组名称：", "分组3"), std::optional<QString>("分组3"));
    rec.queueInput(QStringLiteral("早班"));
    // A queued nullopt plays the user cancelling: the call returns no text and its record carries
    // Cancel.
    rec.queueInput(std::nullopt);
    EXPECT_EQ(rec.inputBox("保存分组", "分组名称：", "分组3"), std::optional<QString>("早班"));
    EXPECT_EQ(rec.inputBox("保存分组", "分组名称：", "分组3"), std::nullopt);
    ASSERT_EQ(rec.records.size(), 3);
    EXPECT_EQ(rec.records[0].kind, "input");
    EXPECT_EQ(rec.records[0].title, "保存分组");
    EXPECT_EQ(rec.records[0].text, "分组名称：");
    EXPECT_EQ(rec.records[1].input, "早班");
    EXPECT_EQ(rec.records[1].answer, OK);
    EXPECT_EQ(rec.records[2].answer, Cancel);
}

TEST(Messages, RegistryIsNeverEmpty)
{
    setMessages(nullptr);
    setProgress(nullptr);
    // the stand-ins answer with the default button and never block
    EXPECT_EQ(messages().messageDlg("x", MsgType::Confirmation, Yes | No, No), No);
    progress().showpress(1, 2, "x");
    progress().close();

    // Shared ownership lets the test go on reading the recorder that the registry also uses.
    auto rec = std::make_shared<RecordingMessages>();
    setMessages(rec);
    AlertMess("提醒", "您的软件版本太低，此功能可能不能正常使用，如需使用此功能请联系我们。");
    ASSERT_EQ(rec->records.size(), 1);
    EXPECT_EQ(rec->records[0].title, "提醒");
    setMessages(nullptr);
}

TEST(Progress, RecorderKeepsSteps)
{
    auto rec = std::make_shared<RecordingProgress>();
    setProgress(rec);
    progress().showpress(2, 7, "正在打开集体计件....");
    EXPECT_TRUE(rec->visible);
    progress().showpress(7, 7, "读取数据....");
    progress().close();
    EXPECT_FALSE(rec->visible);
    // Only the two showpress calls leave records; close just clears visible.
    ASSERT_EQ(rec->records.size(), 2);
    EXPECT_EQ(rec->records[0].position, 2);
    EXPECT_EQ(rec->records[0].maximum, 7);
    EXPECT_EQ(rec->records[1].text, "读取数据....");
    setProgress(nullptr);
}

} // namespace

// Long passes repaint and let messages through at most every 50 ms: the first call is due, the
// next ones within the interval are not, and one after it is again.
TEST(Pacing, DueOnceAnInterval)
{
    tessik::Pacer pacer(1000);
    EXPECT_TRUE(pacer.due());
    EXPECT_FALSE(pacer.due());
    EXPECT_FALSE(pacer.due());
    // A new pacer has no interval running, so its first call is due whatever the old one had
    // counted.
    pacer = tessik::Pacer(20);
    EXPECT_TRUE(pacer.due());
    QThread::msleep(40);
    EXPECT_TRUE(pacer.due());
    // The due call just above began a new interval, so this one falls inside its 20 ms.
    EXPECT_FALSE(pacer.due());
    // After restart the next call is due at once, even though the interval has not run out.
    pacer.restart();
    EXPECT_TRUE(pacer.due());
}
