// The reserved words of the engine's SQL dialect: one list shared by the
// SQL tokenizer, which recognises keywords by it, and the SQL script export,
// which quotes identifiers that are reserved.
//
// A word's position in the list is its TReservedWord value, which the
// tokenizer and the parser use to tell keywords apart, so the order never
// changes and new words only ever go to the end. Positions 0 to 229 are
// general SQL words, 230 onwards the engine's own (table and column
// options, sequence options, function and rounding-mode names).
//
// Look-up upper-cases the word in ASCII only (keywords never depend on the
// locale) and compares it whole: "select" and "Select" are rwSELECT, while
// "VARCHAR2" and "MONEY" are not reserved.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zor {

enum TReservedWord : uint16_t {
  // 0
  rwABSOLUTE, rwACTION, rwADD, rwALL, rwALLOCATE, rwALTER, rwAND, rwANY, rwARE, rwAS,
  // 10
  rwASC, rwASSERTION, rwAT, rwAUTHORIZATION, rwAVG, rwBEGIN, rwBETWEEN, rwBIT, rwBIT_LENGTH,
  rwBOTH,
  // 20
  rwBY, rwCASCADE, rwCASCADED, rwCASE, rwCAST, rwCATALOG, rwCHAR, rwCHARACTER, rwCHAR_LENGTH,
  rwCHARACTER_LENGTH,
  // 30
  rwCHECK, rwCLOSE, rwCOALESCE, rwCOLLATE, rwCOLLATION, rwCOLUMN, rwCOMMIT, rwCONNECT,
  rwCONNECTION, rwCONSTRAINT,
  // 40
  rwCONSTRAINTS, rwCONTINUE, rwCONVERT, rwCORRESPONDING, rwCOUNT, rwCREATE, rwCROSS, rwCURRENT,
  rwCURRENT_DATE, rwCURRENT_TIME,
  // 50
  rwCURRENT_TIMESTAMP, rwCURRENT_USER, rwCURSOR, rwDATE, rwDAY, rwDEALLOCATE, rwDEC, rwDECIMAL,
  rwDECLARE, rwDEFAULT,
  // 60
  rwDEFERRABLE, rwDEFERRED, rwDELETE, rwDESC, rwDESCRIBE, rwDESCRIPTOR, rwDIAGNOSTICS,
  rwDISCONNECT, rwDISTINCT, rwDOMAIN,
  // 70
  rwDOUBLE, rwDROP, rwELSE, rwEND, rwEND_EXEC, rwESCAPE, rwEXCEPT, rwEXCEPTION, rwEXEC, rwEXECUTE,
  // 80
  rwEXISTS, rwEXTERNAL, rwEXTRACT, rwFALSE, rwFETCH, rwFIRST, rwFLOAT, rwFOR, rwFOREIGN, rwFOUND,
  // 90
  rwFROM, rwFULL, rwGET, rwGLOBAL, rwGO, rwGOTO, rwGRANT, rwGROUP, rwHAVING, rwHOUR,
  // 100
  rwIDENTITY, rwIMMEDIATE, rwIN, rwINDICATOR, rwINITIALLY, rwINNER, rwINPUT, rwINSENSITIVE,
  rwINSERT, rwINT,
  // 110
  rwINTEGER, rwINTERSECT, rwINTERVAL, rwINTO, rwIS, rwISOLATION, rwJOIN, rwKEY, rwLANGUAGE, rwLAST,
  // 120
  rwLEADING, rwLEFT, rwLEVEL, rwLIKE, rwLOCAL, rwLOWER, rwMATCH, rwMAX, rwMEMORY, rwMIN,
  // 130
  rwMINUS, rwMINUTE, rwMODULE, rwMONTH, rwNAMES, rwNATIONAL, rwNATURAL, rwNCHAR, rwNEXT, rwNO,
  // 140
  rwNOT, rwNULL, rwNULLIF, rwNUMERIC, rwOCTET_LENGTH, rwOF, rwON, rwONLY, rwOPEN, rwOPTION,
  // 150
  rwOR, rwORDER, rwOUTER, rwOUTPUT, rwOVERLAPS, rwPAD, rwPARTIAL, rwPOSITION, rwPRECISION,
  rwPREPARE,
  // 160
  rwPRESERVE, rwPRIMARY, rwPRIOR, rwPRIVILEGES, rwPROCEDURE, rwPUBLIC, rwREAD, rwREAL,
  rwREFERENCES, rwRELATIVE,
  // 170
  rwRESTRICT, rwREVOKE, rwRIGHT, rwROLLBACK, rwROWS, rwSCHEMA, rwSCROLL, rwSECOND, rwSECTION,
  rwSELECT,
  // 180
  rwSESSION, rwSESSION_USER, rwSET, rwSIZE, rwSMALLINT, rwSOME, rwSPACE, rwSQL, rwSQLCODE,
  rwSQLERROR,
  // 190
  rwSQLSTATE, rwSUBSTRING, rwSUM, rwSYSTEM_USER, rwTABLE, rwTEMPORARY, rwTHEN, rwTIME, rwTIMESTAMP,
  rwTIMEZONE_HOUR,
  // 200
  rwTIMEZONE_MINUTE, rwTO, rwTOP, rwTRAILING, rwTRANSACTION, rwTRANSLATE, rwTRANSLATION, rwTRIM,
  rwTRUE, rwUNION,
  // 210
  rwUNIQUE, rwUNKNOWN, rwUPDATE, rwUPPER, rwUSAGE, rwUSER, rwUSING, rwVALUE, rwVALUES, rwVARCHAR,
  // 220
  rwVARYING, rwVIEW, rwWHEN, rwWHENEVER, rwWHERE, rwWITH, rwWORK, rwWRITE, rwYEAR, rwZONE,
  // 230
  rwPASSWORD, rwBLOBBLOCKSIZE, rwBLOBCOMPRESSIONMODE, rwBLOBCOMPRESSIONALGORITHM, rwLAST_AUTOINC,
  rwMODIFY, rwNEW, rwINDEX, rwNOCASE, rwLTRIM,
  // 240
  rwRTRIM, rwPOS, rwLENGTH, rwSYSDATE, rwNOW, rwTODATE, rwTOSTRING, rwAUTOINDEXES, rwNOAUTOINDEXES,
  rwINCREMENT,
  // 250
  rwLASTVALUE, rwMAXVALUE, rwMINVALUE, rwCYCLED, rwNOMAXVALUE, rwNOMINVALUE, rwNOCYCLED,
  rwINITIALVALUE, rwSTARTVALUE, rwRENAME,
  // 260
  rwSTART, rwFLUSH, rwAUTOINC, rwMIMETOBIN, rwROWNUM, rwIF, rwTRUNCATE, rwABS, rwACOS, rwASIN,
  // 270
  rwATAN, rwCEIL, rwCOS, rwEXP, rwFLOOR, rwLOG, rwPOWER, rwRAND, rwROUND, rwSIGN,
  // 280
  rwSIN, rwSQR, rwSQRT, rwHALFEVEN, rwHALFPOS, rwHALFNEG, rwHALFDOWN, rwHALFUP, rwRNDNEG, rwRNDPOS,
  // 290
  rwRNDDOWN, rwRNDUP,
  rwNone,  // 292: no reserved word
};

inline constexpr int kReservedWordCount = rwNone;

// The words, upper case, at their TReservedWord positions.
extern const std::array<std::string_view, kReservedWordCount> ReservedWords;

// The position of `word` in the list, or -1 when it is not reserved.
int FindReservedWord(std::string_view word);
// The same as an enumeration value; rwNone when it is not reserved.
TReservedWord ReservedWordOf(std::string_view word);
// The word at a position; empty for rwNone and anything beyond.
std::string_view ReservedWordText(TReservedWord word);

}  // namespace zor
