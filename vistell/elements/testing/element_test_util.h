// Elements for tests, made as the project loader makes them: the factory's
// class for the code on an A-series model, then the [Element] keys and the
// [State] sections in the order given.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vistell/core/element.h"
#include "vistell/core/element_factory.h"
#include "vistell/core/globals.h"
#include "vistell/elements/register_elements.h"

using KeyList = std::vector<std::pair<std::string, std::string>>;

// The factory's element for the code on the model set now, with the keys and
// the states parsed in order; null, and a failure, when there is none.
inline std::unique_ptr<CElement> ParseElement(uint32_t code, const KeyList& keys, const std::vector<KeyList>& states) {
  std::unique_ptr<CElement> made(CreateElement(code, 0));
  if (!made) {
    ADD_FAILURE() << "no element for code 0x" << std::hex << code;
    return nullptr;
  }
  ProjectCursor cursor;
  for (const auto& [key, value] : keys) made->ParseProperty(cursor, key.c_str(), value.c_str());
  for (size_t i = 0; i < states.size(); ++i) {
    made->AddState(static_cast<int32_t>(i));
    for (const auto& [key, value] : states[i]) made->ParseStateProperty(cursor, key.c_str(), value.c_str());
  }
  return made;
}

// The element as the expected class; null, and a failure, when it is not.
template <typename T>
std::unique_ptr<T> ElementAs(std::unique_ptr<CElement> made, uint32_t code) {
  if (!made) return nullptr;
  auto* typed = dynamic_cast<T*>(made.get());
  EXPECT_NE(typed, nullptr) << "code 0x" << std::hex << code << " made another class";
  if (typed) made.release();
  return std::unique_ptr<T>(typed);
}

template <typename T>
std::unique_ptr<T> MakeElement(uint32_t code, const KeyList& keys, const std::vector<KeyList>& states = {}) {
  RegisterElementClasses();
  g_ModelId = 0xAE640801;
  return ElementAs<T>(ParseElement(code, keys, states), code);
}
