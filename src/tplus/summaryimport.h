#pragma once
// "导入入库单" (FUN5) of the T+ tab: a summary sheet from a spreadsheet. The tools package's
// import component MyImport1 asks for the file and reads it; then a new summary header (the
// chosen date with the time of the import, the user as its maker) and its lines in f_UFRK_HZB
// are written in one transaction, the sheet's column captions matched with the field
// dictionary. Imported lines carry state_id 2; quantities must be greater than 0. When
// nothing is stored (no file chosen, an unreadable file, no matching column, every row
// refused) the transaction is rolled back: no empty summary is left behind and no summary
// number is used up, and a crash or a kill during the import leaves nothing either.

#include <context/context.h>
#include <host/tools/myimport.h>

#include <QDate>

class QPushButton;
class QWidget;

namespace hostdb { class Dataset; class DataSource; }

namespace korvex::tplus {

struct SummarySheetImport {
    bool started = false;         // a header was begun and the import ran (perhaps rolled back)
    qint64 headerId = 0;          // the new summary (0 when nothing was kept)
    tessik::ImportResult import;
};

// The import component of the T+ tab (object name "MyImport1"), made on first use as a
// child of `owner`.
tessik::MyImport *summaryImportComponent(QObject *owner, QWidget *dialogParent);

// FUN5Click. fun5 may be null. headers/headerSource: the summary header list (opened on the
// chosen date when it is not open); afterwards it is re-read and stands on the new summary.
SummarySheetImport importSummarySheet(const PluginContext &ctx, QPushButton *fun5,
                                      hostdb::Dataset *headers, hostdb::DataSource *headerSource,
                                      const QDate &chosenDate, tessik::MyImport *component);

} // namespace korvex::tplus
