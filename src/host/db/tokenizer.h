#pragma once
// Tokens of a T-SQL or Access statement text. The translator works on these, never on the raw
// text: a keyword inside a string literal or a bracketed name is never touched.

#include <QList>
#include <QString>

namespace hostdb::sqltok {

enum class TokenType {
    Word, // identifier or keyword: letters, digits, _, @, $, # (after the first letter)
    Bracketed, // [name]; text is the name without brackets, ]] unescaped
    Quoted, // "name" (T-SQL identifier, Access string); text without quotes, "" unescaped
    String, // 'text'; text without quotes, '' unescaped
    NString, // N'text'; text without prefix and quotes
    Date, // #...# date literal; text between the hashes
    Number, // 12, 1.5, 1e3, 0x1F
    Param, // ? or :name
    Op, // operators and punctuation: ( ) , . + - * / % = <> != <= >= < > & | ^ ~ !
    Semicolon
};

struct Token {
    TokenType type = TokenType::Word;
    QString text;
    QString space; // whitespace and comments before the token, as written
    int pos = 0; // offset of the token in the source text

    bool isWord(QLatin1String w) const
    {
        return type == TokenType::Word && text.compare(w, Qt::CaseInsensitive) == 0;
    }
    bool isOp(QLatin1String o) const { return type == TokenType::Op && text == o; }
    bool isOp(char c) const
    {
        return type == TokenType::Op && text.size() == 1 && text[0] == QLatin1Char(c);
    }
    bool isName() const
    {
        return type == TokenType::Word || type == TokenType::Bracketed || type == TokenType::Quoted;
    }
};

struct TokenList {
    bool ok = true; // false: unbalanced quote, bracket, comment or date literal
    QList<Token> tokens;
    QString trailing; // whitespace and comments after the last token
};

TokenList tokenize(const QString &sql);

// The text of a token as SQLite reads it: names double-quoted, strings single-quoted.
QString render(const Token &t);
QString quoteName(const QString &name); // "name" with " doubled
QString quoteString(const QString &text); // 'text' with ' doubled

} // namespace hostdb::sqltok
