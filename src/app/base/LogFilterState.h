#pragma once

#include <QtGlobal>

namespace vorn::app {

// What the log keeps between launches: the severity switches and the shown actions.
struct LogFilterState {
    bool showSuccess = true;
    bool showWarning = true;
    bool showError = true;
    quint16 actionFlags = 0xFFF8;
};

} // namespace vorn::app
