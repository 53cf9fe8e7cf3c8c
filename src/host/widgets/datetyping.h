#pragma once
// A date field typed as a date is written: "2026-12-21" typed over the whole selected date
// gives that date. Qt's own date field keeps the year when all is selected (the first digit
// would make the whole text invalid, so it is dropped), and a separator typed after a
// section that was complete and moved on by itself skips the next section as well.

#include <host/tools/tessik_export.h>

class QCalendarWidget;
class QDateTimeEdit;

namespace tessik {

// Makes the field take typed dates as written: a digit typed over the whole selected text
// starts at the first section, and a separator typed right after a digit that completed a
// section is taken as the move already made.
// The field's drop-down calendar (when it has one) follows the system's calendar convention
// as well (useCalendarConvention).
TESSIK_EXPORT void typeDatesAsWritten(QDateTimeEdit *edit);

// The one calendar convention of the system's date pickers, the attendance calendar's:
// Chinese month and day names, weeks from Monday, no week numbers.
TESSIK_EXPORT void useCalendarConvention(QCalendarWidget *calendar);

} // namespace tessik
