#include "translator.h"

namespace hostdb {

Translation Translator::translate(const QString &sql, Dialect dialect, const SchemaLookup &schema)
{
    Q_UNUSED(dialect);
    Q_UNUSED(schema);
    Translation t;
    EngineStep step;
    step.sql = sql;
    step.returnsRows = sql.trimmed().startsWith(QLatin1String("select"), Qt::CaseInsensitive);
    t.steps.append(step);
    return t;
}

} // namespace hostdb
