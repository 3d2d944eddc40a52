#pragma once

#include <QByteArray>

#include <cstdlib>
#include <ctime>

namespace vorn::test {

// Puts the process in another local time zone (TZ) while it is in scope, then restores it.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        const char* old = std::getenv("TZ");
        hadZone_ = old != nullptr;
        if (old) previous_ = QByteArray(old);
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedTimeZone() {
        if (hadZone_)
            ::setenv("TZ", previous_.constData(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    bool hadZone_ = false;
    QByteArray previous_;
};

} // namespace vorn::test
