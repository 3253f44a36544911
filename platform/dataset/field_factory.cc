// The field class of each field type.
#include "platform/dataset/field_factory.h"

#include "platform/dataset/db_error.h"
#include "platform/dataset/field_binary.h"
#include "platform/dataset/field_blob.h"
#include "platform/dataset/field_boolean.h"
#include "platform/dataset/field_date_time.h"
#include "platform/dataset/field_numeric.h"
#include "platform/dataset/field_string.h"

namespace zetdb {

// Keeps the same list of types as the switch in CreateFieldOfType. A type added to only one of
// them would either be denied here though it can be made, or be promised here and then raise
// there.
bool IsSupportedFieldType(TFieldType type) {
  switch (type) {
    case ftString: case ftFixedChar: case ftGuid: case ftWideString: case ftFixedWideChar:
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint:
    case ftFloat: case ftCurrency: case ftBCD: case ftBoolean:
    case ftDate: case ftTime: case ftDateTime: case ftTimeStamp:
    case ftBytes: case ftVarBytes:
    case ftBlob: case ftGraphic: case ftMemo: case ftFmtMemo: case ftWideMemo:
    case ftParadoxOle: case ftDBaseOle: case ftTypedBinary: case ftOraBlob: case ftOraClob:
      return true;
    default:
      return false;
  }
}

// The name serves only the error text; the new field does not get it here, which is why
// TFieldDef::CreateField sets it afterwards.
TField* CreateFieldOfType(TFieldType type, TComponent* owner, std::string_view name) {
  switch (type) {
    case ftString: return new TStringField(owner);
    case ftFixedChar: return new TFixedCharField(owner);
    case ftGuid: return new TGuidField(owner);
    case ftWideString: return new TWideStringField(owner);
    case ftFixedWideChar: return new TFixedWideCharField(owner);
    case ftSmallint: return new TSmallintField(owner);
    case ftInteger: return new TIntegerField(owner);
    case ftWord: return new TWordField(owner);
    case ftAutoInc: return new TAutoIncField(owner);
    case ftLargeint: return new TLargeintField(owner);
    case ftFloat: return new TFloatField(owner);
    case ftCurrency: return new TCurrencyField(owner);
    case ftBCD: return new TBCDField(owner);
    case ftBoolean: return new TBooleanField(owner);
    case ftDate: return new TDateField(owner);
    case ftTime: return new TTimeField(owner);
    case ftDateTime: return new TDateTimeField(owner);
    // A time stamp has its own class beside TDateTimeField, because it stores a TSQLTimeStamp
    // record and converts to and from TDateTime.
    case ftTimeStamp: return new TSQLTimeStampField(owner);
    case ftBytes: return new TBytesField(owner);
    case ftVarBytes: return new TVarBytesField(owner);
    case ftGraphic: return new TGraphicField(owner);
    case ftMemo: return new TMemoField(owner);
    // TMemoField serves two types; the formatted memo has to pass its own, or the field would be
    // made as the plain one passes it.
    case ftFmtMemo: return new TMemoField(owner, ftFmtMemo);
    case ftWideMemo: return new TWideMemoField(owner);
    // These six types share one class, so the type is handed on to tell the fields apart.
    case ftBlob: case ftParadoxOle: case ftDBaseOle: case ftTypedBinary: case ftOraBlob: case ftOraClob:
      return new TBlobField(owner, type);
    default:
      // Also reached by ftUnknown, the type AddFieldDef gives a new definition until SetDataType
      // changes it. The call must raise, since no field is returned after it.
      DatabaseErrorFmt("Field '%s' is of an unknown type", {name});
  }
}

}  // namespace zetdb
