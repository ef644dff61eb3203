/*
 * Fills the core's element factory with one entry for each class listed here, pairing a class name
 * string with a function that builds that class. The functions are instantiations of one small
 * template, so the list holds pairs and no creation code. No element is constructed while the list
 * runs: that happens when a registered function is called. The list is written by hand, so
 * including an element's header above does not register its class; it needs a line of its own.
 */
#include "vistell/elements/register_elements.h"

#include "vistell/core/element_factory.h"
#include "vistell/elements/alarm_tables.h"
#include "vistell/elements/bar_part_box.h"
#include "vistell/elements/cag_part_box.h"
#include "vistell/elements/curve_part_box.h"
#include "vistell/elements/display_date.h"
#include "vistell/elements/display_norm_msg.h"
#include "vistell/elements/display_number_box.h"
#include "vistell/elements/display_slogan.h"
#include "vistell/elements/display_string_box.h"
#include "vistell/elements/hmi_button.h"
#include "vistell/elements/input_box.h"
#include "vistell/elements/keypad_button.h"
#include "vistell/elements/lamp_part_box.h"
#include "vistell/elements/history_trend_box.h"
#include "vistell/elements/graph_label_grid.h"
#include "vistell/elements/graph_scale.h"
#include "vistell/elements/graph_shapes.h"
#include "vistell/elements/history_tables.h"
#include "vistell/elements/meter_part_box.h"
#include "vistell/elements/move_part_box.h"
#include "vistell/elements/move_picture_box.h"
#include "vistell/elements/move_shape_box.h"
#include "vistell/elements/pie_part_box.h"

namespace {

// The return type is CElement* whatever T is, so the addresses of all instantiations have one and
// the same type. T must have an accessible default constructor and convert implicitly to
// CElement*, or the line that names it does not compile.
template <typename T>
CElement* Make() {
  // The new object is handed out as a raw pointer and no copy is kept here, so deleting it falls
  // to whoever receives it. The parentheses matter for a class without a constructor of its own:
  // its plain members start as zero, where new T would leave them unset.
  return new T();
}

}  // namespace

void RegisterElementClasses() {
  // The string and the template argument have to be kept in step by hand. The compiler checks that
  // the type exists but not what the string says, so a slip in the string still compiles and
  // registers the class under the wrong name.
  RegisterElementClass("CDisplayNumberBox", &Make<CDisplayNumberBox>);
  RegisterElementClass("CDisplayStringBox", &Make<CDisplayStringBox>);
  RegisterElementClass("CDisplayDate", &Make<CDisplayDate>);
  RegisterElementClass("CDisplayTime", &Make<CDisplayTime>);
  RegisterElementClass("CDisplayWeek", &Make<CDisplayWeek>);
  RegisterElementClass("CDisplayNormMsg", &Make<CDisplayNormMsg>);
  RegisterElementClass("CDisplaySlogan", &Make<CDisplaySlogan>);
  RegisterElementClass("CMeterPart1Box", &Make<CMeterPart1Box>);
  RegisterElementClass("CMeterPart2Box", &Make<CMeterPart2Box>);
  RegisterElementClass("CMeterPart3Box", &Make<CMeterPart3Box>);
  RegisterElementClass("CHMIButton", &Make<CHMIButton>);
  RegisterElementClass("CFunctionKey", &Make<CFunctionKey>);
  // The lower-case i is in the type's name as well as in the string, unlike CHMIButton. Changing
  // the string alone would change the name the class is registered under.
  RegisterElementClass("CHMiAuxkey", &Make<CHMiAuxkey>);
  RegisterElementClass("CInputNumberBox", &Make<CInputNumberBox>);
  RegisterElementClass("CInputStringBox", &Make<CInputStringBox>);
  RegisterElementClass("CKeypadButton", &Make<CKeypadButton>);
  RegisterElementClass("CLampPart1Box", &Make<CLampPart1Box>);
  RegisterElementClass("CLampPart2Box", &Make<CLampPart2Box>);
  RegisterElementClass("CLampPart3Box", &Make<CLampPart3Box>);
  RegisterElementClass("CCurvePart1Box", &Make<CCurvePart1Box>);
  RegisterElementClass("CCurvePart2Box", &Make<CCurvePart2Box>);
  RegisterElementClass("CCurvePart3Box", &Make<CCurvePart3Box>);
  RegisterElementClass("CHistoryPart1Box", &Make<CHistoryPart1Box>);
  RegisterElementClass("CAlarmPart1Box", &Make<CAlarmPart1Box>);
  RegisterElementClass("CAlarmPart2Box", &Make<CAlarmPart2Box>);
  RegisterElementClass("CAlarmPart3Box", &Make<CAlarmPart3Box>);
  RegisterElementClass("CAlarmPart4Box", &Make<CAlarmPart4Box>);
  RegisterElementClass("CHistoryPart2Box", &Make<CHistoryPart2Box>);
  RegisterElementClass("CHistoryPart3Box", &Make<CHistoryPart3Box>);
  RegisterElementClass("CGraphPart1Box", &Make<CGraphPart1Box>);
  RegisterElementClass("CGraphPart2Box", &Make<CGraphPart2Box>);
  RegisterElementClass("CGraphPart3Box", &Make<CGraphPart3Box>);
  RegisterElementClass("CGraphPart4Box", &Make<CGraphPart4Box>);
  RegisterElementClass("CGraphPart5Box", &Make<CGraphPart5Box>);
  RegisterElementClass("CGraphPart6Box", &Make<CGraphPart6Box>);
  RegisterElementClass("CGraphPart7Box", &Make<CGraphPart7Box>);
  RegisterElementClass("CGraphPart8Box", &Make<CGraphPart8Box>);
  RegisterElementClass("CBarPart1Box", &Make<CBarPart1Box>);
  RegisterElementClass("CBarPart2Box", &Make<CBarPart2Box>);
  RegisterElementClass("CCAGPart1Box", &Make<CCAGPart1Box>);
  RegisterElementClass("CCAGPipe2", &Make<CCAGPipe2>);
  RegisterElementClass("CCAGPipe3", &Make<CCAGPipe3>);
  RegisterElementClass("CCAGPipe4", &Make<CCAGPipe4>);
  RegisterElementClass("CCAGPipe5", &Make<CCAGPipe5>);
  RegisterElementClass("CCAGPipe6", &Make<CCAGPipe6>);
  RegisterElementClass("CCAGPipe7", &Make<CCAGPipe7>);
  RegisterElementClass("CPiePart1Box", &Make<CPiePart1Box>);
  RegisterElementClass("CPiePart2Box", &Make<CPiePart2Box>);
  RegisterElementClass("CPiePart3Box", &Make<CPiePart3Box>);
  RegisterElementClass("CPiePart4Box", &Make<CPiePart4Box>);
  RegisterElementClass("CMovePart1Box", &Make<CMovePart1Box>);
  RegisterElementClass("CMovePart2Box", &Make<CMovePart2Box>);
  RegisterElementClass("CMovePart3Box", &Make<CMovePart3Box>);
  RegisterElementClass("CMovePart4Box", &Make<CMovePart4Box>);
  RegisterElementClass("CMovePart5Box", &Make<CMovePart5Box>);
  // The numbering goes from 5 to 7. Names are passed as whole strings and not counted, so a gap
  // needs no placeholder.
  RegisterElementClass("CMovePart7Box", &Make<CMovePart7Box>);
}
