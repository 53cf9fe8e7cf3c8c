// The option controls of the allocation pages: 应用 of the allocation items, the preview of
// ticked items, 关闭数据检测, and the personnel source stored per page.

#include <personnel/roomsfixture.h>

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>

using namespace roomstest;

namespace {

// Finds the item by its exact caption. The assertion leaves only this helper when the caption is
// missing: the failure is recorded and the calling test runs on.
void tick(Rooms &r, const QString &caption, bool on)
{
    const auto found = r.pages->itemsList()->findItems(caption, Qt::MatchExactly);
    ASSERT_FALSE(found.isEmpty()) << caption.toStdString();
    found.first()->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// The key is bound as a parameter; the column is a name, which can't be bound, so it is placed
// into the statement text.
QString stored(Rooms &r, const QString &key, const char *column)
{
    return scalar(r.conn(), QString("select %1 from tempconfig where key_name=:k").arg(column),
        hostdb::Params(QVariantMap { { "k", key } }));
}

// The first apply finds no rows for page 4 and adds them, the second must change those same rows.
// Applying also asks for one close of the module and shows one warning.
TEST(PluginOptions, ApplyInsertsThenUpdatesThePageItemsAndSource)
{
    Rooms r;
    r.page(4);
    tick(r, "数量", true);
    r.personnel->setPersonSource(1);
    r.pages->applyButton()->click();
    EXPECT_EQ(stored(r, "F_jijm_XSCQFT", "gridwidth"), "数量,");
    EXPECT_EQ(stored(r, "Person_type4", "key_index"), "1");
    EXPECT_EQ(r.closes, 1);
    ASSERT_EQ(r.messages->records.size(), 1);
    EXPECT_EQ(r.messages->records[0].text,
        "设置已保存，必须关闭计件工资模块，\r以便刷新数据结构，确定后软件会关闭集体计件。\r"
        "请退出计件工资模块重进。");
    EXPECT_EQ(r.messages->records[0].type, tessik::MsgType::Warning);

    tick(r, "金额", true);
    r.personnel->setPersonSource(0);
    r.options->BitBtnsClick();
    EXPECT_EQ(stored(r, "F_jijm_XSCQFT", "gridwidth"), "数量,金额,");
    EXPECT_EQ(stored(r, "Person_type4", "key_index"), "0");
    // Two keys and two rows after two applies: a second insert would have raised the count.
    EXPECT_EQ(scalar(r.conn(),
                  "select count(*) from tempconfig where key_name in "
                  "('F_jijm_XSCQFT','Person_type4')"),
        "2");

    // The next page switch reads what was stored.
    r.page(0);
    // Page 0 comes in between so that entering page 4 is a real switch, which builds the panel
    // from the stored captions.
    r.page(4);
    EXPECT_NE(r.pages->itemsPanel()->editor("ip_uuld"), nullptr);
    EXPECT_NE(r.pages->itemsPanel()->editor("jjje"), nullptr);
}

// Taking the last tick away must overwrite the stored "数量," and not leave it in place.
TEST(PluginOptions, ApplyWithNothingTickedStoresAnEmptyList)
{
    Rooms r(kAdmin, [](hostdb::Connection *c) { setPageItems(c, "F_jijm_XSFT", "数量,"); });
    r.page(2);
    tick(r, "数量", false);
    r.options->BitBtnsClick();
    EXPECT_EQ(stored(r, "F_jijm_XSFT", "gridwidth"), "");
    EXPECT_EQ(stored(r, "Person_type2", "key_index"), "0");
}

// The preview shows the editor but ties it to no data, so ticking alone touches no record.
TEST(PluginOptions, TickingPreviewsTheItemsPanel)
{
    Rooms r;
    r.page(2);
    EXPECT_TRUE(r.pages->itemsPanel()->editors().isEmpty());
    tick(r, "单价", true);
    ASSERT_EQ(r.pages->itemsPanel()->editors().size(), 1);
    EXPECT_NE(r.pages->itemsPanel()->editor("ip_djjw"), nullptr);
    EXPECT_EQ(r.pages->itemsPanel()->dataSource(), nullptr);
}

TEST(PluginOptions, CheckValueIsStoredAndReadBack)
{
    Rooms r;
    QCheckBox *box = r.options->checkValueOption();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "关闭数据检测");
    EXPECT_EQ(box->parentWidget(), r.pc2->widget(4));
    box->click();
    EXPECT_EQ(tessik::GetConfigParaS("jj_checkvalue", "", r.conn()), "1");
    // setChecked changes the box without a click, so the stored "1" stays and loading must bring
    // the tick back.
    box->setChecked(false);
    r.options->loadCheckValue();
    EXPECT_TRUE(box->isChecked());
    box->click();
    EXPECT_EQ(tessik::GetConfigParaS("jj_checkvalue", "", r.conn()), "0");
    r.options->loadCheckValue();
    EXPECT_FALSE(box->isChecked());
}

} // namespace
