/*
 * Returns 0 for both key kinds; type code 0 stops CElement::Draw before it paints.
 */
#include "vistell/core/dummy_element.h"

void CDummyElement::Init() { typeCode_ = 0; }
int CDummyElement::ParseProperty(ProjectCursor&, const char*, const char*) { return 0; }
int CDummyElement::ParseStateProperty(ProjectCursor&, const char*, const char*) { return 0; }
void CDummyElement::Paint(GfxContext*) {}
