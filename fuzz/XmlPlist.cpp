// XML property lists, as the readers that take them read them: the auth file (which users may
// run scripts as root) and a settings package's options.

#include "FuzzSupport.h"

#include "app/import/SettingsPackage.h"
#include "core/auth/AuthFile.h"

using namespace vorn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::setUpOnce();
    const QByteArray bytes = fuzz::bytesOf(data, size);
    fuzz::writeFile(auth::authFilePath(), bytes);
    (void)auth::allUsersHaveAuth();
    (void)auth::userHasAuth(QStringLiteral("nobody"));

    const QString plist = fuzz::writeScratchFile(QStringLiteral("Xml.vrnd/DATA.plist"), bytes);
    (void)app::readSettingsPackage(plist.chopped(int(sizeof("/DATA.plist")) - 1));
    return 0;
}
