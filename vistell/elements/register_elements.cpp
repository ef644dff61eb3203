#include "vistell/elements/register_elements.h"

#include "vistell/core/element_factory.h"
#include "vistell/elements/display_date.h"
#include "vistell/elements/display_norm_msg.h"
#include "vistell/elements/display_number_box.h"
#include "vistell/elements/display_slogan.h"
#include "vistell/elements/display_string_box.h"
#include "vistell/elements/hmi_button.h"
#include "vistell/elements/input_box.h"
#include "vistell/elements/keypad_button.h"
#include "vistell/elements/lamp_part_box.h"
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
  RegisterElementClass("CHMIButton", &Make<CHMIButton>);
  RegisterElementClass("CFunctionKey", &Make<CFunctionKey>);
  RegisterElementClass("CHMiAuxkey", &Make<CHMiAuxkey>);
  RegisterElementClass("CInputNumberBox", &Make<CInputNumberBox>);
  RegisterElementClass("CInputStringBox", &Make<CInputStringBox>);
  RegisterElementClass("CKeypadButton", &Make<CKeypadButton>);
  RegisterElementClass("CLampPart1Box", &Make<CLampPart1Box>);
  RegisterElementClass("CLampPart2Box", &Make<CLampPart2Box>);
  RegisterElementClass("CLampPart3Box", &Make<CLampPart3Box>);
}
