// Shutting the computer down, behind an interface so that tests record the
// request instead of making it.
#pragma once

class PowerControl {
 public:
  virtual ~PowerControl() = default;
  // Asks the system to power off; true when the request was accepted.
  virtual bool ShutDown() = 0;
};

// Asks logind for PowerOff over the system bus without an authorisation prompt:
// the machine goes down when the user may, else nothing happens.
class SystemPowerControl : public PowerControl {
 public:
  bool ShutDown() override;
};
