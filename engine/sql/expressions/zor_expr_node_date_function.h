// TZORExprNodeDateFunction: the current-time values, TODATE, TOSTRING and
// EXTRACT.
//
//   doSYSDATE        (SYSDATE, NOW, CURRENT_TIMESTAMP) the local date and
//                    time now, a bftDateTime
//   doCURRENT_DATE   today, a bftDate
//   doCURRENT_TIME   the time of day now, a bftTime
//   doTODATE         TODATE(text, 'mask'): the text read through the mask;
//                    a bftTime when the result has no date part (day 0,
//                    1899-12-30) and either has a time of day or comes from
//                    a mask of time words only (midnight stays a time),
//                    otherwise a bftDate when it has no time of day (day 0
//                    of a date mask is that date), otherwise a bftDateTime
//   doTOSTRING       TOSTRING(value, 'mask'): the date-time written through
//                    the mask, a bftVarchar
//   doEXTRACT        EXTRACT(field FROM value): YEAR, MONTH or DAY of the
//                    value read as a date, HOUR, MINUTE or SECOND of it read
//                    as a time, a bftUnsignedInt16
// A NULL argument gives NULL of the result type. Masks are split once, when
// the node is made (zor_date_format.h); their reading and writing errors
// pass through, as do the value type's when a value is no date-time. Other
// operators raise 30130 "Unknown operator: '%s'" when evaluated and 30287
// when asked for their type.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/sql/lexer/zor_date_format.h"
#include "engine/sql/expressions/zor_expr_node.h"

namespace zor {

enum TZORDateTimeExtractField : uint8_t { dtefYear, dtefMonth, dtefDay, dtefHour, dtefMinute, dtefSecond };

class TZORExprNodeDateFunction : public TZORExprNode {
 public:
  // The current-time operators, without children.
  explicit TZORExprNodeDateFunction(TZORDataOperator op);
  // TODATE and TOSTRING: the argument and the mask.
  TZORExprNodeDateFunction(TZORDataOperator op, TZORExprNodePtr node, std::string_view format);
  // EXTRACT: the part and its source.
  TZORExprNodeDateFunction(TZORDataOperator op, TZORDateTimeExtractField field, TZORExprNodePtr source);

  TZORVariant* GetDataValue() override;
  // TODATE: the mask's type (zor_date_format.h); TOSTRING aftString;
  // EXTRACT aftWord; the current-time values aftDateTime, aftDate, aftTime.
  TZORAdvancedFieldType GetDataType() override;
  // TOSTRING: the mask's longest text; 0 otherwise.
  int32_t GetDataSize() override;

  std::unique_ptr<TDateFormater> DateFormater;  // TODATE and TOSTRING only
  TZORDateTimeExtractField ExtractDateTimeField = dtefYear;
};

}  // namespace zor
