#pragma once

#include "core/model/Action.h"

#include <cstdint>

namespace vorn::model {

// Opens a file, folder or URL, or runs a program and waits for it.
class OpenFileAction : public Action {
public:
    QString url() const { return value(u"url").toString(); }
    void setUrl(const QString& url) { setValue(u"url", url); }

    void act() override {}
    QString stringValue() const override;
};

// Plays a sound of the system's sound theme.
class PlaySoundAction : public Action {
public:
    QString soundName() const { return value(u"soundName").toString(); }
    void setSoundName(const QString& name) { setValue(u"soundName", name); }

    void act() override {}
    QString stringValue() const override;
};

// Shuts the computer down, puts it to sleep, or quits the program, once the run is over.
class PowerAction : public Action {
public:
    enum Kind : std::uint8_t { kShutDown = 0, kSleep = 1, kQuitVorn = 2, kNone = 100 };

    int kind() const { return value(u"kind").toInt(); }
    void setKind(int kind) { setValue(u"kind", kind); }

    void act() override {}
    QString stringValue() const override;
};

// Asks another application to quit.
class QuitSomeAppAction : public Action {
public:
    QString appName() const { return value(u"appName").toString(); }
    void setAppName(const QString& name) { setValue(u"appName", name); }

    void act() override {}
    QString stringValue() const override;
};

// Asks for the user's attention with the program's icon; only the application does anything.
class BounceDockIconAction : public Action {
public:
    void act() override {}
    QString stringValue() const override;
};

} // namespace vorn::model
