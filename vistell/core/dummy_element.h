// The element made for a type code the factory does not know: it takes no key
// and, with its type code cleared, never draws.
#pragma once

#include "vistell/core/element.h"

class CDummyElement : public CElement {
 public:
  void Init() override;
  int ParseProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  int ParseStateProperty(ProjectCursor& cursor, const char* key, const char* value) override;
  void Paint(GfxContext* context) override;
};
