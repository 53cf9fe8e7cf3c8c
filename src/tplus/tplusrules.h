#pragma once
// The T+ stock-in interface without windows: reading the ERP account list, fetching the
// stock-in vouchers of a date into f_UFRKH/f_UFRKB, summarising free lines into
// f_UFRK_HZH/f_UFRK_HZB, the summary line query with the user's rights, choosing lines for a
// page 7 batch, merging and the three deletions.

#include <context/context.h>

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

namespace hostdb { class Dataset; }

namespace korvex::tplus {

// ComboBoxTj: "等于", "大于", "小于".
enum class DateCondition { Equal = 0, Greater = 1, Less = 2 };
// Panel14: none ticked, "未处理", "已处理", "全部".
enum class StateFilter { None, Open, Done, All };

inline const QString kAccessRefusal
    = QStringLiteral("您当前版本无法使用此功能！\r此功能是对用友ERP软件的拓展。");
inline const QString kSystemDatabase = QStringLiteral("UFTSystem");

// Refusals of a choice of summary lines.
inline const QString kUsedLineText = QStringLiteral("所选产品入库已经分摊，请选择未分摊单据。");
inline const QString kChangedLineText
    = QStringLiteral("所选产品入库已被其他操作更改，请重新选择。");
// A chosen line another batch holds (confirmed, shared out or paid): that batch's number.
QString heldLineText(const QString &batchNo);
// 计算分摊 on a batch whose chosen lines went to another batch.
inline const QString kLinesLostText = QStringLiteral(
    "此批次所选的入库产品已被其他批次选用，不能分摊！\r请删除此批次后重新选择入库单。");

// A database name as a bracketed identifier, "]" doubled.
QString bracketed(const QString &name);
// A text as a quoted literal, quotes doubled.
QString quoted(const QString &text);
// "datediff(day, d, X) = 0" (>= 0, <= 0) with d the date literal.
QString dateTest(DateCondition condition, const QDate &date, const QString &column,
                 hostdb::Connection *conn);

// Account names of [UFTSystem].[dbo].[EAP_Account].
QStringList erpAccounts(hostdb::Connection *conn);
// DsName of the account, "" when there is no such account (the name is a parameter).
QString accountDatabase(const QString &account, hostdb::Connection *conn);
// The first fetch's header and line statements, run in the host database: select into the
// new table T from the account database by three-part names (so that the write waits for
// another workstation's write in the host database as every write does).
QString headerStatement(const QString &accountDb, const QString &target, DateCondition condition,
                        const QDate &date, hostdb::Connection *conn);
QString lineStatement(const QString &accountDb, const QString &target, DateCondition condition,
                      const QDate &date, hostdb::Connection *conn);

// The later fetches, run in the host database: insert into the local table what it does not
// hold yet, reading the account database by three-part names.
QString headerMergeStatement(const QString &accountDb, DateCondition condition, const QDate &date,
                             hostdb::Connection *conn);
QString lineMergeStatement(const QString &accountDb, DateCondition condition, const QDate &date,
                           hostdb::Connection *conn);

struct ExtractRequest {
    QString account;
    QDate date;
    DateCondition condition = DateCondition::Equal;
    QString limitText = QStringLiteral("0");
    QDateTime serverNow;          // empty: GetServerDate
};

struct ExtractResult {
    bool read = false;            // the T+ statements ran (the limit let the date through)
    QDate movedDate;              // valid when the limit moved the date back
    int newHeaders = 0;
    int newLines = 0;
    QString error;                // a statement failed (shown to the user): nothing more is done
};

// The extraction command's data part: limit test, copy of new headers and lines, state_id,
// current database restored. Messages through AlertMess; a failing statement is shown with
// its error and ends the extraction.
ExtractResult extract(const PluginContext &ctx, const ExtractRequest &request);

// The limit test alone. Returns false (message shown, *moved set) when the date is refused.
bool limitAllows(const QString &limitText, const QDate &date, const QDateTime &serverNow,
                 QDate *moved);

// Makes f_UFRK_HZH and f_UFRK_HZB (from f_UFRKB) with their dictionary rows and columns.
// false when f_UFRKB is not there yet.
bool ensureSummaryTables(hostdb::Connection *conn);
// Adds GP_ID to f_UFRK_HZB when missing (the first use of page 7).
void ensureSummaryBatchColumn(hostdb::Connection *conn);

// One summary of the free lines of the date; voucherDate is the header's date (empty: the
// first voucher of the date). Returns the new RKHZ_ID, 0 when there were no free lines (or
// the summary could not be written: the error is shown). Header, lines and the lines' state
// are one unit of writing, and the free lines are counted inside it: two workstations
// summarising one day make one summary, a kill leaves none.
qint64 summarise(hostdb::Connection *conn, DateCondition condition, const QDate &date,
                 const QVariant &voucherDate = {});

// The summary line list's query for a user (the header id stays the parameter :RKHZ_ID).
QString summaryLineSql(const QString &user, StateFilter filter, hostdb::Connection *conn);

// Product processes of the input record's product for the process list of page 7.
QString productProcessSql(const QString &user, hostdb::Connection *conn);

// What a selection hands over to page 7.
struct Selection {
    qint64 groupId = 0;           // the new batch; 0 when none was made
    bool productMissing = false;  // the product test stopped the selection
};

struct ChooseOptions {
    bool productProcesses = false;   // 调用产品工序
    bool autoAddProduct = false;     // 产品信息模块无入库产品时自动新增
};

// DBGridEh_HZBDblClick: the chosen rows (view rows of `lines`, ascending) as a new batch.
// header: the summary header list (its current row gives the date). The lines are re-read
// and claimed under the write lock, with the batch in one unit of writing: a line shared out
// (state 3) refuses the choice, and so does a line that another batch holds once it has
// confirmed output (state 2 on); a line held by a batch that chose it and went no further
// (state 1) is given up by that batch. `lines` is re-read either way.
Selection chooseSummaryLines(const PluginContext &ctx, hostdb::Dataset *lines,
                             const QList<int> &rows, hostdb::Dataset *header,
                             const ChooseOptions &options, const QDate &chosenDate);

// DBGridEh_UFBDblClick for a line that is not used yet: state 3 and a new batch, in one unit
// of writing that tests the stored state first. voucherHeader gives the date. Returns the
// batch id (0: none, also when the line was used meanwhile).
qint64 chooseVoucherLine(const PluginContext &ctx, hostdb::Dataset *lines,
                         hostdb::Dataset *voucherHeader, const QDate &chosenDate);
// For a used voucher line: the riqi of a batch with its VoucherID, or an invalid variant.
QVariant batchDateOfVoucherLine(const QVariant &voucherId, hostdb::Connection *conn);
qint64 batchOfVoucherLine(const QVariant &voucherId, hostdb::Connection *conn);

// DBGridEh_SelectRKDblClick: the chosen rows of the batch's own stock-in list (its lines in
// f_UFRK_HZB) prepared again for a further process of batch groupId. false when refused or
// empty (a chosen line no longer the batch's refuses it).
bool chooseBatchLinesAgain(const PluginContext &ctx, hostdb::Dataset *lines, const QList<int> &rows,
                           qint64 groupId);

// Fills the page 7 grade quantities by department from the chosen rows and gives them the
// batch's GP_ID (when groupId > 0). The rows are re-read and claimed under the write lock:
// only lines that are free or already the batch's are taken, all or none. False (nothing
// written, `refusal` set) when a chosen line is used or another batch's.
bool fillGradeQuantities(const PluginContext &ctx, hostdb::Dataset *lines, const QList<int> &rows,
                         qint64 groupId, QString *refusal = nullptr);

// Whether page 7 batch groupId still holds the stock-in it was made of: a batch of summary
// lines holds lines whose quantities reach its GP_Quantity (a line another batch took away
// lowers them); a batch of one voucher line holds that line. 计算分摊 refuses a batch that
// does not (kLinesLostText). Read it under the write lock.
bool batchHoldsItsLines(hostdb::Connection *conn, const QVariant &groupId);

// Grid menu commands. Each returns the number of items changed.
int deleteImportedLines(hostdb::Dataset *lines, const QList<int> &rows);      // tag 15, lines
bool deleteImportedSummary(hostdb::Dataset *headers);                          // tag 15, header
int mergeSummaries(hostdb::Dataset *headers, const QList<int> &rows, hostdb::Connection *conn); // tag 17
// tag 21: a voucher none of whose lines a batch has taken is deleted with the summary lines its
// lines went into (the other vouchers' lines of those summary lines are free again, for the
// next summary of the day); a voucher a batch took stays.
int deleteAbnormalVouchers(hostdb::Dataset *headers, const QList<int> &rows, hostdb::Connection *conn);

} // namespace korvex::tplus
