// Registers the element classes of the other panel series and the further
// element kinds with the element factory. Called once at start-up, after
// RegisterElementClasses.
#pragma once

void RegisterVariantClasses();
