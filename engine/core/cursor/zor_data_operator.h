// TZORDataOperator: the operators and functions of the engine's expressions.
//
// The ordinals are fixed: the cursor's "does any record match" search takes
// one of them as its comparison, and the SQL layer's expression nodes use
// them all. Do not reorder.
#pragma once

#include <cstdint>

namespace zor {

enum TZORDataOperator : uint8_t {
  doUNDEFINED,     // 0
  doEQ,            // 1
  doNE,            // 2
  doGT,            // 3
  doLT,            // 4
  doGE,            // 5
  doLE,            // 6
  doNOT,           // 7
  doAND,           // 8
  doOR,            // 9
  doIN,            // 10
  doNOTIN,         // 11
  doEXISTS,        // 12
  doBETWEEN,       // 13
  doNOTBETWEEN,    // 14
  doLIKE,          // 15
  doNOTLIKE,       // 16
  doISNULL,        // 17
  doISNOTNULL,     // 18
  doTRUE,          // 19
  doFALSE,         // 20
  doADD,           // 21
  doSUB,           // 22
  doMUL,           // 23
  doDIV,           // 24
  doCONCAT,        // 25
  doUPPER,         // 26
  doLOWER,         // 27
  doTRIM,          // 28
  doLTRIM,         // 29
  doRTRIM,         // 30
  doLENGTH,        // 31
  doPOS,           // 32
  doSUBSTRING,     // 33
  doSUM,           // 34
  doAVG,           // 35
  doMIN,           // 36
  doMAX,           // 37
  doCOUNT,         // 38
  doCOUNTALL,      // 39
  doSYSDATE,       // 40
  doCURRENT_DATE,  // 41
  doCURRENT_TIME,  // 42
  doTODATE,        // 43
  doTOSTRING,      // 44
  doEXTRACT,       // 45
  doCAST,          // 46
  doLASTAUTOINC,   // 47
  doMIMETOBIN,     // 48
  doROWNUM,        // 49
  doABS,           // 50
  doACOS,          // 51
  doASIN,          // 52
  doATAN,          // 53
  doCEIL,          // 54
  doCOS,           // 55
  doEXP,           // 56
  doFLOOR,         // 57
  doLOG,           // 58
  doPOWER,         // 59
  doRAND,          // 60
  doROUND,         // 61
  doSIGN,          // 62
  doSIN,           // 63
  doSQR,           // 64
  doSQRT,          // 65
};

inline constexpr int kDataOperatorCount = doSQRT + 1;

}  // namespace zor
