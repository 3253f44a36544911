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
//
// A page is encoded on a thread of its own while the next pages are drawn
// (a few at a time, as many as the processor runs at once and the pictures'
// memory allows), and written in page order.
#pragma once

#include <QImage>

#include <deque>
#include <functional>
#include <future>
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
  // What turns a page's picture into the file's bytes. It runs on worker
  // threads, several at once, and may outlive the filter: it holds copies
  // of the settings it needs, never the filter.
  using TEncoder = std::function<std::string(const QImage& image)>;
  virtual TEncoder Encoder() const = 0;

 private:
  struct Encoding {
    int page;  // 1-based among the exported pages
    QImage image;
    std::future<std::string> bytes;
  };
  // Waits for the oldest encoding and writes its file.
  void WriteOldest();
  void Release(bool save);

  QImage image_;
  std::unique_ptr<QPainter> painter_;
  std::deque<Encoding> encodings_;
  std::vector<QImage> spare_;  // pictures of written pages, to draw into again
  std::vector<TrpxStream*> streams_;
  int pages_ = 0;
};

class TrpxJPEGExport : public TrpxImageExportFilter {
 public:
  TrpxJPEGExport();
  std::string GetDescription() const override { return "JPEG image"; }
  int Quality = 90;

 protected:
  TEncoder Encoder() const override;
};

class TrpxBMPExport : public TrpxImageExportFilter {
 public:
  TrpxBMPExport();
  std::string GetDescription() const override { return "BMP image"; }

 protected:
  TEncoder Encoder() const override;
};

class TrpxGIFExport : public TrpxImageExportFilter {
 public:
  TrpxGIFExport();
  std::string GetDescription() const override { return "GIF image"; }

 protected:
  TEncoder Encoder() const override;
};

}  // namespace zetreport
