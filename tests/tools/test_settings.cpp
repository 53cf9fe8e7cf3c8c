// The per-user settings file, configuration parameters, checksums, versions and help.

#include "toolstest.h"

#include <QDir>
#include <QFile>
#include <QSettings>

using namespace tessik;
using toolstest::ToolsTest;

namespace {

// Checks settings kept in an ini file, parameters kept in the tempconfig table, CRC-32 checksums
// with the version text built from them, and the opening of help pages. The ini tests need no
// database, while the parameter and help tests build on the database fixture with its message
// recorder. inistring reads or writes according to a mode word, whereas the GetConfigPara
// functions write when given a value and read when it is empty. The settings folder and the help
// opener are shared state outside the fixtures, so each fixture that replaces one resets it in
// TearDown.
class IniFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        setSettingsFolder(m_dir.path());
    }
    // The reset keeps later code from being pointed at a folder that is deleted together with
    // m_dir.
    void TearDown() override { setSettingsFolder(QString()); }
    QTemporaryDir m_dir;
};

TEST_F(IniFile, RoundTripWithChineseSectionsAndKeys)
{
    const QString file = QStringLiteral("Usertem.ini");
    EXPECT_EQ(inistring("display", "f_rfyr.Rowheight", "0", file, "read"), "0"); // default
    struct Case {
        QString section, key, value;
    };
    // The values include characters with a meaning of their own in ini files, such as "=", ";" and
    // quotes. "General" is a special case because QSettings files keys without a group under that
    // heading.
    const QList<Case> cases = {
        { "display", "f_rfyr.Rowheight", "24" },
        { "display", "F_GroupPW.Rowheight", "30" },
        { "显示", "出勤.行高", "二十" },
        { "display", "key with spaces", "a=b;c,d'e\"f" },
        { "General", "g", "top" },
    };
    // All writes come before the first read, so an entry that overwrote another would show up
    // below.
    for (const Case &c : cases)
        EXPECT_EQ(inistring(c.section, c.key, c.value, file, "write"), c.value);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        EXPECT_EQ(inistring(c.section, c.key, "default", file, "read"), c.value);
    }
    // the file is where the settings folder says, and another reader sees the values
    const QString path = m_dir.path() + "/Usertem.ini";
    ASSERT_TRUE(QFile::exists(path));
    // The section becomes the QSettings group and the key follows after a slash, which gives
    // "显示/出勤.行高".
    QSettings other(path, QSettings::IniFormat);
    EXPECT_EQ(other.value("显示/出勤.行高").toString(), "二十");
    // the same key in another section is another value
    EXPECT_EQ(inistring("other", "f_rfyr.Rowheight", "none", file, "read"), "none");
}

TEST_F(IniFile, FileNameIsCutToItsNameAndModesAreChecked)
{
    // The folders in the name are dropped, so the write lands in the settings folder and not two
    // levels above it.
    inistring("display", "k", "1", "../../elsewhere/Usertem.ini", "write");
    EXPECT_TRUE(QFile::exists(m_dir.path() + "/Usertem.ini"));
    // The mode is compared without case: the stored "1" comes back, not the default "0".
    EXPECT_EQ(inistring("display", "k", "0", "Usertem.ini", "READ"), "1");
    // An unknown mode hands back the value passed in and stores nothing, so the read that follows
    // still gives "1".
    EXPECT_EQ(inistring("display", "k", "5", "Usertem.ini", "erase"), "5");
    EXPECT_EQ(inistring("display", "k", "0", "Usertem.ini", "read"), "1");
    EXPECT_EQ(inistring("display", "", "x", "Usertem.ini", "write"), "x");
}

class ConfigParameters : public ToolsTest { };

