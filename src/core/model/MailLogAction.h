#pragma once

#include "core/model/Action.h"

namespace vorn::model {

// Mails a summary of the run and its live log when the run ends. The engine sends it; in the
// model it does nothing.
class MailLogAction : public Action {
public:
    // The server's host name, optionally followed by ":" and a port.
    QString smtpServer() const { return value(u"smtpServer").toString(); }
    QString from() const { return value(u"from").toString(); }
    QString to() const { return value(u"to").toString(); }
    // 0: no authentication; anything else: authenticate.
    int authType() const { return value(u"authType").toInt(); }
    QString authUsername() const { return value(u"authUsername").toString(); }
    QString authPassword() const { return value(u"authPassword").toString(); }
    // Send only when the run had warnings or errors.
    bool onlyEmailOnProblems() const { return value(u"onlyEmailOnProblems").toBool(); }

    void act() override {}
    QString stringValue() const override;
};

} // namespace vorn::model
