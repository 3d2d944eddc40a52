// A second process for the auth tests: "suid" repairs its own executable's set-uid bit (the test
// runs a copy of this program), "grant <name>..." gives each name the right to run as root.
#include "core/auth/AuthFile.h"
#include "core/auth/SetuidBit.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication::setSetuidAllowed(true); // a copy of this program is made set-uid root
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("suid")) return vorn::auth::setSUIDBit() ? 0 : 1;
    if (args.value(0) == QLatin1String("grant") && args.size() > 1) {
        for (const QString& name : args.mid(1)) {
            const vorn::Status stored = vorn::auth::setUserHasAuth(name, true);
            if (!stored)
                return std::fprintf(stderr, "%s\n", qPrintable(stored.error().toString())), 1;
        }
        return 0;
    }
    std::fprintf(stderr, "usage: suid | grant <name>...\n");
    return 2;
}
