// The report templates built into Zettelon: the receipt on A4 portrait
// ("ZA4"), the receipt on A5 landscape ("ZA5") and the list of all receipts
// ("Journal"). They are resources of the program (ZA4_RP3, ZA5_RP3,
// JOURNAL_RP3) in the report layer's template format; the preview window
// loads them when the report folder holds no file of the same name.
//
// They read the report data's three data sets: frep.dbReport (the receipt
// table), frep.dbFirma (the company record) and frep.dbVar (title, net
// amount, VAT, gross amount, amount in words). A receipt prints the current
// receipt; its VAT and total lines are hidden when the receipt has no rate.
#pragma once

#include <span>

#include "framework/resources.h"

namespace zetapp {

// The table of built-in templates (static data, lives for the process).
std::span<const zetfw::BuiltInResource> BuiltInTemplates();

}  // namespace zetapp
