/*
 * Copies the driver's name into its fixed-size field, with a fallback for null.
 */
#include "vistell/core/hmi_driver.h"

#include "platform/fixed_field.h"

CHmiDriver::CHmiDriver() = default;
CHmiDriver::~CHmiDriver() = default;

void CHmiDriver::SetName(const char* name) { platform::CopyToField(name_, name ? name : "", platform::kCutToFit); }
