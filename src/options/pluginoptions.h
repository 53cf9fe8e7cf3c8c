#pragma once
// The plug-in's option controls: "应用" of the group "按系数分摊项目" (BitBtnsClick), the
// preview of ticked items (ListView1Change), "关闭数据检测" (CheckBox4Click) on the tab "选项".

#include <context/context.h>

#include <QObject>

#include <functional>
#include <memory>

class QCheckBox;
class QWidget;

namespace korvex {

class AllocationPages;
class PersonnelLists;

class PluginOptions : public QObject {
    Q_OBJECT
public:
    // optionsTab: the personnel tab "选项" (CheckBox4 is built into it); closeWindow closes
    // the main window (after "应用").
    PluginOptions(PluginContext &ctx, AllocationPages *pages, PersonnelLists *personnel,
                  QWidget *optionsTab, std::function<void()> closeWindow, QObject *parent = nullptr);
    ~PluginOptions() override;

    void BitBtnsClick();
    void ListView1Change();
    void CheckBox4Click();
    // Open path: ticks "关闭数据检测" when the parameter "jj_checkvalue" is 1.
    void loadCheckValue();
    QCheckBox *checkValueOption() const;            // CheckBox4

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace korvex
