// The list elements of this folder (drop-down, list box, data table), the
// sample curve and the panel-drawn history display register into the core's
// factory by class name. Call once at start-up, right after
// RegisterElementClasses().
#pragma once

void RegisterListVariantClasses();
