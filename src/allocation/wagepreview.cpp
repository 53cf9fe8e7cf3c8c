/*
 * Asks the clerk to confirm before the wages of a batch are written, and builds the table behind
 * the question's details. ask() decides whether a question is due, counts the records and hands
 * the message box a maker for the panel; the maker calls model(), which reads the batch and
 * compares the workers' wages with those of the processes. Sums are kept as whole Money units, so
 * they add up without floating-point drift.
 */
#include "wagepreview.h"

#include "previewtable.h"
#include "shareoptions.h"

#include <host/db/connection.h>
#include <host/db/types.h>
#include <host/tools/messages.h>

#include <memory>

namespace korvex::wagepreview {

namespace {

using hostdb::Money;

// Null and unreadable values count as 0 in a sum. A caller that must tell them from a real 0
// passes `present`, as the cells do to stay blank.
std::int64_t unitsOf(const QVariant &v, bool *present = nullptr)
{
    Money m;
    const bool ok = v.isValid() && !v.isNull() && Money::fromString(v.toString(), &m);
    if (present)
        *present = ok;
    return ok ? m.units() : 0;
}

QVariant money(std::int64_t units)
{
    return QVariant::fromValue(Money::fromUnits(units));
}

} // namespace

QString questionText(int records)
{
    return QStringLiteral("确定审核并生成工资吗？\r将生成%1条计件工资记录。").arg(records);
}

PreviewModel *model(PluginContext &ctx, const QVariant &batch, QStringList *heading)
{
    hostdb::Connection *conn = ctx.conn;
    // The cell callback and the wage sum address these fields by position, so their order must
    // match the columns below.
    const hostdb::QueryResult people = conn->query(
        QStringLiteral("select o.ip_gsxu,p.ry_no,p.ry_name,p.chuqin,p.CQGZ from F_UFRKDJ_P p,F_UFRKDJ o "
                       "where p.DJP_ID=o.DJP_ID and o.GP_ID=? order by o.DJP_ID,p.ry_no"),
        { batch });
    // Read apart from the workers because the join repeats an output for each of them: a gxrx of
    // 100 with three workers would add up to 300. Outputs without workers count here too.
    const hostdb::QueryResult outputs = conn->query(
        QStringLiteral("select gxrx from F_UFRKDJ where GP_ID=?"), { batch });
    // Held by shared pointer because the cell callback still needs the rows after this function
    // has returned.
    auto rows = std::make_shared<QList<QVariantList>>(people.rows);
    std::int64_t wages = 0, processes = 0;
    for (const QVariantList &r : *rows)
        wages += unitsOf(r.value(4));
    for (const QVariantList &o : outputs.rows)
        processes += unitsOf(o.value(0));
    const QList<PreviewModel::Column> columns = { { QStringLiteral("工序"), false },
        { QStringLiteral("人员编号"), false }, { QStringLiteral("姓名"), false },
        { QStringLiteral("出勤"), true }, { QStringLiteral("日薪"), true } };
    auto cell = [rows](int r, int c) -> QVariant {
        const QVariantList &row = (*rows)[r];
        switch (c) {
        case 3:
        case 4: {
            bool present = false;
            const std::int64_t u = unitsOf(row.value(c), &present);
            return present ? money(u) : QVariant();
        }
        default:
            return row.value(c).toString();
        }
    };
    // The difference is workers minus processes: 300 against 299.5 gives 0.5, and a negative value
    // means the workers got less.
    const QList<QVariantList> closing = {
        { QVariant(), QStringLiteral("合计"), QVariant(), QVariant(), money(wages) },
        { QVariant(), QStringLiteral("工序工资合计"), QVariant(), QVariant(), money(processes) },
        { QVariant(), QStringLiteral("差额"), QVariant(), QVariant(), money(wages - processes) },
    };
    // Without a heading to fill, this query is skipped. Reading through value() gives blanks when
    // the batch has no header row.
    if (heading) {
        const hostdb::QueryResult head
            = conn->query(QStringLiteral("select GP_NO,riqi from F_GroupPW where GP_ID=?"), { batch });
        *heading = { QStringLiteral("单据 ") + head.rows.value(0).value(0).toString() + QStringLiteral("    日期 ")
                + head.rows.value(0).value(1).toDate().toString(QStringLiteral("yyyy-MM-dd"))
                + QStringLiteral("    记录 %1条").arg(rows->size()),
            QStringLiteral("日薪合计 %1，工序工资合计(gxrx) %2，差额 %3")
                .arg(Money::fromUnits(wages).toString(), Money::fromUnits(processes).toString(),
                    Money::fromUnits(wages - processes).toString()) };
    }
    return new PreviewModel(columns, int(rows->size()), cell, closing);
}

bool ask(PluginContext &ctx, const QVariant &batch, const ShareOptions *options)
{
    // With the option off, or without a connection or batch to preview, F4 goes on unasked.
    if (!options || !options->previewWages() || !ctx.conn || batch.isNull())
        return true;
    const int records = int(ctx.conn
            ->query(QStringLiteral("select count(*) from F_UFRKDJ_P where DJP_ID in "
                                   "(select DJP_ID from F_UFRKDJ where GP_ID=?)"),
                { batch })
            .rows.value(0)
            .value(0)
            .toLongLong());
    tessik::MessageDetails details;
    PluginContext *context = &ctx;
    // The batch is captured by value but the context only by pointer, so the context must outlive
    // any call of the maker.
    details.make = [context, batch](QWidget *parent) -> QWidget * {
        QStringList heading;
        PreviewModel *m = model(*context, batch, &heading);
        return new PreviewPanel(QStringLiteral("审核并生成工资明细"), heading, m, QStringLiteral("WagePreview"),
                                parent);
    };
    // Any answer other than Yes keeps F4 from going on.
    return tessik::messages().questionWithDetails(questionText(records), tessik::MsgType::Confirmation,
               tessik::Yes | tessik::No, tessik::Yes, details)
        == tessik::Yes;
}

} // namespace korvex::wagepreview
