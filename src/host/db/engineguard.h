#pragma once
// The engine's side of the statement guard: while a statement text of a caller runs, the
// engine refuses to attach or detach files, to run pragmas (also as table functions), to
// vacuum and to load extensions; its own steps (schema questions, attaching the databases of
// the folder, rebuilding tables) keep them. Also the function the recursion limit of common
// table expressions calls.

#include <QString>

struct sqlite3;

namespace hostdb::engine {

struct Guard {
    bool userText = false; // a caller's statement is being prepared or run
    QString refusal; // what the engine refused last (for the error text)
};

// Sets the authorizer and the guard's functions on a new handle; extension loading is off.
void installGuard(sqlite3 *db, Guard *guard);

// Marks the caller's statements for the life of the scope.
class UserText {
public:
    explicit UserText(Guard &guard)
        : m_guard(guard)
        , m_was(guard.userText)
    {
        m_guard.userText = true;
        m_guard.refusal.clear();
    }
    ~UserText() { m_guard.userText = m_was; }
    UserText(const UserText &) = delete;
    UserText &operator=(const UserText &) = delete;

private:
    Guard &m_guard;
    bool m_was;
};

} // namespace hostdb::engine
