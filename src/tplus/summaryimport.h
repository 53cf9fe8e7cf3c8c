#pragma once
// "导入入库单" (FUN5) of the T+ tab: a summary sheet from a spreadsheet. A new summary header
// is made (the chosen date with the time of the import, the user as its maker), and the
// tools package's import component MyImport1 reads the user's file into the header's lines
// of f_UFRK_HZB, matching the sheet's column captions with the field dictionary. Imported
// lines carry state_id 2. When nothing is stored (no file chosen, no matching column, every
// row refused) the new header is removed again, so that no empty summary is left behind.

#include <context/context.h>
#include <host/tools/myimport.h>

#include <QDate>

class QPushButton;
class QWidget;

namespace hostdb { class Dataset; class DataSource; }

namespace korvex::tplus {

struct SummarySheetImport {
    bool started = false;         // a header was made and the import ran
    qint64 headerId = 0;          // the new summary (0 when removed again or none made)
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
