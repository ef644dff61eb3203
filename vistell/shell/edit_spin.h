// Number fields with an up-down control at their right end. What the user
// typed is clamped to the range and rewritten when the field loses the
// focus to another control, OK included (not while another window has the
// keyboard), and each click on the up-down moves it by one step.
#pragma once
#include <QLineEdit>
#include <QString>

#include "vistell/shell/spin_range.h"

class QToolButton;

// An edit that keeps room at its right end for a companion control and keeps
// it placed and enabled with itself.
class CEditCtrlEx : public QLineEdit {
  Q_OBJECT
 public:
  explicit CEditCtrlEx(QWidget* parent = nullptr);
  // Limits the field to 256 characters and makes the companion; 1 if made.
  int SubclassEdit();
  void LayoutCompanion();
  QWidget* Companion() const { return companion_; }

 protected:
  virtual QWidget* CreateCompanion() = 0;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

  int companionWidth_ = 20;
  bool companionShown_ = true;
  QWidget* companion_ = nullptr;
};

class CEditSpin : public CEditCtrlEx {
  Q_OBJECT
 public:
  static constexpr int kCompanionId = 998;
  explicit CEditSpin(QWidget* parent = nullptr);

  void SetRange(double minimum, double maximum, double step, int decimals);
  // Shows the clamped value of the text.
  void SetText(const QString& text);
  // One up-down notification: delta steps, positive upwards.
  void OnNotify(int delta);
  const SpinRange& Range() const { return range_; }

 signals:
  // After the up-down changed the value; carries the field's control id.
  void deltaPos(int controlId);

 protected:
  QWidget* CreateCompanion() override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  SpinRange range_;
};
