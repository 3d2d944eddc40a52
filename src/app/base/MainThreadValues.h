#pragma once

#include <QStringView>
#include <QVariant>

#include <functional>

namespace vorn::store {
class ManagedObject;
}

namespace vorn::app {

// Runs the work on the application's main thread and returns once it has run; on the main
// thread it runs at once. A background thread uses it to change what the windows observe, which
// only the main thread may change. The main thread must not be waiting on the caller meanwhile.
void performOnMainThreadAndWait(const std::function<void()>& work);

// Sets the object's value for a key on the main thread, waiting until it is set; a null value
// clears the key.
void setValueOnMainThread(store::ManagedObject& object, QStringView key, const QVariant& value);

} // namespace vorn::app
