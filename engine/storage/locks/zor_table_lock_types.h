// The compatibility of table lock types and the "as strong as" order derived
// from it.
//
// Compatible(a, b): a lock of type a held by one session allows another
// session a lock of type b (the relation is symmetric). Type a is as strong
// as type b when every type compatible with a is compatible with b. ltU is
// the record lock; ltX, compatible with nothing, is the exclusive table lock.
#pragma once

#include "engine/core/cursor/zor_navigation_info.h"

namespace zor {

inline constexpr int kLockTypeCount = ltX + 1;

constexpr bool LockTypesCompatible(TZORLockType held, TZORLockType asked) {
  //                         IS    S      SIRW   XIRW   RW     U      X
  constexpr bool kTable[kLockTypeCount][kLockTypeCount] = {
      /* ltIS   */ {true, true, true, true, true, true, false},
      /* ltS    */ {true, true, true, true, false, true, false},
      /* ltSIRW */ {true, true, true, false, true, true, false},
      /* ltXIRW */ {true, true, false, false, false, true, false},
      /* ltRW   */ {true, false, true, false, false, true, false},
      /* ltU    */ {true, true, true, true, true, true, false},
      /* ltX    */ {false, false, false, false, false, false, false},
  };
  return kTable[held][asked];
}

constexpr bool LockTypeAsStrongAs(TZORLockType a, TZORLockType b) {
  for (int t = 0; t < kLockTypeCount; ++t) {
    if (LockTypesCompatible(a, static_cast<TZORLockType>(t)) && !LockTypesCompatible(b, static_cast<TZORLockType>(t))) {
      return false;
    }
  }
  return true;
}

}  // namespace zor

namespace zor {

// Whether a lock `held` by another session lets `asked` be granted; with
// allow_xirw_after_sirw an ltSIRW held elsewhere does not stop ltXIRW.
constexpr bool LockTypesCompatibleForGrant(TZORLockType held, TZORLockType asked, bool allow_xirw_after_sirw) {
  return LockTypesCompatible(held, asked) || (allow_xirw_after_sirw && asked == ltXIRW && held == ltSIRW);
}

}  // namespace zor
