#pragma once
#include <QString>

class QUrl;

namespace talvex {

// Whether a transfer may fetch this address: https (its certificate checked),
// or plain http to this computer's own loopback address only.
bool isTrustedTransfer(const QUrl& url);
// What a window says when the update server is set to an address a transfer
// may not fetch (plain http to another computer): what could not be done,
// then that only https is allowed there.
QString httpsOnlyText(const QString& whatFailed);
// Whether a redirect from one address to another keeps that rule and never
// steps down from https to http.
bool isTrustedRedirect(const QUrl& from, const QUrl& to);

} // namespace talvex
