#include "vistell/shell/bezel_view.h"

#include <QPainter>

#include "vistell/core/driver_facade.h"
#include "vistell/core/model_database.h"

BezelView::BezelView() : press_([](int key) { PressAuxKey(static_cast<uint32_t>(key)); }) {}

bool BezelView::Load(uint32_t modelCode) {
  keys_.Select(modelCode);
  Clear();
  uint16_t left = 0;
  uint16_t top = 0;
  GetBezelOffset(modelCode, &left, &top);
  char path[4096] = {};
  if (GetBezelBitmapPath(modelCode, path, sizeof path) == 0) return false;
  QString file = QString::fromLocal8Bit(path);
  if (!folder_.empty()) file = QString::fromStdString(folder_) + "/" + file.section('/', -1);
  // A damaged or missing file gives a null image: no bezel, not a crash.
  QImage picture(file);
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
