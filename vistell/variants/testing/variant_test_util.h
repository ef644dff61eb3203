// Elements of the variant classes for tests, made as the project loader
// makes them on a model of the given series: the factory's class for the
// code, then the [Element] keys and the [State] sections in order.
#pragma once

#include <memory>
#include <vector>

#include "vistell/core/globals.h"
#include "vistell/elements/testing/element_test_util.h"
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
  return ElementAs<T>(ParseElement(code, keys, states), code);
}
