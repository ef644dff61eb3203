// Registers the other series' element classes and the further element kinds
// with the factory, once at start-up, after RegisterElementClasses.
#pragma once

void RegisterVariantClasses();
