// The image exports: each exported page as a picture file (JPEG, BMP or
// GIF) at Resolution dots per inch, so a page of W x H report pixels is an
// image of W x H x Resolution / 96 pixels.
//
// The first exported page goes to FileName; every further page to the
// same name with "_<page number>" before the extension (r.jpg, r_2.jpg,
// r_3.jpg ...). All files are written through the output transport and
// made files only at Finish, so a failed export leaves none of them. The
// encoding is the shared image codec's (platform/gui/qt/image_codec.h):
// Qt's image writers, and giflib for GIF.
#pragma once

#include <QImage>

#include <memory>
#include <string>
#include <vector>

#include "platform/report/export_filter.h"

class QPainter;

namespace zetreport {

class TrpxImageExportFilter : public TrpxBaseDialogExportFilter {
 public:
  ~TrpxImageExportFilter() override;

  double Resolution = 96;  // dots per inch

  bool Start() override;
  void StartPage(const TrpxReportPage& Page, int Index) override;
  void ExportObject(const TrpxComponent& Obj) override;
  void FinishPage(const TrpxReportPage& Page, int Index) override;
  void Finish() override;
  void Abort() noexcept override;

  // The file name of the n-th exported page (1-based).
  std::string PageFileName(int n) const;

 protected:
  TrpxImageExportFilter();
  // The page's file bytes.
  virtual std::string Encode(const QImage& image) = 0;

 private:
  void Release(bool save);

  QImage image_;
  std::unique_ptr<QPainter> painter_;
  std::vector<TrpxStream*> streams_;
  int pages_ = 0;
};

class TrpxJPEGExport : public TrpxImageExportFilter {
 public:
  TrpxJPEGExport();
  std::string GetDescription() const override { return "JPEG image"; }
  int Quality = 90;

 protected:
  std::string Encode(const QImage& image) override;
};

class TrpxBMPExport : public TrpxImageExportFilter {
 public:
  TrpxBMPExport();
  std::string GetDescription() const override { return "BMP image"; }

 protected:
  std::string Encode(const QImage& image) override;
};

class TrpxGIFExport : public TrpxImageExportFilter {
 public:
  TrpxGIFExport();
  std::string GetDescription() const override { return "GIF image"; }

 protected:
  std::string Encode(const QImage& image) override;
};

}  // namespace zetreport
