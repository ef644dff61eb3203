// Elements that keep what they took from the panel across refreshes and must
// not show it on a later visit of their screen.
#pragma once

class CElement;
class CScreen;

class ScreenVisitStart {
 public:
  // Its screen is shown anew (made current, or given a window): what it kept of
  // an earlier visit, and what it asked for then, is dropped, and it shows as
  // when it was made until the panel's answers of this visit come.
  virtual void StartVisit() = 0;

 protected:
  ~ScreenVisitStart() = default;
};

// Tells every element of the screen that keeps such things.
void StartScreenVisit(CScreen& screen);
// One element's share of a new visit: its own StartVisit, then its reads'.
void StartElementVisit(CElement& element);
