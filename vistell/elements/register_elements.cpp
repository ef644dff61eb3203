#include "vistell/elements/register_elements.h"

#include "vistell/core/element_factory.h"
#include "vistell/elements/alarm_tables.h"
#include "vistell/elements/display_date.h"
#include "vistell/elements/display_norm_msg.h"
#include "vistell/elements/display_number_box.h"
#include "vistell/elements/display_slogan.h"
#include "vistell/elements/display_string_box.h"
#include "vistell/elements/graph_label_grid.h"
#include "vistell/elements/graph_scale.h"
#include "vistell/elements/graph_shapes.h"
#include "vistell/elements/history_tables.h"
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
}
