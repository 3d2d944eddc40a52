#pragma once

#include <QUrl>

namespace vorn::app {

// Opens a web page or a local document in the user's browser through xdg-open, without
// waiting for it. Only http, https and local files are opened: an address from elsewhere (an
// update feed) must not start just any handler. False, and logged, when refused or when
// xdg-open couldn't be started.
bool openInBrowser(const QUrl& url);

// Whether openInBrowser opens the address: an http or https page with a host, or a local file.
bool isOpenableInBrowser(const QUrl& url);

} // namespace vorn::app
