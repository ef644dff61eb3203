/*
 * Ties the class names of the list boxes, the sample curve and the panel-drawn history to
 * functions that create them, so the factory can build each one from its name.
 */
#include "vistell/variants/register_list_variants.h"

#include "vistell/core/element_factory.h"
#include "vistell/variants/sample_curve_box.h"
#include "vistell/variants/data_table_list.h"
#include "vistell/variants/list_part_box.h"
#include "vistell/variants/panel_rendered_box.h"

namespace {

template <typename T>
CElement* Make() {
  return new T();
}

}  // namespace

// Name and type are written separately, and the compiler does not compare them.
void RegisterListVariantClasses() {
  RegisterElementClass("CCurvePart4Box", &Make<CCurvePart4Box>);
  RegisterElementClass("CHistoryPart4Box", &Make<CHistoryPart4Box>);
  RegisterElementClass("CListPart1Box", &Make<CListPart1Box>);
  RegisterElementClass("CListPart2Box", &Make<CListPart2Box>);
  RegisterElementClass("CListPart2BoxCE", &Make<CListPart2BoxCE>);
  RegisterElementClass("CListPart3Box", &Make<CListPart3Box>);
}
