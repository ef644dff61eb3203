/*
 * Fills the element factory with the B, C, CE and ADV looks and with further kinds such as shapes
 * and the slider. Each entry pairs a class name with an instance of one small template that
 * creates the class, so the factory needs no knowledge of the types. Nothing is created here: the
 * functions are only handed over, and elements come into being when the factory calls them.
 */
#include "vistell/variants/register_variants.h"

#include "vistell/core/element_factory.h"
#include "vistell/variants/alarm_variants.h"
#include "vistell/variants/bar_variants.h"
#include "vistell/variants/cag_variants.h"
#include "vistell/variants/display_variants.h"
#include "vistell/variants/history_variants.h"
#include "vistell/variants/input_box_ce.h"
#include "vistell/variants/input_number_box_c.h"
#include "vistell/variants/key_variants_ce.h"
#include "vistell/variants/lamp_variants_ce.h"
#include "vistell/variants/meter_variants.h"
#include "vistell/variants/pie_variants.h"
#include "vistell/variants/shape_box.h"
#include "vistell/variants/slider_bar.h"
#include "vistell/variants/slogan_variants.h"

namespace {

// Each instance has the same signature whatever T is, so one kind of function pointer serves every
// class. T needs a default constructor and must convert to CElement, or its registration does not
// compile.
template <typename T>
CElement* Make() {
  // The object is only constructed at this point; its settings come later, through calls such as
  // ParseProperty. It is returned as a raw pointer, so nothing here deletes it.
  return new T();
}

}  // namespace

// A new class needs its header above and a line here. The string must be spelled exactly as the
// factory will be asked for it, since a wrong one still compiles.
void RegisterVariantClasses() {
  RegisterElementClass("CShapePart1Box", &Make<CShapePart1Box>);
  RegisterElementClass("CShapePart4Box", &Make<CShapePart4Box>);
  RegisterElementClass("CShapePart5Box", &Make<CShapePart5Box>);
  RegisterElementClass("CShapePart9Box", &Make<CShapePart9Box>);
  RegisterElementClass("CShapePart10Box", &Make<CShapePart10Box>);
  RegisterElementClass("CSliderBar", &Make<CSliderBar>);
  RegisterElementClass("CBarPart1BoxCE", &Make<CBarPart1BoxCE>);
  RegisterElementClass("CBarPart2BoxC", &Make<CBarPart2BoxC>);
  RegisterElementClass("CBarPart2BoxCE", &Make<CBarPart2BoxCE>);
  // This name and CDisplaySloganCE below differ by one letter, and both types fit the template, so
  // a mix-up would go unnoticed by the compiler.
  RegisterElementClass("CDisplaySloganC", &Make<CDisplaySloganC>);
  RegisterElementClass("CFramePart1Box", &Make<CFramePart1Box>);
  RegisterElementClass("CMeterPart1BoxB", &Make<CMeterPart1BoxB>);
  RegisterElementClass("CMeterPart2BoxB", &Make<CMeterPart2BoxB>);
  RegisterElementClass("CMeterPart3BoxB", &Make<CMeterPart3BoxB>);
  // The CAG names carry an underscore before the series, unlike the others, and the strings have
  // to keep it.
  RegisterElementClass("CCAGPart1Box_B", &Make<CCAGPart1Box_B>);
  RegisterElementClass("CCAGPart1Box_CE", &Make<CCAGPart1Box_CE>);
  RegisterElementClass("CCAGPipe2_B", &Make<CCAGPipe2_B>);
  RegisterElementClass("CCAGPipe2_CE", &Make<CCAGPipe2_CE>);
  // From here to the seventh pipe there is a B class only, while the second pipe has one for each
  // series.
  RegisterElementClass("CCAGPipe3_B", &Make<CCAGPipe3_B>);
  RegisterElementClass("CCAGPipe4_B", &Make<CCAGPipe4_B>);
  RegisterElementClass("CCAGPipe5_B", &Make<CCAGPipe5_B>);
  RegisterElementClass("CCAGPipe6_B", &Make<CCAGPipe6_B>);
  RegisterElementClass("CCAGPipe7_B", &Make<CCAGPipe7_B>);
  RegisterElementClass("CDisplayNumberBoxCE", &Make<CDisplayNumberBoxCE>);
  RegisterElementClass("CDisplayStringBoxCE", &Make<CDisplayStringBoxCE>);
  RegisterElementClass("CDisplayDateCE", &Make<CDisplayDateCE>);
  RegisterElementClass("CDisplayTimeCE", &Make<CDisplayTimeCE>);
  RegisterElementClass("CDisplayWeekCE", &Make<CDisplayWeekCE>);
  RegisterElementClass("CDisplayNormMsgCE", &Make<CDisplayNormMsgCE>);
  RegisterElementClass("CDisplaySloganCE", &Make<CDisplaySloganCE>);
  RegisterElementClass("CHistoryPart1BoxB", &Make<CHistoryPart1BoxB>);
  RegisterElementClass("CHistoryPart1BoxCE", &Make<CHistoryPart1BoxCE>);
  RegisterElementClass("CHistoryPart2BoxB", &Make<CHistoryPart2BoxB>);
  RegisterElementClass("CHistoryPart2BoxCE", &Make<CHistoryPart2BoxCE>);
  RegisterElementClass("CHistoryPart3BoxB", &Make<CHistoryPart3BoxB>);
  RegisterElementClass("CHistoryPart3BoxCE", &Make<CHistoryPart3BoxCE>);
  // The pies have no CE classes of their own; the tests build the first of these for the CE model
  // as well.
  RegisterElementClass("CPiePart1BoxB", &Make<CPiePart1BoxB>);
  RegisterElementClass("CPiePart2BoxB", &Make<CPiePart2BoxB>);
  RegisterElementClass("CPiePart3BoxB", &Make<CPiePart3BoxB>);
  RegisterElementClass("CPiePart4BoxB", &Make<CPiePart4BoxB>);
  // The CE meters are classes apart from the B meters registered above.
  RegisterElementClass("CMeterPart1BoxCE", &Make<CMeterPart1BoxCE>);
  RegisterElementClass("CMeterPart2BoxCE", &Make<CMeterPart2BoxCE>);
  RegisterElementClass("CMeterPart3BoxCE", &Make<CMeterPart3BoxCE>);
  // The CE keys and lamps.
  RegisterElementClass("CHMIButtonCE", &Make<CHMIButtonCE>);
  RegisterElementClass("CFunctionKeyCE", &Make<CFunctionKeyCE>);
  RegisterElementClass("CKeypadButtonCE", &Make<CKeypadButtonCE>);
  RegisterElementClass("CLampPart1BoxCE", &Make<CLampPart1BoxCE>);
  RegisterElementClass("CLampPart2BoxCE", &Make<CLampPart2BoxCE>);
  // The number input of newer projects and the CE looks of the inputs.
  RegisterElementClass("CInputNumberBoxC", &Make<CInputNumberBoxC>);
  RegisterElementClass("CInputNumberBoxCE", &Make<CInputNumberBoxCE>);
  RegisterElementClass("CInputStringBoxCE", &Make<CInputStringBoxCE>);
  // The alarm displays the B and CE panels draw themselves.
  RegisterElementClass("CAlarmPart1BoxADV", &Make<CAlarmPart1BoxADV>);
  RegisterElementClass("CAlarmPart2BoxADV", &Make<CAlarmPart2BoxADV>);
  RegisterElementClass("CAlarmPart3BoxADV", &Make<CAlarmPart3BoxADV>);
  RegisterElementClass("CAlarmPart4BoxADV", &Make<CAlarmPart4BoxADV>);
}
