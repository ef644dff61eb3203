// Elements of the variant classes for tests, made as the project loader
// makes them on a model of the given series: the factory's class for the
// code, then the [Element] keys and the [State] sections in order.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vistell/core/element.h"
#include "vistell/core/element_factory.h"
#include "vistell/core/globals.h"
#include "vistell/elements/testing/process_test_util.h"
#include "vistell/elements/register_elements.h"
#include "vistell/variants/register_variants.h"

constexpr uint32_t kModelA = 0xAE640801, kModelB = 0xB0640801, kModelCE = 0xCE640801;

template <typename T>
std::unique_ptr<T> MakeVariant(uint32_t model, uint32_t code, const KeyList& keys,
                               const std::vector<KeyList>& states = {}) {
  RegisterElementClasses();
  RegisterVariantClasses();
  g_ModelId = model;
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
  auto* typed = dynamic_cast<T*>(made.get());
  EXPECT_NE(typed, nullptr) << "code 0x" << std::hex << code << " made another class";
  if (typed) made.release();
  return std::unique_ptr<T>(typed);
}
