#include "vistell/core/hmi_driver.h"

#include <cstdio>

CHmiDriver::CHmiDriver() = default;
CHmiDriver::~CHmiDriver() = default;

void CHmiDriver::SetName(const char* name) { std::snprintf(name_, sizeof(name_), "%s", name ? name : ""); }
