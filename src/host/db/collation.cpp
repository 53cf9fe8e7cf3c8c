// The engine's text order (see collation.h). Pure ASCII texts are compared through a table of
// the collator's own primary weights; everything else goes to ICU.
#include "collation.h"

#include <sqlite3.h>
#include <unicode/ucol.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace hostdb::collation {

namespace {

// The version marks in user_version: a file whose text columns are declared under kName with
// their indexes in this order, and a file of the engine that registered this order as NOCASE.
constexpr int kFileMark = 0x7a69;
constexpr int kNocaseMark = 0x7a68;
constexpr const char *kOldName = "NOCASE";

void (*adoptionProbe)(const char *) = nullptr;

// Characters whose place the table below knows: ASCII and the CJK Unified Ideographs block
// (every character of the names, departments and processes the host keeps).
constexpr char32_t kHanFirst = 0x4E00;
constexpr char32_t kHanLast = 0x9FFF;
constexpr std::uint32_t kIgnored = 0; // the collator skips the character
constexpr std::uint32_t kUnknown = UINT32_MAX; // not in the table: ask ICU

struct Order {
    UCollator *collator = nullptr;
    // Primary rank of each ASCII character and each character of the CJK block, in one
    // order. A character gets a rank only when it is one collation element with no accent
    // weight (so that comparing ranks one by one is what the collator does).
    std::array<std::uint32_t, 128> ascii {};
    std::vector<std::uint32_t> han;
};

// Built once; afterwards every comparison only reads it (a function-local static: no lock or
// thread-local state on the way, as std::call_once would take on every call).
const Order *buildOrder()
{
    static Order o;
    {
        UErrorCode status = U_ZERO_ERROR;
        UCollator *c = ucol_open("zh", &status); // pinyin
        if (U_FAILURE(status) || !c)
            return nullptr;
        // Secondary strength: case and width do not count, accents do (CI_AS).
        ucol_setStrength(c, UCOL_SECONDARY);
        // Latin letters and digits before Chinese, as the server sorts (ICU's Chinese order
        // puts Han first).
        status = U_ZERO_ERROR;
        ucol_setReorderCodes(c, nullptr, 0, &status);
        struct Key {
            char32_t ch;
            std::string primary, secondary;
        };
        const auto keyOf = [c](char32_t ch) {
            const UChar s[1] = { UChar(ch) };
            uint8_t buf[64];
            const int32_t n = ucol_getSortKey(c, s, 1, buf, int32_t(sizeof buf));
            Key k { ch, {}, {} };
            int32_t i = 0;
            for (; i < n && buf[i] > 1; ++i)
                k.primary += char(buf[i]); // primary weights end at the level separator 01
            for (++i; i < n && buf[i] > 1; ++i)
                k.secondary += char(buf[i]);
            return k;
        };
        const std::string common = keyOf(U'a').secondary;
        std::vector<Key> keys;
        for (char32_t ch = 0; ch < 128; ++ch)
            keys.push_back(keyOf(ch));
        for (char32_t ch = kHanFirst; ch <= kHanLast; ++ch)
            keys.push_back(keyOf(ch));
        o.han.assign(kHanLast - kHanFirst + 1, kUnknown);
        const auto slot = [](char32_t ch) -> std::uint32_t & {
            return ch < 128 ? o.ascii[ch] : o.han[ch - kHanFirst];
        };
        std::vector<Key> ranked;
        for (Key &k : keys) {
            if (k.primary.empty() && k.secondary.empty())
                slot(k.ch) = kIgnored;
            else if (!k.primary.empty() && k.secondary == common)
                ranked.push_back(std::move(k));
            else
                slot(k.ch) = kUnknown;
        }
        std::sort(ranked.begin(), ranked.end(),
            [](const Key &a, const Key &b) { return a.primary < b.primary; });
        // A weight that begins another one (a character of two elements) would not compare
        // element by element: such characters are left to ICU.
        std::vector<bool> prefixed(ranked.size(), false);
        for (std::size_t i = 0; i + 1 < ranked.size(); ++i)
            for (std::size_t j = i + 1;
                 j < ranked.size() && ranked[j].primary.size() > ranked[i].primary.size()
                 && ranked[j].primary.compare(0, ranked[i].primary.size(), ranked[i].primary) == 0;
                 ++j)
                prefixed[i] = prefixed[j] = true;
        std::uint32_t rank = 0;
        for (std::size_t i = 0; i < ranked.size(); ++i) {
            if (i == 0 || ranked[i].primary != ranked[i - 1].primary)
                ++rank;
            slot(ranked[i].ch) = prefixed[i] ? kUnknown : rank;
        }
        o.collator = c;
    }
    return o.collator ? &o : nullptr;
}

const Order *order()
{
    static const Order *const o = buildOrder();
    return o;
}

std::string_view withoutTrailingBlanks(std::string_view s)
{
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// The rank of the character at s[*i] (UTF-8), moving *i past it; kUnknown for a character
// outside the table or a malformed sequence.
std::uint32_t nextRank(const Order &o, std::string_view s, std::size_t *i)
{
    const auto b0 = static_cast<unsigned char>(s[*i]);
    if (b0 < 0x80) {
        ++*i;
        return o.ascii[b0];
    }
    // the CJK block is three bytes: E4 B8 80 .. E9 BF BF
    if (b0 >= 0xE4 && b0 <= 0xE9 && *i + 2 < s.size()) {
        const auto b1 = static_cast<unsigned char>(s[*i + 1]);
        const auto b2 = static_cast<unsigned char>(s[*i + 2]);
        if ((b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80) {
            const char32_t ch
                = (char32_t(b0 & 0x0F) << 12) | (char32_t(b1 & 0x3F) << 6) | char32_t(b2 & 0x3F);
            if (ch >= kHanFirst && ch <= kHanLast) {
                *i += 3;
                return o.han[ch - kHanFirst];
            }
        }
    }
    return kUnknown;
}

// The comparison through the table; false when a character is not in it.
bool compareByTable(const Order &o, std::string_view a, std::string_view b, int *result)
{
    std::size_t i = 0, j = 0;
    for (;;) {
        std::uint32_t wa = kIgnored, wb = kIgnored;
        while (wa == kIgnored && i < a.size())
            wa = nextRank(o, a, &i);
        while (wb == kIgnored && j < b.size())
            wb = nextRank(o, b, &j);
        if (wa == kUnknown || wb == kUnknown)
            return false;
        if (wa == kIgnored || wb == kIgnored) { // one text (or both) ended
            if (wa == kIgnored && wb == kIgnored) {
                *result = 0;
                return true;
            }
            // the rest of the longer text must be known too
            std::size_t &k = wa == kIgnored ? j : i;
            const std::string_view rest = wa == kIgnored ? b : a;
            while (k < rest.size())
                if (nextRank(o, rest, &k) == kUnknown)
                    return false;
            *result = wa == kIgnored ? -1 : 1;
            return true;
        }
        if (wa != wb) {
            // what follows must be known: a later character could combine with this one
            while (i < a.size())
                if (nextRank(o, a, &i) == kUnknown)
                    return false;
            while (j < b.size())
                if (nextRank(o, b, &j) == kUnknown)
                    return false;
            *result = wa < wb ? -1 : 1;
            return true;
        }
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
        sqlite3_strlike(
            reinterpret_cast<const char *>(pattern), reinterpret_cast<const char *>(text), escape)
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
    // The same bytes are the same text, whatever its characters (the collator says so too).
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t p = 0;
    while (p < n && a[p] == b[p])
        ++p;
    if (p == a.size() && p == b.size())
        return 0;
    // A common beginning of characters the table knows adds the same ranks to both sides: the
    // table's comparison is decided by what follows. It begins at a character's first byte.
    const auto continues = [](std::string_view s, std::size_t i) {
        return i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80;
    };
    while (p > 0 && (continues(a, p) || continues(b, p)))
        --p;
    for (std::size_t i = 0; i < p;)
        if (nextRank(*o, a, &i) == kUnknown || i > p)
            return compareByCollator(a, b);
    int result = 0;
    if (compareByTable(*o, a.substr(p), b.substr(p), &result))
        return result;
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

namespace {

bool isWordByte(unsigned char c)
{
    return c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')
        || c == '_' || c == '$';
}

bool sameWord(std::string_view a, const char *b)
{
    const std::size_t n = std::strlen(b);
    return a.size() == n && sqlite3_strnicmp(a.data(), b, int(n)) == 0;
}

// The text of a quoted name or literal ('x', "x", `x`, [x]) without its quotes.
std::string unquoted(std::string_view token)
{
    if (token.size() < 2)
        return std::string(token);
    const char close = token.front() == '[' ? ']' : token.front();
    std::string out;
    for (std::size_t i = 1; i + 1 < token.size(); ++i) {
        out += token[i];
        if (token[i] == close && close != ']' && i + 2 < token.size() && token[i + 1] == close)
            ++i; // a doubled quote
    }
    return out;
}

// A name in double quotes, a value in single quotes (the quote doubled inside).
std::string quoted(std::string_view text, char quote)
{
    std::string q(1, quote);
    for (const char ch : text) {
        q += ch;
        if (ch == quote)
            q += ch;
    }
    return q + quote;
}

std::string quotedName(std::string_view name)
{
    return quoted(name, '"');
}

bool run(sqlite3 *db, const std::string &sql)
{
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The first column of every row of a query (texts; NULL as empty).
bool column(sqlite3 *db, const std::string &sql, std::vector<std::string> *out)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        return false;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
        out->emplace_back(t ? t : "");
    }
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE;
}

int intValue(sqlite3 *db, const std::string &sql)
{
    std::vector<std::string> v;
    return column(db, sql, &v) && !v.empty() ? std::atoi(v.front().c_str()) : -1;
}

void step(const char *name)
{
    if (adoptionProbe)
        adoptionProbe(name);
}

// The re-declaration inside the caller's transaction: the schema texts, the indexes, the mark.
bool redeclareFile(sqlite3 *db, const char *schema)
{
    const std::string s = quotedName(schema);
    struct Entry {
        std::string type, name, sql;
    };
    std::vector<Entry> changed;
    {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db,
                ("SELECT type, name, sql FROM " + s + ".sqlite_master WHERE sql IS NOT NULL")
                    .c_str(),
                -1, &stmt, nullptr)
            != SQLITE_OK)
            return false;
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            const auto text = [stmt](int i) {
                const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
                return std::string(t ? t : "");
            };
            Entry e { text(0), text(1), text(2) };
            std::string now = redeclared(e.sql);
            if (now != e.sql) {
                e.sql = std::move(now);
                changed.push_back(std::move(e));
            }
        }
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE)
            return false;
    }
    step("schema");
    if (!changed.empty()) {
        // The schema table is written directly (the documented way of changing a declaration
        // that leaves the stored rows as they are); the version bump makes every handle,
        // this one included, read the schema again.
        const int version = intValue(db, "PRAGMA " + s + ".schema_version");
        int defensive = 0;
        sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, -1, &defensive);
        if (defensive)
            sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 0, nullptr);
        bool ok = version >= 0 && run(db, "PRAGMA writable_schema=ON");
        sqlite3_stmt *update = nullptr;
        ok = ok
            && sqlite3_prepare_v2(db,
                   ("UPDATE " + s + ".sqlite_master SET sql = ?1 WHERE type = ?2 AND name = ?3")
                       .c_str(),
                   -1, &update, nullptr)
                == SQLITE_OK;
        for (const Entry &e : changed) {
            if (!ok)
                break;
            sqlite3_bind_text(update, 1, e.sql.data(), int(e.sql.size()), SQLITE_STATIC);
            sqlite3_bind_text(update, 2, e.type.data(), int(e.type.size()), SQLITE_STATIC);
            sqlite3_bind_text(update, 3, e.name.data(), int(e.name.size()), SQLITE_STATIC);
            ok = sqlite3_step(update) == SQLITE_DONE && sqlite3_changes(db) == 1;
            sqlite3_reset(update);
        }
        sqlite3_finalize(update);
        ok = ok && run(db, "PRAGMA " + s + ".schema_version = " + std::to_string(version + 1));
        run(db, "PRAGMA writable_schema=OFF");
        if (defensive)
            sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        // the new texts must read: a schema that does not parse fails here
        if (!ok || intValue(db, "SELECT count(*) FROM " + s + ".sqlite_master") < 0)
            return false;
    }
    step("reindex");
    // Every index in this order is built again: those of a file whose indexes were in SQLite's
    // own order, and any that another client wrote into in its order.
    std::vector<std::string> indexes;
    if (!column(db, "SELECT name FROM " + s + ".sqlite_master WHERE type = 'index'", &indexes))
        return false;
    for (const std::string &index : indexes) {
        std::vector<std::string> collations;
        if (!column(db,
                "SELECT coll FROM pragma_index_xinfo(" + quoted(index, '\'') + ", "
                    + quoted(schema, '\'') + ") WHERE key",
                &collations))
            return false;
        bool ours = false;
        for (const std::string &c : collations)
            ours = ours || sameWord(c, kName);
        if (ours && !run(db, "REINDEX " + s + "." + quotedName(index)))
            return false;
    }
    step("mark");
    return run(db, "PRAGMA " + s + ".user_version = " + std::to_string(kFileMark));
}

} // namespace

