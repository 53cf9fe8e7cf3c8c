// Many named parameters: each value meets its name, whatever else the text holds.
#include "dbtest.h"

namespace {

class ManyParams : public dbtest::ServerTest {};

TEST_F(ManyParams, EveryValueMeetsItsName)
{
    const struct {
        const char *note;
        QString sql;
        QVariantMap values;
        const char *expected;
    } cases[] = {
        { "forty names, one repeated, keys in another case",
            [] {
                QStringList parts;
                for (int i = 0; i < 40; ++i)
                    parts << QStringLiteral(":p%1").arg(i);
                // The repeat in upper case has to take the value of :p7, which is why the expected
                // text ends in "39,7".
                parts << QStringLiteral(":P7");
                return QStringLiteral("select ") + parts.join(QStringLiteral(" || ',' || "));
            }(),
            [] {
                // These keys have an upper-case P and no colon, while the statement writes :p0 to
                // :p39, so the match has to bridge both differences. The next case uses keys with
                // the colon.
                QVariantMap m;
                for (int i = 0; i < 40; ++i)
                    m.insert(QStringLiteral("P%1").arg(i), i);
                return m;
            }(),
            "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,"
            "31,32,33,34,35,36,37,38,39,7" },
        { "names in strings, brackets and comments are no parameters",
            [] {
                QStringList parts;
                for (int i = 0; i < 20; ++i)
                    parts << QStringLiteral(":a%1").arg(i);
                // The real parameters add up to 0+1+...+19 = 190. The result is the literal ":a5",
                // then 1 from column v, then 190, hence ":a51190". A value put into the literal or
                // the bracketed alias would change that text or break the statement.
                return QStringLiteral("select ':a5' || [x:y].v || (") + parts.join(QStringLiteral(" + "))
                    + QStringLiteral(") /* :a3 */ from (select 1 as v) as [x:y] -- :a9");
            }(),
            [] {
                QVariantMap m;
                for (int i = 0; i < 20; ++i)
                    m.insert(QStringLiteral(":a%1").arg(i), i);
                return m;
            }(),
            ":a51190" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.note);
        const hostdb::QueryResult r = conn().query(c.sql, hostdb::Params(c.values));
        ASSERT_TRUE(r.ok()) << qPrintable(r.result.describe());
        // value(0) yields a default where the row or column is absent, so an empty result fails
        // the comparison instead of reading past the end.
        EXPECT_EQ(r.rows.value(0).value(0).toString(), QString::fromLatin1(c.expected));
    }
}

} // namespace
