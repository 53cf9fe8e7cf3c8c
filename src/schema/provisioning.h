#pragma once
// Provisioning: the plug-in's tables, the columns it adds to host tables, its field
// dictionary rows and the upgrade of an older attendance table. Every step tests the
// database first, so a second run changes nothing.

#include <context/context.h>

#include <QString>
#include <QStringList>

#include <functional>

namespace korvex {

class Provisioning {
public:
    // A statement the database refused, with the engine's text.
    struct Failure {
        QString statement;
        QString error;
    };
    struct Report {
        QList<Failure> failures;
        QStringList steps; // the steps that changed something ("1", "2", ...)
        bool ok() const { return failures.isEmpty(); }
    };

    // Runs every step in order on the context's connection. `itemsSetup` is the allocation
    // items setup of the active page with the building of its panel (the allocation pages
    // provide it; empty: skipped). Messages go through tessik::messages().
    static Report run(PluginContext &ctx, const std::function<void()> &itemsSetup);

    // The batch header's remark column GP_memo ("备注"), made when it is missing; true when it
    // exists afterwards. Made only when a batch needs it (the exact-sum option's note).
    static bool ensureBatchRemark(PluginContext &ctx);

    // The one message that lists the refused statements of a run (each with the engine's
    // text); the caller shows it and leaves the provisioning key unwritten.
    static QString failureText(const Report &report);

    // The two messages of steps 1 and 2, and the one of step 10.
    static QString coefficientMessage();
    static QString batchTableMessage();
    static QString attendanceTitle();
    static QString attendanceMessage();
};

} // namespace korvex
