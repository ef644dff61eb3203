// The list elements of this folder (drop-down, list box, data table) and the sample curve register into
// the core's factory by class name. Call once at start-up, right after
// RegisterElementClasses().
#pragma once

void RegisterListVariantClasses();
