/*
 * Splits SQL text into tokens and writes single tokens back as SQL. tokenize walks the text once
 * with one index; blanks and comments are not tokens but are kept with the token that follows, or
 * as trailing text at the end. Quoted tokens hold their content without quotes, and render adds
 * quotes again in one uniform style, so the output can differ from the source in spelling. On
 * malformed input tokenize stops with ok set to false, leaving the tokens read so far.
 */
#include "tokenizer.h"

#include <array>

namespace hostdb::sqltok {

namespace {

bool isWordStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('@');
}

// "$" and "#" may continue a word but not start one here; names that begin with "#" are handled
// separately in tokenize.
bool isWordPart(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('@')
        || c == QLatin1Char('$') || c == QLatin1Char('#');
}

// Reads a quoted run starting at `i` (the opening quote); doubled closing quotes are kept as
// one. Returns the index after the closing quote, or -1 when it is not closed.
int readQuoted(const QString &s, int i, QChar close, QString *out)
{
    const int n = s.size();
    ++i;
    while (i < n) {
        if (s[i] == close) {
            // A doubled quote is content and the run goes on: 'it''s' yields it's. A single one
            // ends it, also when it is the last character.
            if (i + 1 < n && s[i + 1] == close) {
                out->append(close);
                i += 2;
                continue;
            }
            return i + 1;
        }
        out->append(s[i]);
        ++i;
    }
    return -1;
}

// A test of shape only: letters are allowed and at least one digit is required, but the date
// itself is not validated. An empty text fails, so the caller may read its first character
// afterwards.
bool isDateText(const QString &t)
{
    if (t.isEmpty())
        return false;
    bool digit = false;
    for (QChar c : t) {
        if (c.isDigit())
            digit = true;
        else if (!(c == QLatin1Char('-') || c == QLatin1Char('/') || c == QLatin1Char(':')
                     || c == QLatin1Char(' ') || c == QLatin1Char('.') || c.isLetter()))
            return false;
    }
    return digit;
}

} // namespace

// Shared texts for the common one-character tokens and blanks, so that tokenizing does not
// allocate a string for each of them.
const QString &sharedText(QChar c)
{
    // Built once, on first use. The index is not checked, so callers must pass a character below
    // 128. Copies of a QString share its data, which is what saves the allocation.
    static const auto table = [] {
        std::array<QString, 128> t;
        for (int i = 0; i < 128; ++i)
            t[i] = QString(QChar(i));
        return t;
    }();
    return table[c.unicode()];
}

