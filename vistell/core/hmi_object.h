// Common root of what a screen holds: screens and their elements.
#pragma once

class CHmiObject {
 public:
  CHmiObject() = default;
  virtual ~CHmiObject() = default;
  CHmiObject(const CHmiObject&) = delete;
  CHmiObject& operator=(const CHmiObject&) = delete;
};
