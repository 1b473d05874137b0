/*
 * Ties element kinds to the runtime classes of their settings pages through SetElementPageClass.
 * It hands over what RuntimeClass() returns and constructs no page itself. Each kind is named
 * once, so no line here competes with another for the same kind, and a further page class needs
 * its own line and include.
 */
#include "config/element_page_classes.h"
#include "elements/dlg_alarm_delta_properties.h"
#include "elements/dlg_ext_param_properties.h"
#include "elements/dlg_regul_properties.h"
#include "elements/dlg_sensdp_properties.h"
#include "elements/dlg_im_properties.h"
#include "elements/dlg_nasos_gr_properties.h"
#include "ui/qt/page_base.h"

// One line per element page class that is built.
void RegisterElementPages() {
  SetElementPageClass(ElementKind::AnalogParam, CDlgExtParamPropertiesRm740::RuntimeClass());
  SetElementPageClass(ElementKind::Alarm, CDlgAlarmProperties_RM740::RuntimeClass());
  SetElementPageClass(ElementKind::Delta, CDlgDeltaProperties_RM740::RuntimeClass());
  SetElementPageClass(ElementKind::Regulator, CDlgRegulProperties_RM740::RuntimeClass());
  SetElementPageClass(ElementKind::SensDp, CDlgSensDpProperties_RM740::RuntimeClass());
  SetElementPageClass(ElementKind::PumpGroup, CDlgNasosGrProperties_RM740::RuntimeClass());
  SetElementPageClass(ElementKind::Actuator, CDlgImProperties_RM740::RuntimeClass());
}
