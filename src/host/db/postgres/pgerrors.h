#pragma once
// Server errors of PostgreSQL (SQLSTATE) as the message texts of the server the statements
// were written for, which the modules already show. One place for all of them.

#include "../types.h"

namespace hostdb::pg {

// A failure with code "locked" (lock wait past the timeout), "interrupted" (cancelled),
// "deadlock", "conflict" (serialization), "connect" (connection lost) or "engine", the mapped
// message as engineMessage (the server's own text where no mapping is known).
DbResult serverError(const QString &sqlState, const QString &message, const QString &callerSql,
    Dialect dialect);

} // namespace hostdb::pg
