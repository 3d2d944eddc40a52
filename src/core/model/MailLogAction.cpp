/*
 * Describes the action by its recipient, with a wording of its own while "to" is empty.
 */
#include "core/model/MailLogAction.h"

#include "core/util/LocalizedString.h"

namespace vorn::model {

QString MailLogAction::stringValue() const {
    const QString destination = to();
    if (destination.isEmpty()) return localizedString("Mail Log: No Destination Selected");
    return localizedObjectFormat("Mail Log to %@", {destination});
}

} // namespace vorn::model
