#pragma once

namespace vorn::model {
class Settings;
}

namespace vorn::editor {

// Stamps the settings' "lastScheduleModification" with now: the next run is counted from the
// later of the last run and this moment, so a changed schedule never runs for a time it passed
// before the change. Every edit of a schedule ends here; nothing for no settings.
void noteScheduleModified(model::Settings* settings);

} // namespace vorn::editor
