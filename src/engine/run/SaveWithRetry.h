#pragma once

#include <QString>

namespace vorn::store {
class ObjectContext;
}

namespace vorn::engine {

// Saves the context, trying 41 times 250 ms apart; each of the first 40 failures is logged with
// the site's location id. A save that keeps failing is given up: the run goes on.
bool saveWithRetry(store::ObjectContext& context, const QString& locationId);

} // namespace vorn::engine
