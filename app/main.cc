// Zettelon's entry point: starts the program over document files of the
// engine and runs it until the main window closes.
#include <QApplication>

#include <memory>

#include "app/engine_receipt_database.h"
#include "app/program.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  return zetapp::RunProgram([] { return std::make_unique<zetapp::TEngineReceiptDatabase>(); });
}
