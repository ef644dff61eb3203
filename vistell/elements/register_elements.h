// The element classes of this folder register into the core's factory by
// class name. Call once at start-up, before any project opens: the factory
// makes the base element for a class that is not registered.
#pragma once

void RegisterElementClasses();
