#include "summaryimport.h"
#include "tplusrules.h"

#include <host/db/dataset.h>
#include <host/db/datasource.h>
#include <host/db/transaction.h>
#include <host/tools/messages.h>
#include <host/tools/tools.h>

#include <QDateTime>
#include <QPushButton>
#include <QWidget>

namespace korvex::tplus {

namespace {

const QString kSummaryHeaders = QStringLiteral("f_UFRK_HZH");
const QString kSummaryLines = QStringLiteral("f_UFRK_HZB");

} // namespace

tessik::MyImport *summaryImportComponent(QObject *owner, QWidget *dialogParent)
{
    // Only direct children are searched, so a second call with the same owner finds the component
    // made by the first, and one of that name deeper down is not taken.
    auto *component = owner->findChild<tessik::MyImport *>(QStringLiteral("MyImport1"),
                                                           Qt::FindDirectChildrenOnly);
    if (!component) {
        component = new tessik::MyImport(owner);
        component->setObjectName(QStringLiteral("MyImport1"));
    }
    // Set on each call, because a reused component may be wanted over another dialog parent.
    component->setParentWidget(dialogParent);
    return component;
}

SummarySheetImport importSummarySheet(const PluginContext &ctx, QPushButton *fun5,
                                      hostdb::Dataset *headers, hostdb::DataSource *headerSource,
                                      const QDate &chosenDate, tessik::MyImport *component)
{
    SummarySheetImport out;
    hostdb::Connection *conn = ctx.conn;
    if (!conn || !headers || !headerSource || !component)
        return out;
    if (fun5)
        fun5->setEnabled(false);
    if (ctx.isAccess()) {
        tessik::messages().messageDlg(kAccessRefusal, tessik::MsgType::Warning, tessik::OK,
                                      tessik::OK);
        return out;
    }
    // The summary tables come from the first extraction (f_UFRK_HZB is a copy of f_UFRKB).
    if ((!tessik::TableExists(kSummaryLines, conn)
         && !tessik::TableExists(QStringLiteral("f_UFRKB"), conn))
        || !ensureSummaryTables(conn)) {
        tessik::AlertMess(QStringLiteral("提醒"), QStringLiteral("尚未提取过入库单，请先提取入库单。"));
        if (fun5)
            fun5->setEnabled(true);
        return out;
    }
    ensureSummaryBatchColumn(conn);

    // The file is chosen and read before anything is written: no write lock is held while the
    // clerk looks for the file, and a file that cannot be read makes no summary.
    component->setUserName(ctx.user);
    hostdb::Dataset probe;
    probe.setObjectName(kSummaryLines);
    probe.setConnection(conn);
    hostdb::DataSource probeSource(&probe);
    component->setDataSource(&probeSource);
    QString file;
    const bool chosen = component->askForFile(&file);
    component->setDataSource(nullptr);
    if (!chosen)
        return out;
    tessik::WorkbookData book;
    QString error;
    if (!tessik::MyImport::readFile(file, &book, &error)) {
        component->tellOutcome(tessik::MyImport::readFailure(file, error));
        return out;
    }

    // The header and its lines in one transaction: a failed import, a crash or a kill leaves
    // neither a summary without lines nor a used-up summary number.
    if (!headers->isOpen()) {
        headers->setConnection(conn);
        headers->setSql(QStringLiteral("select * from f_UFRK_HZH where ")
                        + dateTest(DateCondition::Equal, chosenDate, QStringLiteral("VoucherDate"), conn));
        if (!headers->open())
            return out;
    }
    hostdb::BatchTransaction transaction(conn);
    if (!transaction.isActive()) {
        tessik::AlertMess(QStringLiteral("提示："), QStringLiteral("数据库忙或不可写，未导入任何数据。\r")
                                                      + transaction.lastError().userMessage);
        return out;
    }
    auto giveUp = [&] {
        if (headers->isEditing())
            headers->cancel();
        transaction.rollback();
        headers->refresh();
    };
    // The new summary header, begun and saved through the dataset editor (DJNO gets its
    // automatic code).
    if (!tessik::DatasetEditor(headers, kSummaryHeaders, conn, 1)) {
        giveUp();
        return out;
    }
    const QDate day = chosenDate.isValid() ? chosenDate : QDate::currentDate();
    headers->setValue(QStringLiteral("VoucherDate"), QDateTime(day, QTime::currentTime()));
    if (headers->hasField(QStringLiteral("RKHZ_ZD")))
        headers->setValue(QStringLiteral("RKHZ_ZD"), ctx.user);
    const QString code = headers->value(QStringLiteral("DJNO")).toString();
    if (!tessik::DatasetEditor(headers, kSummaryHeaders, conn, 3)) {
        giveUp();
        return out;
    }
    qint64 id = headers->value(QStringLiteral("RKHZ_ID")).toLongLong();
    if (id <= 0)
        id = tessik::GetSqli(QStringLiteral("select max(RKHZ_ID) from f_UFRK_HZH where DJNO=?"),
                             conn, { headers->value(QStringLiteral("DJNO")).isNull()
                                         ? QVariant(code) : headers->value(QStringLiteral("DJNO")) });
    if (id <= 0) {
        giveUp();
        return out;
    }
    out.started = true;

    // The lines of the new summary, as a query named after its table, under the header list.
    {
        hostdb::Dataset lines;
        lines.setObjectName(kSummaryLines);
        lines.setConnection(conn);
        lines.setMasterSource(headerSource);
        lines.setSql(QStringLiteral("select * from f_UFRK_HZB where RKHZ_ID=:RKHZ_ID "));
        lines.setParam(QStringLiteral("RKHZ_ID"), id);
        lines.open();
        hostdb::DataSource source(&lines);
        component->setDataSource(&source);
        component->setRequiredFields({ QStringLiteral("InventoryCode"),
                                       QStringLiteral("ReceiveQuantity") });
        component->setPositiveFields({ QStringLiteral("ReceiveQuantity") });
        out.import = component->importWorkbook(book);
        out.import.file = file;
        component->setDataSource(nullptr);
    }

    // Nothing came in: the header goes with the transaction, and its number with it.
    if (out.import.stored <= 0) {
        giveUp();
    } else if (!transaction.commit()) {
        out.import.stored = 0;
        out.import.error = QStringLiteral("保存失败，未导入任何数据。\r") + transaction.lastError().userMessage;
        headers->refresh();
    } else {
        out.headerId = id;
        headers->refresh();
        headers->locate(QStringLiteral("RKHZ_ID"), id);
    }
    component->tellOutcome(out.import);
    return out;
}

} // namespace korvex::tplus
