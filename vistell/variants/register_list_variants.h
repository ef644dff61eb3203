// The list elements of this folder (the data table for now) register into
// the core's factory by class name. Call once at start-up, right after
// RegisterElementClasses().
#pragma once

void RegisterListVariantClasses();
