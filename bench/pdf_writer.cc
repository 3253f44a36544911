// bench-libs: zetpdf
// Throughput of the PDF writer's number formatting (every coordinate of a
// page goes through it) and of writing a document structure.
#include <benchmark/benchmark.h>

#include "pdf/export_helpers.h"
#include "pdf/pdf_export.h"

namespace {

void BM_PdfNumber(benchmark::State& state) {
  long double v = 0.123456L;
  for (auto _ : state) {
    benchmark::DoNotOptimize(zetpdf::PdfNumber(v, 3));
    v += 1.337L;
    if (v > 5000) v = 0.123456L;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PdfNumber);

void BM_PdfFixedTwoDecimals(benchmark::State& state) {
  long double v = 841.889763779L;
  for (auto _ : state) {
    benchmark::DoNotOptimize(zetpdf::PdfFixed(v, 2));
    v -= 0.75L;
    if (v < 0) v = 841.889763779L;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PdfFixedTwoDecimals);

// A protected document of N empty pages written to memory.
void BM_ExportPages(benchmark::State& state) {
  zetreport::TrpxReport report;
  for (int i = 0; i < state.range(0); ++i) report.PreparedPages.AddPage();
  for (auto _ : state) {
    zetreport::TrpxMemoryStream out;
    zetpdf::TrpxPDFExport pdf;
    pdf.SetStream(&out);
    pdf.SetUserPassword("user");
    zetreport::ExportReport(report, pdf);
    benchmark::DoNotOptimize(out.Bytes().data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ExportPages)->Arg(1)->Arg(100);

}  // namespace
