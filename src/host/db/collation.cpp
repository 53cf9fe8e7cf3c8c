// The engine's text order (see collation.h). Pure ASCII texts are compared through a table of
// the collator's own primary weights; everything else goes to ICU.
#include "collation.h"

#include <sqlite3.h>
#include <unicode/ucol.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace hostdb::collation {

namespace {

// The version mark in user_version of a file whose indexes follow this order.
constexpr int kFileMark = 0x7a68; // "zh"

struct Order {
    UCollator *collator = nullptr;
    // Primary rank of each ASCII character; 0 = ignored by the collator (control characters).
    std::array<std::uint16_t, 128> ascii {};
};

const Order *order()
{
    static Order o;
    static std::once_flag once;
    std::call_once(once, [] {
        UErrorCode status = U_ZERO_ERROR;
        UCollator *c = ucol_open("zh", &status); // pinyin
        if (U_FAILURE(status) || !c)
            return;
        // Secondary strength: case and width do not count, accents do (CI_AS).
        ucol_setStrength(c, UCOL_SECONDARY);
        // Latin letters and digits before Chinese, as the server sorts (ICU's Chinese order
        // puts Han first).
        status = U_ZERO_ERROR;
        ucol_setReorderCodes(c, nullptr, 0, &status);
        std::vector<std::string> keys(128);
        for (int ch = 0; ch < 128; ++ch) {
            const UChar s[1] = { UChar(ch) };
            uint8_t buf[64];
            const int32_t n = ucol_getSortKey(c, s, 1, buf, int32_t(sizeof buf));
            std::string key;
            for (int32_t i = 0; i < n && buf[i] > 1; ++i)
                key += char(buf[i]); // the primary weights end at the level separator 01
            keys[ch] = key;
        }
        std::vector<std::string> distinct;
        for (const std::string &k : keys)
            if (!k.empty())
                distinct.push_back(k);
        std::sort(distinct.begin(), distinct.end(), [](const std::string &a, const std::string &b) {
            return std::memcmp(a.data(), b.data(), std::min(a.size(), b.size())) < 0
                || (std::memcmp(a.data(), b.data(), std::min(a.size(), b.size())) == 0
                    && a.size() < b.size());
        });
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        for (int ch = 0; ch < 128; ++ch) {
            if (keys[ch].empty())
                continue;
            const auto at = std::find(distinct.begin(), distinct.end(), keys[ch]);
            o.ascii[ch] = std::uint16_t(at - distinct.begin() + 1);
        }
        o.collator = c;
    });
    return o.collator ? &o : nullptr;
}

std::string_view withoutTrailingBlanks(std::string_view s)
{
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

bool isAscii(std::string_view s)
{
    for (const char ch : s)
        if (static_cast<unsigned char>(ch) >= 0x80)
            return false;
    return true;
}

int compareAscii(const Order &o, std::string_view a, std::string_view b)
{
    std::size_t i = 0, j = 0;
    for (;;) {
        while (i < a.size() && o.ascii[static_cast<unsigned char>(a[i])] == 0)
            ++i;
        while (j < b.size() && o.ascii[static_cast<unsigned char>(b[j])] == 0)
            ++j;
        const bool endA = i == a.size();
        const bool endB = j == b.size();
        if (endA || endB)
            return int(!endA) - int(!endB);
        const int wa = o.ascii[static_cast<unsigned char>(a[i])];
        const int wb = o.ascii[static_cast<unsigned char>(b[j])];
        if (wa != wb)
            return wa < wb ? -1 : 1;
        ++i;
        ++j;
    }
}

int sqliteCompare(void *, int n1, const void *p1, int n2, const void *p2)
{
    return compare(std::string_view(static_cast<const char *>(p1), std::size_t(n1)),
        std::string_view(static_cast<const char *>(p2), std::size_t(n2)));
}

// LIKE as SQLite's own (ASCII case-insensitive, % and _, optional ESCAPE). Being an
// application function it keeps the planner from turning a LIKE prefix into a range of a
// text index: that range assumes SQLite's NOCASE order.
void fnLike(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    const unsigned char *pattern = sqlite3_value_text(argv[0]);
    const unsigned char *text = sqlite3_value_text(argv[1]);
    if (!pattern || !text)
        return; // NULL
    if (sqlite3_value_bytes(argv[0])
        > sqlite3_limit(sqlite3_context_db_handle(ctx), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1)) {
        sqlite3_result_error(ctx, "LIKE or GLOB pattern too complex", -1);
        return;
    }
    unsigned int escape = 0;
    if (argc == 3) {
        const unsigned char *e = sqlite3_value_text(argv[2]);
        if (!e)
            return;
        // one character (UTF-8)
        const int bytes = sqlite3_value_bytes(argv[2]);
        int chars = 0;
        for (int i = 0; i < bytes; ++i)
            chars += (e[i] & 0xC0) != 0x80;
        if (chars != 1) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
        escape = e[0];
        if (escape >= 0x80) { // decode the one UTF-8 character
            unsigned int cp = escape & (escape >= 0xF0 ? 0x07 : escape >= 0xE0 ? 0x0F : 0x1F);
            for (int i = 1; i < bytes; ++i)
                cp = (cp << 6) | (e[i] & 0x3F);
            escape = cp;
        }
    }
    sqlite3_result_int(ctx,
        sqlite3_strlike(reinterpret_cast<const char *>(pattern),
            reinterpret_cast<const char *>(text), escape)
            == 0);
}

} // namespace

int compare(std::string_view a, std::string_view b)
{
    a = withoutTrailingBlanks(a);
    b = withoutTrailingBlanks(b);
    const Order *o = order();
    if (!o) { // no collator: the ASCII case folding of SQLite's NOCASE
        const int r = sqlite3_strnicmp(a.data(), b.data(), int(std::min(a.size(), b.size())));
        return r != 0 ? r : int(a.size() > b.size()) - int(a.size() < b.size());
    }
    if (isAscii(a) && isAscii(b))
        return compareAscii(*o, a, b);
    return compareByCollator(a, b);
}

int compareByCollator(std::string_view a, std::string_view b)
{
    a = withoutTrailingBlanks(a);
    b = withoutTrailingBlanks(b);
    const Order *o = order();
    if (!o)
        return compare(a, b);
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r = ucol_strcollUTF8(
        o->collator, a.data(), int32_t(a.size()), b.data(), int32_t(b.size()), &status);
    if (U_FAILURE(status))
        return a.compare(b) < 0 ? -1 : a.compare(b) > 0;
    return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

bool registerOn(sqlite3 *db)
{
    const bool ok = order() != nullptr;
    sqlite3_create_collation_v2(db, kName, SQLITE_UTF8, nullptr, sqliteCompare, nullptr);
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function_v2(db, "like", 2, flags, nullptr, fnLike, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "like", 3, flags, nullptr, fnLike, nullptr, nullptr, nullptr);
    return ok;
}

void adoptFile(sqlite3 *db, const char *schema)
{
    if (!sqlite3_get_autocommit(db))
        return; // never inside someone's transaction
    const std::string s = std::string("\"") + schema + "\"";
    sqlite3_stmt *stmt = nullptr;
    int mark = -1;
    if (sqlite3_prepare_v2(db, (std::string("PRAGMA ") + s + ".user_version").c_str(), -1, &stmt,
            nullptr)
            == SQLITE_OK
        && sqlite3_step(stmt) == SQLITE_ROW)
        mark = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    if (mark != 0)
        return; // already in this order, or marked by someone else: left as it is
    // The tables that carry indexes are built again in this order.
    std::vector<std::string> tables;
    stmt = nullptr;
    if (sqlite3_prepare_v2(db,
            (std::string("SELECT DISTINCT tbl_name FROM ") + s
                + ".sqlite_master WHERE type = 'index'")
                .c_str(),
            -1, &stmt, nullptr)
        == SQLITE_OK)
        while (sqlite3_step(stmt) == SQLITE_ROW)
            tables.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    std::string sql = "BEGIN IMMEDIATE;";
    for (const std::string &t : tables) {
        std::string q;
        for (const char ch : t)
            q += ch == '"' ? std::string("\"\"") : std::string(1, ch);
        sql += "REINDEX " + s + ".\"" + q + "\";";
    }
    sql += "PRAGMA " + s + ".user_version = " + std::to_string(kFileMark) + ";COMMIT;";
    // A read-only file stays as it is; it is read in this order all the same.
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK
        && !sqlite3_get_autocommit(db))
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

} // namespace hostdb::collation
