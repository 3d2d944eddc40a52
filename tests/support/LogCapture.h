#pragma once

#include <QByteArray>
#include <QString>

namespace vorn::test {

// Gathers what the code under test logs to stderr while it is in scope.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Everything logged so far.
    QString text() const;

private:
    int savedStderr_ = -1;
    int file_ = -1;
};

} // namespace vorn::test
