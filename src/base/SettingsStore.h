#pragma once
#include "base/Database.h"
#include "base/Result.h"

#include <QString>
#include <array>

namespace talvex {

// The one settings row (table Theme).
struct ClinicSettings {
    QString name, address;           // Name, Adress
    std::array<QString, 6> contacts; // T1..T6: e-mail, Telegram, Instagram, web site, Twitter, phone
    QString subjectCodeTerm;         // T11
    QString logoFlag;                // Check1: "1" puts the logo on the reports
    bool operator==(const ClinicSettings&) const = default;
};

class SettingsStore {
public:
    explicit SettingsStore(Database& settings) : m_db(settings) {}
    // The first row; an empty value set when the table has none.
    Expected<ClinicSettings> load() const;
    // Rewrites the first row in place. The row is never added: a file
    // without it is damaged, and saving refuses with checkRow's reason.
    Result save(const ClinicSettings& s);

    // Whether the settings file holds its row; the reason names the file
    // like any damaged database when it does not.
    static Result checkRow(const Database& settings);

private:
    Database& m_db;
};

// Addresses of the web services, from hosts.ini in the data folder (a host
// alone stands for https://host). An empty value keeps its feature quiet.
struct HostSettings {
    QString updateServer, webSite, shop, messenger;
    static HostSettings load(const QString& iniPath);
};

} // namespace talvex
