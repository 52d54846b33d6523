#pragma once
#include <QString>
#include <array>

namespace talvex {

// The contact block the reports print under the clinic name: each non-empty
// contact line (e-mail, Telegram, Instagram, web site, Twitter, phone, in this
// order) followed by CR LF. An empty line adds nothing.
QString ComposeClinicContacts(const std::array<QString, 6>& lines);

} // namespace talvex