TEST_F(ConfigParameters, ReadBackWhatWasWritten)
{
    // A parameter without a row reads as 0 in the whole-number form and as empty text in the
    // string form.
    EXPECT_EQ(GetConfigParaI("jj_checkvalue", "", conn()), 0); // not there yet
    EXPECT_EQ(GetConfigParaS("ChuQin", "", conn()), "");

    struct Case {
        QString key, value;
        int asInt;
    };
    // asInt is what the whole-number form makes of the text: "7.5" is cut to 7, and text that is
    // no number gives 0.
    const QList<Case> cases = {
        { "jj_checkvalue", "1", 1 },
        { "ChuQin", "8", 8 },
        { "Chunqin_JJ", "0", 0 },
        { "CQSync", "姓名=ry_name;部门=dept_name", 0 },
        { "UF_Account", "3", 3 },
        { "GWLEdit7", "7.5", 7 },
        { "RB_TypeA", "1", 1 },
    };
    for (const Case &c : cases)
        GetConfigParaS(c.key, c.value, conn());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        EXPECT_EQ(GetConfigParaS(c.key, "", conn()), c.value);
        EXPECT_EQ(GetConfigParaStr(c.key, "", conn()), c.value);
        EXPECT_EQ(GetConfigParaI(c.key, "", conn()), c.asInt);
        EXPECT_EQ(
            GetSqli("select count(*) from tempconfig where key_name=?", conn(), { c.key }), 1);
    }
    // a second write replaces the value, still one row; the whole number is in key_index
    EXPECT_EQ(GetConfigParaI("jj_checkvalue", "0", conn()), 0);
    // A missing row would read as 0 too, so it is the row count below that shows the value was
    // replaced and not removed.
    EXPECT_EQ(GetConfigParaI("jj_checkvalue", "", conn()), 0);
    EXPECT_EQ(GetSqli("select count(*) from tempconfig where key_name='jj_checkvalue'", conn()), 1);
    EXPECT_EQ(GetSqli("select key_index from tempconfig where key_name='ChuQin'", conn()), 8);
}

TEST_F(ConfigParameters, RemovedByDeletingTheRow)
{
    GetConfigParaS("CQSync", "a=b", conn());
    // Passing an empty value means reading, so a parameter cannot be cleared through these
    // functions; its row has to be deleted.
    EXPECT_EXEC(conn(), QStringLiteral("delete from tempconfig where key_name='CQSync'"));
    EXPECT_EQ(GetConfigParaS("CQSync", "", conn()), "");
    EXPECT_EQ(GetConfigParaI("CQSync", "", conn()), 0);
}

TEST_F(ConfigParameters, AFailedWriteIsTold)
{
    EXPECT_EXEC(conn(), QStringLiteral("drop table tempconfig"));
    // The caller gets its own value back even though nothing was stored, so the message is what
    // reveals the failure.
    EXPECT_EQ(GetConfigParaI("jj_checkvalue", "1", conn()), 1);
    ASSERT_EQ(msgs().records.size(), 1);
    EXPECT_EQ(msgs().records.first().text, "参数jj_checkvalue保存失败！");
    EXPECT_EQ(GetConfigParaI("jj_checkvalue", "", conn()), 0);
}

TEST_F(ConfigParameters, RowsWrittenByStatementsAreRead)
{
    // This row fills key_index and no text value, so the whole-number form has to be able to
    // answer from key_index.
    EXPECT_EXEC(conn(),
        QStringLiteral("insert into tempconfig (key_name,key_index) values ('checkvalues',1)"));
    EXPECT_EQ(GetConfigParaI("checkvalues", "", conn()), 1);
}

TEST_F(ConfigParameters, HostileKeysAndValues)
{
    for (const QString &v : toolstest::hostileValues()) {
        SCOPED_TRACE(v.toStdString());
        GetConfigParaS(v, v, conn());
        EXPECT_EQ(GetConfigParaS(v, "", conn()), v);
    }
    EXPECT_TRUE(TableExists("f_jijm", conn()));
    // One row for each value shows that no key was taken for another, "%_*?" included.
    EXPECT_EQ(
        GetSqli("select count(*) from tempconfig", conn()), toolstest::hostileValues().size());
}

