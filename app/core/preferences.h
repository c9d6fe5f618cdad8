#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

// A failure of the preferences store itself (unreadable, unwritable, locked).
class PreferencesError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The platform's key-value preferences store: texts and integers under keys.
// Every write is atomic and either lands whole or throws PreferencesError.
class Preferences {
public:
    virtual ~Preferences() = default;

    virtual std::optional<QString> text(const QString& key) const = 0;
    virtual void setText(const QString& key, const QString& value) = 0;
    virtual std::optional<qint64> integer(const QString& key) const = 0;
    virtual void setInteger(const QString& key, qint64 value) = 0;
    virtual void remove(const QString& key) = 0;
};

// The store the program really uses: the registry on Windows, an INI file in the
// application-support directory elsewhere (written whole to a temporary file, flushed and
// renamed; lines of the file that cannot be read are skipped, and the file is kept beside as a
// dated copy before a write replaces it).
std::unique_ptr<Preferences> openSystemPreferences();
// An INI store at an explicit path, for tools and tests.
std::unique_ptr<Preferences> openIniPreferences(const QString& path);
