#pragma once

#include <QPalette>
#include <QString>

#include <functional>

namespace vorn::model {
class Script;
}

namespace vorn::logs {

// What the log's rows read of the window and the application around them: whether the log
// window shows a preview, whether the main window is the key window, where a script stands in
// the run queue (app::QueueStatus), and the palette the rows take their colours from.
struct LogTreeContext {
    std::function<bool()> inPreviewMode = [] { return false; };
    std::function<bool()> isKeyWindow = [] { return true; };
    std::function<int(const QString& scriptUuid)> scriptStatus = [](const QString&) { return 0; };
    std::function<QPalette()> palette;
    std::function<model::Script*(const QString& uuid)> scriptWithUuid = [](const QString&) {
        return static_cast<model::Script*>(nullptr);
    };
};

} // namespace vorn::logs
