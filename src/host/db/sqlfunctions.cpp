#include "translator.h"

#include <sqlite3.h>

namespace hostdb {

void registerSqlFunctions(void *db)
{
    Q_UNUSED(db);
}

} // namespace hostdb
