#include "vistell/elements/register_elements.h"

#include "vistell/core/element_factory.h"
#include "vistell/elements/curve_part_box.h"
#include "vistell/elements/display_date.h"
#include "vistell/elements/display_norm_msg.h"
#include "vistell/elements/display_number_box.h"
#include "vistell/elements/display_slogan.h"
#include "vistell/elements/display_string_box.h"
#include "vistell/elements/history_part1_box.h"
#include "vistell/elements/meter_part_box.h"

namespace {

template <typename T>
CElement* Make() {
  return new T();
}

}  // namespace

void RegisterElementClasses() {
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
  RegisterElementClass("CCurvePart1Box", &Make<CCurvePart1Box>);
  RegisterElementClass("CCurvePart2Box", &Make<CCurvePart2Box>);
  RegisterElementClass("CCurvePart3Box", &Make<CCurvePart3Box>);
  RegisterElementClass("CHistoryPart1Box", &Make<CHistoryPart1Box>);
}
