#pragma once
// What no statement text may do, checked before the translation rewrites it: a NUL in the
// text, statements and functions that reach the engine's files, settings or extensions
// (attach, detach, pragma, vacuum, load_extension). And the recursion limit of common table
// expressions, which the embedded engine does not have.

#include "translator_p.h"

namespace hostdb::translate {

// The refusal of a whole text (a NUL character); empty when the text may be read.
QString refusedText(const QString &sql);

// Refuses a statement that reaches the engine itself. Returns false with ctx.error set.
bool refuseEngineControl(const Tokens &t, Context &ctx);

// Recursive common table expressions stop after 100 levels, or after the levels
// `option (maxrecursion n)` allows (0: no limit); the option clause is taken out. Works on
// the translated tokens of one statement. Returns false with ctx.error set.
bool limitRecursion(Tokens &t, Context &ctx);

// The error text when the engine refused `what` (ATTACH, PRAGMA, ...) in a statement text.
QString refusedByEngine(const QString &what);

// The error text when a recursive common table expression exceeds `levels`.
QString recursionExhausted(qint64 levels);

} // namespace hostdb::translate
