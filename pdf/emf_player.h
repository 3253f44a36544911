// TEMFAbstractExport: plays an enhanced metafile record by record and keeps
// the drawing state in a TDeviceContext. It draws nothing itself: the PDF
// converter (emf_to_pdf.h) derives from it and overrides the handlers of
// the records it draws, each calling the inherited handler first, so every
// record is read and every state change applied before it is drawn.
//
// Input: the metafile's bytes, trusted for nothing. The first record must
// be a header with the format's signature; each record's size must be at
// least its 8-byte header and must not run past the end of the bytes;
// records start at multiples of four. Any violation raises EEmfError
// (kEmfFormatError) at the record where it is found, and the object
// classes of emf_records.h check every field they read. Object indexes
// outside the header's object table are ignored, saved states are limited
// to kMaxSavedStates, and RESTOREDC never restores more states than were
// saved. Clip regions are limited in size (emf_region.h), and the work
// spent on them, the converter's included, to kRegionWorkBase plus
// kRegionWorkPerByte per byte of the metafile: a metafile that needs more
// is refused with kEmfFormatError, so none costs time beyond its size.
//
// Coordinates: a logical point goes through the world transform, then the
// page mapping (window and viewport, or the fixed scale of a metric
// mapping mode), to the metafile's device units (pixels of the reference
// device). The converter maps device units to PDF points through the
// header's frame. Window and viewport extents of 0, and scale factors with
// a zero denominator, are refused as GDI refuses them: the extent stays.
//
// Not thread-safe: one player plays one metafile once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/device_context.h"
#include "pdf/emf_record_description.h"
#include "platform/report/report_stream.h"
#include "platform/report/report_view.h"

namespace zetpdf {

using zetreport::TrpxPoint;

// An affine map: x' = a x + c y + e, y' = b x + d y + f.
struct TEmfAffine {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  TrpxPoint Apply(double x, double y) const { return {a * x + c * y + e, b * x + d * y + f}; }
  // This map after `First`.
  TEmfAffine After(const TEmfAffine& First) const;
  double Determinant() const { return a * d - b * c; }
  bool IsFinite() const;
};

class TEMFAbstractExport {
 public:
  // Saved drawing states beyond this many are a damaged metafile.
  static constexpr std::size_t kMaxSavedStates = 4096;
  // The region work a metafile may cost (TEmfRegionWork units).
  static constexpr std::uint64_t kRegionWorkBase = std::uint64_t{8} << 20;
  static constexpr std::uint64_t kRegionWorkPerByte = 32;

  // `InStream`: the metafile's bytes (not copied: they must outlive the
  // player). `OutStream`: the descendants' output, not owned. The drawing
  // state is made here, with its defaults.
  TEMFAbstractExport(std::string_view InStream, zetreport::TrpxStream* OutStream);
  virtual ~TEMFAbstractExport();
  TEMFAbstractExport(const TEMFAbstractExport&) = delete;
  TEMFAbstractExport& operator=(const TEMFAbstractExport&) = delete;

  // Plays the whole metafile: BeforePlay, each record's handler up to and
  // including EMR_EOF (or the end of the bytes), AfterPlay. A second call
  // runs only BeforePlay and AfterPlay. Raises EEmfError for a damaged
  // metafile.
  void PlayMetaFile();

  bool ShowComments() const { return FShowComments; }
  void SetShowComments(bool v) { FShowComments = v; }
  bool Formatted() const { return FFormatted; }
  void SetFormatted(bool v) { FFormatted = v; }
  bool EnableTransform() const { return FEnableTransform; }
  void SetEnableTransform(bool v) { FEnableTransform = v; }
  // The description of the record just played (only while ShowComments).
  const std::u16string& Parsing() const { return FParsing; }

  // The current drawing state.
  const TDeviceContext& DC() const { return *FDC; }
  std::size_t SavedStates() const { return FDCList.size(); }

 protected:
  // For descendants whose CreateDeviceContext makes a context of their own
  // kind: the first one, `Context`, is handed in (a constructor cannot
  // reach an override).
  TEMFAbstractExport(std::string_view InStream, zetreport::TrpxStream* OutStream,
                     std::unique_ptr<TDeviceContext> Context);

  virtual void Comment(std::string_view Text);
  virtual std::unique_ptr<TDeviceContext> CreateDeviceContext();
  // The font of the current state: family, charset, colour, bold above
  // weight 550, italic, underline and strike-out. The size is the
  // descendant's to set.
  virtual zetreport::TrpxFont CreateDCFont() const;

#define ZET_EMF_HANDLER(name, number) virtual void PlayEMR_##name();
  ZET_EMF_RECORD_TYPES(ZET_EMF_HANDLER)
#undef ZET_EMF_HANDLER
  virtual void BeforePlay() {}
  virtual void AfterPlay() {}
  virtual void PlayEMR_Unknown();

  // The record being played, once the inherited handler has run.
  const TEnhMetaObj& CurrentRecord() const { return *FEMRList.back(); }
  TDeviceContext& DCRef() { return *FDC; }
  std::uint32_t LastRecordType() const { return FLastType; }

  // --- coordinates ---
  // The page mapping (window/viewport or the metric scale) of a point that
  // has been through the world transform.
  double LogToDevX(double x) const;
  double LogToDevY(double y) const;
  // The world transform (when EnableTransform and not the identity).
  TrpxPoint ApplyWorldTransform(const TrpxPoint& P) const;
  // A logical point in device units.
  TrpxPoint LogToDevPoint(double X, double Y) const;
  TrpxPoint LogToDevPoint(const TEmfPoint& P) const { return LogToDevPoint(P.x, P.y); }
  // The whole mapping of logical to device units.
  TEmfAffine LogToDevMatrix() const;
  // Lengths along x and y, at least one logical unit, through the whole
  // linear mapping (rotation included); LogToDevSize is their mean.
  double LogToDevSizeX(double L) const;
  double LogToDevSizeY(double L) const;
  double LogToDevSize(double L) const;
  // Device pixels per millimetre of the reference device (header).
  const TrpxPoint& PixelsPerMillimetre() const { return FPixelsPerMM; }
  // The metafile's allowance of region work, shared with descendants.
  TEmfRegionWork& RegionWork() { return FRegionWork; }

  zetreport::TrpxStream* FOutStream;

 private:
  void PlayRecord();
  // Reads the record at the stream position and appends it to the list.
  const TEnhMetaObj& ReadRecord();
  // Reads, applies the effect, describes, comments: every handler's body.
  void PlayCommon();
  void ApplyEffect(const TEnhMetaObj& R);
  void ReadHeader(const TEnhMetaObj& R);
  void ReadEoFPalette(std::uint32_t Entries);
  // The page mapping's scale and translation, x and y.
  void PageScale(double& sx, double& sy) const;
  TEmfRegion LogicalRectToDevice(const TEmfRect& R) const;
  void SetClip(TEmfRegion Region);

  bool FShowComments = false;
  bool FFormatted = true;
  bool FEnableTransform = true;
  bool FPlayed = false;
  std::u16string FParsing;
  std::string_view FIn;
  std::size_t FPos = 0;
  std::uint32_t FLastType = 0;
  std::uint32_t FLastSize = 0;
  std::vector<std::unique_ptr<TDeviceContext>> FDCList;
  std::vector<std::unique_ptr<TEnhMetaObj>> FEMRList;
  TEnhMetaObjArray FEMRLastCreated;
  std::unique_ptr<TDeviceContext> FDC;
  TrpxPoint FPixelsPerMM{96 / 25.4L, 96 / 25.4L};
  TEmfRegionWork FRegionWork;
};

}  // namespace zetpdf