TEST(Checksums, Crc32OfKnownBytesAndFiles)
{
    // CBF43926 is the well-known check value of CRC-32 for the digits 1 to 9.
    EXPECT_EQ(crc32(QByteArray("123456789")), 0xCBF43926u);
    EXPECT_EQ(crc32(QByteArray()), 0u);
    // in pieces as in one
    EXPECT_EQ(crc32(QByteArray("6789"), crc32(QByteArray("12345"))), 0xCBF43926u);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir().mkpath(dir.path() + "/Plugins");
    const QString path = dir.path() + "/Plugins/korvex.so";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("123456789");
    f.close();
    EXPECT_EQ(GetCRC32FileStr(path), "CBF43926");
    // Backslashes are accepted as separators, so Windows-style paths name the same file.
    EXPECT_EQ(GetCRC32FileStr(dir.path() + "\\Plugins\\korvex.so"), "CBF43926");
    EXPECT_EQ(GetBuildVersion(path), "1.0.0.CBF43926");

    // a file with a leading zero in its checksum keeps all 8 digits
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Closing straight after truncating leaves an empty file, whose checksum is 0 as shown above.
    f.close();
    EXPECT_EQ(GetCRC32FileStr(path), "00000000");

    // Empty text sets a missing file apart from an empty one, which gives "00000000". The version
    // then ends after "1.0.0", without a trailing dot.
    EXPECT_EQ(GetCRC32FileStr(dir.path() + "/missing.so"), "");
    EXPECT_EQ(GetCRC32FileStr(""), "");
    EXPECT_EQ(GetBuildVersion(dir.path() + "/missing.so"), "1.0.0");
}

TEST(Checksums, LargeFileInChunks)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/big.bin";
    QByteArray bytes;
    // The cast wraps, and since 7 is odd the pattern runs through all 256 byte values before it
    // repeats.
    for (int i = 0; i < 300000; ++i)
        bytes.append(char(i * 7));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    // The expected text comes from one pass over the bytes in memory, padded to eight digits, so
    // reading the file must not lose or repeat bytes.
    EXPECT_EQ(GetCRC32FileStr(path),
        QStringLiteral("%1").arg(crc32(bytes), 8, 16, QLatin1Char('0')).toUpper());
}

// Replaces the help opener with one that notes the path and reports success, so tests can see what
// would be opened without starting a viewer.
class Help : public ToolsTest {
protected:
    void SetUp() override
    {
        ToolsTest::SetUp();
        setHelpOpener([this](const QString &file) {
            m_opened << file;
            return true;
        });
    }
    void TearDown() override
    {
        // The opener holds a pointer to this fixture and must be gone before the fixture is
        // destroyed.
        setHelpOpener({});
        ToolsTest::TearDown();
    }
    QStringList m_opened;
};

TEST_F(Help, OpensThePageBesideTheHelpFile)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + "/help");
    QFile page(dir.path() + "/help/计件批量.html");
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html></html>");
    page.close();

    const QString file = HtmlHelp(nullptr, dir.path() + "/help.chm::/计件批量.html", 0, 0);
    // Canonical paths are compared because the same file can be spelled differently, for example
    // through a linked temporary folder.
    EXPECT_EQ(QFileInfo(file).canonicalFilePath(), QFileInfo(page).canonicalFilePath());
    ASSERT_EQ(m_opened.size(), 1);
    EXPECT_TRUE(msgs().records.isEmpty());
    // the original form with a backslash before the chm name
    EXPECT_FALSE(HtmlHelp(nullptr, dir.path() + "\\help.chm::/计件批量.html", 0, 0).isEmpty());
}

TEST_F(Help, MissingPageIsToldAndNothingOpens)
{
    // The temporary folder stays empty, so there is no page to find beside the named help file.
    QTemporaryDir dir;
    EXPECT_EQ(HtmlHelp(nullptr, dir.path() + "/help.chm::/没有这页.html", 0, 0), "");
    EXPECT_TRUE(m_opened.isEmpty());
    ASSERT_EQ(msgs().records.size(), 1);
    EXPECT_EQ(msgs().records.first().title, "提示：");
    EXPECT_TRUE(msgs().contains("没有这页.html"));
    // a page never leaves the help folder
    EXPECT_EQ(HtmlHelp(nullptr, dir.path() + "/help.chm::/../../etc/passwd", 0, 0), "");
    EXPECT_TRUE(m_opened.isEmpty());
}

TEST_F(Help, ShippedPagesAreFound)
{
    // A value already in the environment wins; otherwise the variable stays set for the rest of
    // the process.
    if (qgetenv("KORVEX_DATA_DIR").isEmpty())
        qputenv("KORVEX_DATA_DIR", KORVEX_SOURCE_DIR "/data");
    QTemporaryDir dir;
    // The folder named here holds no help pages, so the page has to come from the data folder.
    EXPECT_FALSE(HtmlHelp(nullptr, dir.path() + "/help.chm::/计件批量.html", 0, 0).isEmpty());
    EXPECT_EQ(m_opened.size(), 1);
}

} // namespace
