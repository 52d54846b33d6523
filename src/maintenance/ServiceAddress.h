#pragma once
#include "base/SettingsStore.h"

#include <QString>

namespace talvex {

// The base address a hosts.ini value stands for: a host alone ("example.org")
// means "https://example.org"; a value with its own scheme keeps it when that
// is http or https. A trailing "/" is dropped. The empty text for an empty
// value, and for any other scheme: such a value contacts nothing.
QString serviceBase(const QString& setting);

// The addresses of the web services, each built from its hosts.ini value.
// Every address is the empty text while its value is empty.
class ServiceAddresses {
public:
    explicit ServiceAddresses(const HostSettings& hosts) : m_hosts(hosts) {}
    // Reads hosts.ini (a missing file gives empty values).
    static ServiceAddresses load(const QString& iniPath);

    // UpdateServer + "/Soft/TalvexL/setup-TalvexL.exe": the new setup program.
    QString setup() const;
    // UpdateServer + "/Soft/TalvexL/LastVersion.txt": the newest version's number.
    QString lastVersion() const;
    // WebSite + "/discussions.html" (the help button).
    QString discussions() const;
    // WebSite + "/Soft/soft-list2.pdf" (the list of the maker's programs).
    QString softwareList() const;
    // WebSite + "/Soft/TalvexL/user/setup-talvex240-user.exe": the subjects'
    // own answering program.
    QString answeringProgram() const;
    // The web site's and the shop's root addresses, ending in "/" (the banner).
    QString siteRoot() const;
    QString shopRoot() const;
    // The messenger channel, and its handle: the last segment of its path.
    QString messenger() const;
    QString messengerHandle() const;

private:
    HostSettings m_hosts;
};

} // namespace talvex
