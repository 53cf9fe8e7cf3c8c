// The module loader: libraries without the three entry points are reported and skipped;
// a user name without a GBK form is refused before it reaches a module.
#include <host/app/demoserver.h>
#include <host/app/mainform.h>
#include <host/app/pluginmodule.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Scans a folder of mixed files with PluginFolder, then opens modules by caption through a
// MainForm on a demo server. Failures come back as texts, in a list from the scan and in an error
// string from the form, and the tests check those texts together with what was loaded or shown.
TEST(PluginFolder, SkipsLibrariesThatAreNoModules)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(QStringLiteral(KORVEX_BUILD_BIN_DIR "/libhostdb.so"),
        dir.filePath(QStringLiteral("libhostdb.so"))));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TEST_PLUGIN_DIR "/testplugin.so"),
        dir.filePath(QStringLiteral("testplugin.so"))));
    QFile text(dir.filePath(QStringLiteral("readme.txt")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a library");
    text.close();

    QStringList problems;
    const auto modules = payrollhost::PluginFolder::scan(dir.path(), &problems);
    ASSERT_EQ(modules.size(), 1u);
    EXPECT_EQ(modules[0]->caption(), QStringLiteral("测试插件"));
    // The caption is the part of the raw text before the comma.
    EXPECT_EQ(modules[0]->rawCaption(), QStringLiteral("测试插件,f_jijm"));
    // Three files give one module and one problem: the library without ShowDLLForm is reported,
    // the text file is passed over silently.
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].contains(QStringLiteral("ShowDLLForm"))) << problems[0].toStdString();
    EXPECT_TRUE(payrollhost::PluginFolder::scan(dir.filePath("missing")).empty());
}

TEST(PluginFolder, UserNameWithoutGbkFormIsRefused)
{
    QTemporaryDir dir;
    auto conn = payrollhost::DemoServer::create(dir.path(), hostdb::Dialect::Desktop, false);
    ASSERT_TRUE(conn);
    // The four bytes after 王 are one character beyond GBK's range.
    payrollhost::MainForm form(std::move(conn), QString::fromUtf8("王\xF0\x9F\x98\x80"));
    form.loadPlugins(QStringLiteral(TEST_PLUGIN_DIR));
    QString error;
    EXPECT_FALSE(form.openModule(QStringLiteral("测试插件"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("无法传给模块"))) << error.toStdString();
    // A count of zero shows that the refusal came before the module showed its form.
    EXPECT_EQ(form.module(QStringLiteral("测试插件"))->showCount(), 0);
    EXPECT_FALSE(form.openModule(QStringLiteral("没有的模块"), &error));
    EXPECT_FALSE(form.unloadModule(QStringLiteral("没有的模块"), &error));
}

} // namespace