TokenList tokenize(const QString &s)
{
    TokenList out;
    const int n = s.size();
    out.tokens.reserve(n / 3 + 4);
    int i = 0;
    int spaceStart = -1; // blanks and comments before the next token: [spaceStart, i)
    // pos must be where the token starts, since i may already be past it. The pending blanks up to
    // pos go into the token, and spaceStart is cleared so that they are not attached twice.
    auto push = [&](TokenType type, QString text, int pos) {
        Token t;
        t.type = type;
        t.text = std::move(text);
        if (spaceStart >= 0) {
            const int len = pos - spaceStart;
            t.space = len == 1 && s[spaceStart].unicode() < 128 ? sharedText(s[spaceStart])
                                                                : s.mid(spaceStart, len);
        }
        t.pos = pos;
        out.tokens.append(std::move(t));
        spaceStart = -1;
    };
    // The order of the cases matters: comments come before operators and N'...' before words, or
    // "--" would become two minus signs and N a name.
    while (i < n) {
        const QChar c = s[i];
        // At the end next is a null character, which matches none of the tests below.
        const QChar next = i + 1 < n ? s[i + 1] : QChar();
        if (c.isSpace()) {
            if (spaceStart < 0)
                spaceStart = i;
            ++i;
            continue;
        }
        if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            // The comment ends before its line break, which the next round takes as a blank of the
            // same run.
            int e = s.indexOf(QLatin1Char('\n'), i);
            if (e < 0)
                e = n;
            if (spaceStart < 0)
                spaceStart = i;
            i = e;
            continue;
        }
        if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const int e = s.indexOf(QLatin1String("*/"), i + 2);
            if (e < 0) {
                out.ok = false;
                return out;
            }
            if (spaceStart < 0)
                spaceStart = i;
            i = e + 2;
            continue;
        }
        const int start = i;
        if (c == QLatin1Char('\'')) {
            QString text;
            i = readQuoted(s, i, QLatin1Char('\''), &text);
            if (i < 0) {
                out.ok = false;
                return out;
            }
            push(TokenType::String, text, start);
            continue;
        }
        // The quote must follow the N directly; otherwise N is read as an ordinary word.
        if ((c == QLatin1Char('N') || c == QLatin1Char('n')) && next == QLatin1Char('\'')) {
            QString text;
            i = readQuoted(s, i + 1, QLatin1Char('\''), &text);
            if (i < 0) {
                out.ok = false;
                return out;
            }
            push(TokenType::NString, text, start);
            continue;
        }
        if (c == QLatin1Char('"')) {
            QString text;
            i = readQuoted(s, i, QLatin1Char('"'), &text);
            if (i < 0) {
                out.ok = false;
                return out;
            }
            push(TokenType::Quoted, text, start);
            continue;
        }
        if (c == QLatin1Char('[')) {
            QString text;
            i = readQuoted(s, i, QLatin1Char(']'), &text);
            if (i < 0) {
                out.ok = false;
                return out;
            }
            push(TokenType::Bracketed, text, start);
            continue;
        }
        if (c == QLatin1Char(']')) {
            out.ok = false; // a closing bracket without its opening one
            return out;
        }
        if (c == QLatin1Char('#')) {
            // "#" opens either an Access date such as #2024-05-01# or a temporary table name. It
            // is a date only if the text up to the next "#" has the shape of one and starts with a
            // digit; #t1 fails that and is read as a name.
            const int e = s.indexOf(QLatin1Char('#'), i + 1);
            const QString inner = e > 0 ? s.mid(i + 1, e - i - 1) : QString();
            if (e > 0 && isDateText(inner) && inner[0].isDigit()) {
                push(TokenType::Date, inner.trimmed(), start);
                i = e + 1;
                continue;
            }
            if (next.isLetter() || next == QLatin1Char('#') || next == QLatin1Char('_')) {
                // T-SQL temporary table name #name / ##name
                int j = i + 1;
                while (j < n && isWordPart(s[j]))
                    ++j;
                push(TokenType::Word, s.mid(i, j - i), start);
                i = j;
                continue;
            }
            out.ok = false;
            return out;
        }
        // A sign is not part of the number; it becomes an operator token of its own. ".5" and "1."
        // are both accepted.
        if (c.isDigit() || (c == QLatin1Char('.') && next.isDigit())) {
            int j = i;
            if (c == QLatin1Char('0') && (next == QLatin1Char('x') || next == QLatin1Char('X'))) {
                j += 2;
                while (j < n && (s[j].isDigit() || QStringLiteral("abcdefABCDEF").contains(s[j])))
                    ++j;
            } else {
                while (j < n && s[j].isDigit())
                    ++j;
                if (j < n && s[j] == QLatin1Char('.')) {
                    ++j;
                    while (j < n && s[j].isDigit())
                        ++j;
                }
                if (j < n && (s[j] == QLatin1Char('e') || s[j] == QLatin1Char('E'))) {
                    // The exponent is taken only if a digit follows: "2e5" is one number, while in
                    // "2ex" the number ends at 2 and "ex" becomes a word.
                    int k = j + 1;
                    if (k < n && (s[k] == QLatin1Char('+') || s[k] == QLatin1Char('-')))
                        ++k;
                    if (k < n && s[k].isDigit()) {
                        j = k;
                        while (j < n && s[j].isDigit())
                            ++j;
                    }
                }
            }
            push(TokenType::Number, s.mid(i, j - i), start);
            i = j;
            continue;
        }
        if (isWordStart(c)) {
            int j = i + 1;
            while (j < n && isWordPart(s[j]))
                ++j;
            push(TokenType::Word, s.mid(i, j - i), start);
            i = j;
            continue;
        }
        if (c == QLatin1Char('?')) {
            push(TokenType::Param, sharedText(c), start);
            ++i;
            continue;
        }
        // The token text keeps the colon, as in ":id". A colon without a name after it falls
        // through to the operators.
        if (c == QLatin1Char(':') && (next.isLetter() || next == QLatin1Char('_'))) {
            int j = i + 1;
            while (j < n && (s[j].isLetterOrNumber() || s[j] == QLatin1Char('_')))
                ++j;
            push(TokenType::Param, s.mid(i, j - i), start);
            i = j;
            continue;
        }
        if (c == QLatin1Char(';')) {
            push(TokenType::Semicolon, sharedText(c), start);
            ++i;
            continue;
        }
        // Tried before the single characters, so that "<=" is one token and not "<" followed by
        // "=".
        static const QString twoChar[] = { QStringLiteral("<>"), QStringLiteral("!="),
            QStringLiteral("<="), QStringLiteral(">="), QStringLiteral("||"), QStringLiteral("!<"),
            QStringLiteral("!>") };
        bool two = false;
        if (i + 1 < n) {
            for (const QString &op : twoChar) {
                if (c == op[0] && next == op[1]) {
                    push(TokenType::Op, op, start);
                    i += 2;
                    two = true;
                    break;
                }
            }
        }
        if (two)
            continue;
        // Any character not matched above becomes an operator of one character, so unknown symbols
        // do not make tokenizing fail.
        push(TokenType::Op, c.unicode() < 128 ? sharedText(c) : QString(c), start);
        ++i;
    }
    // No token follows to carry these blanks and comments, so they are kept here for the text to
    // be put together again.
    if (spaceStart >= 0)
        out.trailing = s.mid(spaceStart);
    return out;
}

// Doubles inner quotes, the reverse of readQuoted: a"b becomes "a""b".
QString quoteName(const QString &name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QString quoteString(const QString &text)
{
    QString q = text;
    q.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// Returns the token alone; its space has to be added by the caller. [Order Details] comes out as
// "Order Details" in double quotes, and N'x' as 'x' without the prefix. The types under default
// hold their source spelling and need no quoting.
QString render(const Token &t)
{
    switch (t.type) {
    case TokenType::Bracketed:
    case TokenType::Quoted:
        return quoteName(t.text);
    case TokenType::String:
    case TokenType::NString:
        return quoteString(t.text);
    case TokenType::Date:
        return QLatin1Char('#') + t.text + QLatin1Char('#');
    default:
        return t.text;
    }
}

} // namespace hostdb::sqltok
