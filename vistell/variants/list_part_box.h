// The two list elements whose entries are their states (Type 19): the list
// box (SubType 2), a column of rows with a vertical scroll bar, and the
// drop-down list (SubType 1), a text field with a button that opens the list
// in a frameless window while the panel reports it open. The panel keeps the
// selection, the scroll position and the open state; touches go to it.
#pragma once

#include <cstdint>

#include "vistell/core/element.h"
#include "vistell/gfx/scroll_bar.h"

class CHmiView;

class CListPart2Box : public CElement {
 public:
  CListPart2Box();
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  void Refresh() override;
  int PenDown(int x, int y) override;
  int PenUp(int x, int y) override;
  int PenMove(int x, int y) override;
  void Paint(GfxContext* context) override;
  virtual void PaintScrollBar(GfxContext* context, const GfxScrollBar& bar, const RECT& box);

  void PaintRows(GfxContext* context);
  uint16_t RowHeight() const { return rowHeight_; }
  const GfxScrollBar& ScrollState() const { return bar_; }
  uint32_t NoSelection() const { return noSelection_; }
  void SetNoSelection(uint32_t flag) { noSelection_ = flag; }
  void SetFirstVisibleRow(uint32_t row) { bar_.vPosition = row; }
  // The open list of a drop-down: its height fits five rows.
  void FitOpenList();
  void SetSize(int32_t width, int32_t height, uint16_t angle);

 protected:
  uint16_t rowHeight_ = 0;
  GfxScrollBar bar_{};
  uint32_t noSelection_ = 0;
};

class CListPart2BoxCE : public CListPart2Box {
 public:
  void PaintScrollBar(GfxContext* context, const GfxScrollBar& bar, const RECT& box) override;
};

class CListPart1Box : public CElement {
 public:
  CListPart1Box() = default;
  ~CListPart1Box() override;
  int AddState(int32_t value) override;
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  int ParseStateProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  void Refresh() override;
  int PenDown(int x, int y) override;
  void Paint(GfxContext* context) override;

  void OpenListWindow();
  void CloseListWindow();
  void PaintBox(GfxContext* context);
  void PaintEmptyBox(GfxContext* context);
  // The rectangle the open list takes in the owner window's client area.
  RECT ListWindowRect() const;

  CListPart2Box* InnerList() const { return inner_; }
  CHmiView* OpenWindow() const { return window_; }
  uint32_t NoSelection() const { return noSelection_; }

 private:
  // "Height": the closed list's height, and the inner list made on first sight.
  void TakeHeight(int32_t height);

  CScreen* privateScreen_ = nullptr;
  CListPart2Box* inner_ = nullptr;
  CHmiView* window_ = nullptr;
  uint32_t noSelection_ = 0;
};
