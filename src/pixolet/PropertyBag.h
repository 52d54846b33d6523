// Pixolet: where a host keeps the saved properties of one control.
// Header-only, so that a host can supply a bag of its own without linking
// the library.
#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class PixoletPropertyBag {
public:
    virtual ~PixoletPropertyBag() = default;

    // The saved value of key, or defaultValue when none was saved.
    QVariant readProperty(const QString& key, const QVariant& defaultValue = {}) const
    {
        const QVariant v = load(key);
        return v.isValid() ? v : defaultValue;
    }

    // Saves value under key. A value equal to its default is not written,
    // and an older value under the key is dropped, so that reading it back
    // gives the default again.
    void writeProperty(const QString& key, const QVariant& value, const QVariant& defaultValue = {})
    {
        if (value == defaultValue)
            erase(key);
        else
            store(key, value);
    }

protected:
    // The stored value, an invalid QVariant when there is none.
    virtual QVariant load(const QString& key) const = 0;
    virtual void store(const QString& key, const QVariant& value) = 0;
    virtual void erase(const QString& key) = 0;
};

// A bag in a QSettings object (an INI file, say), in its current group.
// Numbers and flags come back from a file as text; the control converts them.
class PixoletSettingsBag : public PixoletPropertyBag {
public:
    explicit PixoletSettingsBag(QSettings& settings) : m_settings(settings) {}

protected:
    QVariant load(const QString& key) const override { return m_settings.value(key); }
    void store(const QString& key, const QVariant& value) override { m_settings.setValue(key, value); }
    void erase(const QString& key) override { m_settings.remove(key); }

private:
    QSettings& m_settings;
};

// A bag in a map that the host keeps in memory.
class PixoletMapBag : public PixoletPropertyBag {
public:
    explicit PixoletMapBag(QVariantMap& map) : m_map(map) {}

protected:
    QVariant load(const QString& key) const override { return m_map.value(key); }
    void store(const QString& key, const QVariant& value) override { m_map.insert(key, value); }
    void erase(const QString& key) override { m_map.remove(key); }

private:
    QVariantMap& m_map;
};
