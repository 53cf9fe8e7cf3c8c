#pragma once
// The clerk's own share options, in the options panel of the personnel lists (Panel16) and
// stored per user in the settings file "Usertem.ini" (section "options", key user + "." +
// option): "尾差分配" (exact-sum shares, key WCFP) and "生成工资前预览" (the wages shown and asked
// before F4 writes them, key GZYL). Both off unless the user ticked them.

#include <context/context.h>

#include <QObject>

class QCheckBox;
class QWidget;

namespace korvex {

class ShareOptions : public QObject {
    Q_OBJECT
public:
    ShareOptions(PluginContext &ctx, QWidget *optionsPanel, QObject *parent = nullptr);

    // Reads the current user's choices (every opening: the user may be another).
    void load();
    bool exactSums() const;
    bool previewWages() const;
    QCheckBox *exactBox() const { return m_exact; }        // CheckBox_WCFP
    QCheckBox *wagesBox() const { return m_wages; }        // CheckBox_GZYL

    static QString settingKey(const QString &user, const char *option);

private:
    void store(const char *option, bool on);

    PluginContext &m_ctx;
    QCheckBox *m_exact = nullptr;
    QCheckBox *m_wages = nullptr;
};

} // namespace korvex
