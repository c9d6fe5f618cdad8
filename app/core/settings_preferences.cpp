/*
 * Opens the system preferences store: on Windows over QSettings, elsewhere an INI file in the
 * application-support directory. On Windows, reads sync before looking a key up, while writes and
 * removals sync afterwards. Both then check the QSettings status, so a store failure surfaces as
 * PreferencesError from the call that met it. All calls on one instance share a single QSettings
 * object, which it owns.
 */
#include "core/app_paths.h"
#include "core/preferences.h"
#include "core/product.h"

#ifdef _WIN32
#include <QSettings>

namespace {

// The registry. Its writes go key by key, and QSettings reports an access error when the
// registry refuses one.
class SettingsPreferences final : public Preferences {
public:
    explicit SettingsPreferences(std::unique_ptr<QSettings> settings)
        : m_settings(std::move(settings))
    {
    }

    std::optional<QString> text(const QString& key) const override
    {
        const QVariant value = read(key);
        if (!value.isValid())
            return std::nullopt;
        return value.toString();
    }

    void setText(const QString& key, const QString& value) override { write(key, value); }

    std::optional<qint64> integer(const QString& key) const override
    {
        const QVariant value = read(key);
        bool ok = false;
        // A value that is present but does not parse, such as the text "12x", gives nothing, just
        // like a missing key; the text "42" gives 42.
        const qint64 number = value.toLongLong(&ok);
        if (!value.isValid() || !ok)
            return std::nullopt;
        return number;
    }

    void setInteger(const QString& key, qint64 value) override { write(key, value); }

    void remove(const QString& key) override
    {
        // QSettings removes a key together with everything below it, so removing "a" takes "a/b"
        // too.
        m_settings->remove(key);
        commit();
    }

private:
    QVariant read(const QString& key) const
    {
        // Another process (the app or tarnctl) may have written since the last look.
        m_settings->sync();
        failOnError("read");
        return m_settings->value(key);
    }

    void write(const QString& key, const QVariant& value)
    {
        m_settings->setValue(key, value);
        commit();
    }

    void commit()
    {
        // The status is checked after the sync, so an error from the change or from the sync is
        // thrown to the caller who made it.
        m_settings->sync();
        failOnError("write");
    }

    void failOnError(const char* what) const
    {
        if (m_settings->status() != QSettings::NoError)
            throw PreferencesError(std::string("preferences store: cannot ") + what + " "
                + m_settings->fileName().toStdString());
    }

    std::unique_ptr<QSettings> m_settings;
};

} // namespace
#endif

std::unique_ptr<Preferences> openSystemPreferences()
{
#ifdef _WIN32
    return std::make_unique<SettingsPreferences>(std::make_unique<QSettings>(product::kName, product::kName));
#else
    return openIniPreferences(appSupportDir() + QStringLiteral("/preferences.ini"));
#endif
}
