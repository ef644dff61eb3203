#include "vistell/shell/bezel_view.h"

#include <QPainter>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "platform/whole_file.h"

#include "vistell/core/driver_facade.h"
#include "vistell/core/model_database.h"

namespace {

// Far above any panel's bezel picture.
constexpr size_t kMaxBezelPictureBytes = 64u << 20;

}  // namespace

BezelView::BezelView() : press_([](int key) { PressAuxKey(static_cast<uint32_t>(key)); }) {}

bool BezelView::Load(uint32_t modelCode) {
  keys_.Select(modelCode);
  Clear();
  uint16_t left = 0;
  uint16_t top = 0;
  GetBezelOffset(modelCode, &left, &top);
  char path[4096] = {};
  if (GetBezelBitmapPath(modelCode, path, sizeof path) == 0) return false;
  std::string file = path;
  if (!folder_.empty()) file = platform::JoinPath(folder_, file.substr(file.rfind('/') + 1));
  // Read by its own bytes: Qt would name the file in UTF-8 whatever the
  // locale. A damaged or missing file gives a null image: no bezel, not a crash.
  std::vector<uint8_t> bytes;
  if (!platform::ReadWholeFile(file, kMaxBezelPictureBytes, bytes, nullptr)) return false;
  const QImage picture = QImage::fromData(bytes.data(), static_cast<int>(bytes.size()));
  if (picture.isNull()) return false;
  picture_ = picture.convertToFormat(QImage::Format_RGB32);
  offset_ = QPoint(left, top);
  return true;
}

void BezelView::Clear() {
  picture_ = QImage();
  offset_ = QPoint();
}

void BezelView::Paint(QPainter& painter, float zoomX, float zoomY) const {
  if (picture_.isNull()) return;
  if (zoomX == 1.0f && zoomY == 1.0f) {
    painter.drawImage(QPoint(0, 0), picture_);
    return;
  }
  painter.drawImage(QRect(0, 0, static_cast<int>(picture_.width() * zoomX), static_cast<int>(picture_.height() * zoomY)),
                    picture_);
}

bool BezelView::PressAt(int32_t x, int32_t y) const { return keys_.PressAt(x, y, press_) == 1; }