std::string redeclared(std::string_view sql)
{
    std::string out;
    out.reserve(sql.size() + 16);
    bool afterCollate = false; // the last word was COLLATE
    std::size_t i = 0;
    const std::size_t n = sql.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(sql[i]);
        std::size_t e = i + 1;
        if (c == '-' && i + 1 < n && sql[i + 1] == '-') { // comment to the end of the line
            e = sql.find('\n', i);
            e = e == std::string_view::npos ? n : e;
            out.append(sql.substr(i, e - i));
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            e = sql.find("*/", i + 2);
            e = e == std::string_view::npos ? n : e + 2;
            out.append(sql.substr(i, e - i));
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
            out += char(c);
        } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
            const char close = c == '[' ? ']' : char(c);
            for (;;) {
                e = sql.find(close, e);
                if (e == std::string_view::npos) {
                    e = n;
                    break;
                }
                if (close != ']' && e + 1 < n && sql[e + 1] == close) {
                    e += 2; // a doubled quote
                    continue;
                }
                ++e;
                break;
            }
            const std::string_view token = sql.substr(i, e - i);
            if (afterCollate && sameWord(unquoted(token), kOldName))
                out += kName;
            else
                out.append(token);
            afterCollate = false;
        } else if (isWordByte(c)) {
            while (e < n && isWordByte(static_cast<unsigned char>(sql[e])))
                ++e;
            const std::string_view word = sql.substr(i, e - i);
            if (afterCollate && sameWord(word, kOldName))
                out += kName;
            else
                out.append(word);
            afterCollate = sameWord(word, "COLLATE");
        } else {
            out += char(c);
            afterCollate = false;
        }
        i = e;
    }
    return out;
}

void setAdoptionProbe(void (*probe)(const char *step))
{
    adoptionProbe = probe;
}

void adoptFile(sqlite3 *db, const char *schema)
{
    const int mark = intValue(db, "PRAGMA " + quotedName(schema) + ".user_version");
    if (mark == kFileMark)
        return;
    if (mark != 0 && mark != kNocaseMark)
        return; // marked by someone else: left as it is
    bool done = false;
    if (sqlite3_get_autocommit(db)) { // never inside someone's transaction
        step("begin");
        if (run(db, "BEGIN IMMEDIATE")) {
            done = redeclareFile(db, schema);
            if (done) {
                step("commit");
                done = run(db, "COMMIT");
            }
            if (!sqlite3_get_autocommit(db))
                run(db, "ROLLBACK");
        }
    }
    // A file that stays as it was (read-only, or another workstation holds the write lock
    // past the busy wait) and keeps its indexes in this order under the old name is read so
    // on this handle; the next opening tries again.
    if (!done && mark == kNocaseMark)
        sqlite3_create_collation_v2(db, kOldName, SQLITE_UTF8, nullptr, sqliteCompare, nullptr);
}

} // namespace hostdb::collation
