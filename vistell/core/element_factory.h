// Makes the element for a type code: one code takes another class on A, B and
// CE panels, and the number input also follows the firmware.
#pragma once

#include <cstdint>

class CElement;

enum class PanelSeries { kA, kB, kCE, kNone };

// The series of g_ModelId. The three tests never hold together for one code.
PanelSeries CurrentPanelSeries();

// Project firmware from which number inputs take their newer class.
constexpr uint32_t kInputNumberBoxCFirmware = 0x30000;

// The class the factory makes for the code: "CDummyElement" for a code it does
// not know, null where the class depends on the series and the model has none.
const char* ElementClassNameFor(uint32_t typeCode, PanelSeries series, uint32_t firmware);

// The constructor of a built element class, or null when the class does not
// exist yet. Until it does, the factory makes a base CElement that keeps the
// type code and reads the shared keys in its place.
using ElementConstructor = CElement* (*)();
ElementConstructor FindElementConstructor(const char* className);

// The element libraries above core register their classes by name at start-up
// (an explicit call: static initialisers in a static library are dropped by
// the linker). A second registration of a name replaces the first.
void RegisterElementClass(const char* className, ElementConstructor make);
// Forgets every registered class but CDummyElement, for tests.
void ClearElementClassRegistry();

// A new element for the code (a CHMiAuxkey when auxKey is not 0), its type code
// stored and Init run; null when the class needs a series the model lacks.
CElement* CreateElement(uint32_t typeCode, int auxKey);
