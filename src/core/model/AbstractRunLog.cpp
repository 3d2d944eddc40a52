#include "core/model/AbstractRunLog.h"

#include "core/util/UniqueID.h"

namespace vorn::model {

void AbstractRunLog::awakeFromInsert() { setValue(u"uuid", newUniqueID()); }

} // namespace vorn::model
