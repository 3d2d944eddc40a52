/*
 * Writes the current date and time into a settings object, skipping a null one.
 */
#include "editor/schedules/ScheduleModification.h"

#include "core/model/Settings.h"

#include <QDateTime>

namespace vorn::editor {

void noteScheduleModified(model::Settings* settings) {
    if (settings) settings->setValue(u"lastScheduleModification", QDateTime::currentDateTime());
}

} // namespace vorn::editor
