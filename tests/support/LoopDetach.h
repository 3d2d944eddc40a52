#pragma once

#include <QString>

namespace vorn::test {

// Detaches the loop device ("loop3") while it still serves the image; a device still in use
// goes once its last user lets go of it.
void detachIfBackedBy(const QString& device, const QString& imagePath);

} // namespace vorn::test
