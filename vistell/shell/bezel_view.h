// A panel model's bezel: the picture of the panel's front the main view draws
// the mirrored screen into, and its keys, which a click presses on the panel.
#pragma once
#include <QImage>
#include <QPoint>
#include <cstdint>
#include <functional>
#include <string>

#include "vistell/core/bezel_keys.h"

class QPainter;

class BezelView {
 public:
  // Receives the 1-based key number of a pressed bezel key.
  using PressAuxKeyCallback = std::function<void(int key)>;

  // The default presses the key through the panel driver.
  BezelView();
  explicit BezelView(PressAuxKeyCallback press) : press_(std::move(press)) {}

  // At every session start: the key set of the model and its picture (the
  // "Mylar" file of Panel.dat beside the program) with the place of the
  // display in it. False when the model has no picture or it cannot be read;
  // the view then shows the panel screen alone, and the keys stay selected.
  bool Load(uint32_t modelCode);
  void Clear();
  // Looks for the pictures in this folder instead of the program's (tests).
  void SetPictureFolder(std::string folder) { folder_ = std::move(folder); }

  bool HasPicture() const { return !picture_.isNull(); }
  const QImage& picture() const { return picture_; }
  // Where the panel screen goes inside the picture.
  QPoint displayOffset() const { return offset_; }

  // Draws the picture unrotated at the painter's top left, at the zoom.
  void Paint(QPainter& painter, float zoomX = 1.0f, float zoomY = 1.0f) const;

  // The view asks this first on a left-button press, with the point taken
  // back into bezel-picture pixels. True when a key was hit and pressed: the
  // press is then no touch of the panel.
  bool PressAt(int32_t x, int32_t y) const;

  const BezelKeys& keys() const { return keys_; }

 private:
  PressAuxKeyCallback press_;
  BezelKeys keys_;
  QImage picture_;
  QPoint offset_;
  std::string folder_;
};
