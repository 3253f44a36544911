// The date functions: the clock, the mask conversions and EXTRACT.
#include "engine/sql/expressions/zor_expr_node_date_function.h"

#include <cmath>

#include "engine/core/base/zor_error_codes.h"
#include "engine/core/text/zor_calendar.h"
#include "engine/core/base/zor_except.h"
#include "platform/text/calendar.h"

namespace zor {

TZORExprNodeDateFunction::TZORExprNodeDateFunction(TZORDataOperator op) : TZORExprNode(op, true, false) {}

// This constructor is the one that makes a DateFormater. The others leave it null, which is why
// the methods below test it before use.
TZORExprNodeDateFunction::TZORExprNodeDateFunction(TZORDataOperator op, TZORExprNodePtr node,
                                                   std::string_view format)
    : TZORExprNode(op, std::move(node), true, false), DateFormater(std::make_unique<TDateFormater>(format)) {}

TZORExprNodeDateFunction::TZORExprNodeDateFunction(TZORDataOperator op, TZORDateTimeExtractField field,
                                                   TZORExprNodePtr source)
    : TZORExprNode(op, std::move(source), true, false), ExtractDateTimeField(field) {}

// The handled cases first clear Value to their result type, so one that breaks off early, as for a
// NULL operand, leaves a NULL of that type.
TZORVariant* TZORExprNodeDateFunction::GetDataValue() {
  switch (Operator) {
    case doSYSDATE:
      Value.Clear(bftDateTime);
      Value.SetAsTDateTime(zet::Now());
      break;
    case doCURRENT_DATE:
      Value.Clear(bftDate);
      Value.SetAsTDate(zet::Today());
      break;
    case doCURRENT_TIME: {
      const zet::TDateTime now = zet::Now();
      Value.Clear(bftTime);
      // A TDateTime counts days, with the time of day as its fraction: 45000.75 less 45000 leaves
      // 0.75, which is 18:00. The clock is read once so that both terms belong to the same moment.
      Value.SetAsTTime(now - std::trunc(now));
      break;
    }
    case doTODATE: {
      Value.Clear(bftDateTime);
      const TZORVariant* text = Child(0)->GetDataValue();
      if (text->IsNull() || DateFormater == nullptr) break;
      const zet::TDateTime x = DateFormater->ToDate(text->AsAnsiString());
      Value.SetAsTDateTime(x);
      double whole = 0;
      // The two parts decide the storage type: 0.25 becomes the time 06:00, 45000.0 becomes a
      // date, and 45000.5 has both parts and stays a date-time. A plain 0 is ambiguous, so there
      // the mask's type decides between midnight and day 0.
      const double fraction = std::modf(x, &whole);
      if (whole == 0 && (fraction != 0 || DateFormater->GetDataType() == aftTime)) {
        // No date part: a time of day, midnight included (a time read as a
        // date would become a day number of milliseconds).
        Value.Cast(bftTime);
      } else if (fraction == 0) {
        // No time part: a date, also day 0 (1899-12-30) when the mask reads
        // a date.
        Value.Cast(bftDate);
      }
      break;
    }
    case doTOSTRING: {
      Value.Clear(bftVarchar);
      const TZORVariant* value = Child(0)->GetDataValue();
      if (value->IsNull() || DateFormater == nullptr) break;
      // A time of day has no date to read as a date-time: it is written on
      // day 0, as a time-only mask expects.
      const zet::TDateTime x = value->DataType() == bftTime ? value->AsTTime() : value->AsTDateTime();
      Value.SetAsAnsiString(DateFormater->ToString(x));
      break;
    }
    case doEXTRACT: {
      Value.Clear(bftUnsignedInt16);
      const TZORVariant* value = Child(0)->GetDataValue();
      if (value->IsNull()) break;
      int part = 0;
      // Relies on the order of the enum: the date fields come before dtefHour and the time fields
      // from it on. The last choice in each branch is a catch-all, so a field added to the enum
      // without a test here would be answered as the second or the day.
      if (ExtractDateTimeField >= dtefHour) {
        int hour = 0, minute = 0, second = 0, msec = 0;
        DecodeTime(value->AsTTime(), hour, minute, second, msec);
        // For 14:35:20, dtefMinute gives 35.
        part = ExtractDateTimeField == dtefHour ? hour : ExtractDateTimeField == dtefMinute ? minute : second;
      } else {
        int year = 0, month = 0, day = 0;
        // A value that cannot be split into a date raises an error, so the zeros set above are not
        // passed on as a year, month or day.
        if (!DecodeDate(value->AsTDate(), year, month, day)) throw EConvertError(err::kSqlExtractInvalidDate);
        part = ExtractDateTimeField == dtefYear ? year : ExtractDateTimeField == dtefMonth ? month : day;
      }
      Value.SetAsWord(static_cast<uint16_t>(part));
      break;
    }
    default:
      throw EZORException(err::kSqlDateFunctionUnknownOperator, {DataOperatorToText(Operator)});
  }
  return &Value;
}

TZORAdvancedFieldType TZORExprNodeDateFunction::GetDataType() {
  switch (Operator) {
    case doSYSDATE: return aftDateTime;
    case doCURRENT_DATE: return aftDate;
    case doCURRENT_TIME: return aftTime;
    // Taken from the mask alone, without evaluating the operand. The value's storage type can be
    // narrower, since GetDataValue turns a result without a time part into a date.
    case doTODATE: return DateFormater != nullptr ? DateFormater->GetDataType() : aftDateTime;
    case doTOSTRING: return aftString;
    case doEXTRACT: return aftWord;
    default:
      throw EZORException(err::kSqlDateFunctionTypeUnknownOperator, {DataOperatorToText(Operator)});
  }
}

int32_t TZORExprNodeDateFunction::GetDataSize() {
  // Only doTOSTRING yields text, so its size is the longest text the mask can produce; the other
  // operators report 0.
  return Operator == doTOSTRING && DateFormater != nullptr ? DateFormater->GetStringMaxSize() : 0;
}

}  // namespace zor
