/*
 * Hands work to the thread the application object lives in and blocks the caller until it has run.
 */
#include "app/base/MainThreadValues.h"

#include "core/store/ManagedObject.h"

#include <QCoreApplication>
#include <QThread>

namespace vorn::app {

void performOnMainThreadAndWait(const std::function<void()>& work) {
    QCoreApplication* application = QCoreApplication::instance();
    // A blocking queued call to the caller's own thread would deadlock, so the work runs directly
    // there, as it does without an application object.
    if (!application || QThread::currentThread() == application->thread()) return work();
    QMetaObject::invokeMethod(application, work, Qt::BlockingQueuedConnection);
}

void setValueOnMainThread(store::ManagedObject& object, QStringView key, const QVariant& value) {
    const QString name = key.toString();
    performOnMainThreadAndWait([&object, &name, &value] { object.setValue(name, value); });
}

} // namespace vorn::app
