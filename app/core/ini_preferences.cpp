// The preferences file outside Windows. Qt's own settings writer is not used for it: on a full
// disk it writes the file short, reports no error and renames the stub over the good file.
#include "core/ini_text.h"
#include "core/preferences.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QtGlobal>

#include <functional>

namespace {

// Another process (the app or tarnctl) writes the same file; a write holds this lock from
// reading the file to renaming the new one over it.
constexpr int kLockWaitMs = 5000;

class IniPreferences final : public Preferences {
public:
    explicit IniPreferences(QString path)
        : m_path(std::move(path))
    {
    }

    std::optional<QString> text(const QString& key) const override
    {
        const ini::Content content = readFile();
        const auto it = content.entries.constFind(key);
        if (it == content.entries.constEnd())
            return std::nullopt;
        return *it;
    }

    void setText(const QString& key, const QString& value) override
    {
        change([&](ini::Entries& entries) {
            const auto it = entries.constFind(key);
            if (it != entries.constEnd() && *it == value)
                return false;
            entries.insert(key, value);
            return true;
        });
    }

    std::optional<qint64> integer(const QString& key) const override
    {
        const std::optional<QString> stored = text(key);
        bool ok = false;
        const qint64 number = stored ? stored->toLongLong(&ok) : 0;
        if (!ok)
            return std::nullopt;
        return number;
    }

    void setInteger(const QString& key, qint64 value) override { setText(key, QString::number(value)); }

    void remove(const QString& key) override
    {
        change([&](ini::Entries& entries) { return entries.remove(key) > 0; });
    }

private:
    // Read afresh every time: the other process may have written since the last look. The
    // bytes are compared with the last ones read or written, so an unchanged file (megabytes
    // with a full subscription) is not parsed again.
    ini::Content readFile() const
    {
        QFile file(m_path);
        if (!file.exists())
            return {};
        if (!file.open(QIODevice::ReadOnly))
            fail("read");
        QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            fail("read");
        if (bytes != m_lastBytes) {
            m_lastContent = ini::read(bytes);
            m_lastBytes = std::move(bytes);
        }
        return m_lastContent;
    }

    // Applies an edit under the lock and stores the result whole, or throws and leaves the file
    // as it was. An edit that changes nothing writes nothing.
    void change(const std::function<bool(ini::Entries&)>& edit)
    {
        // Qt's writer made the folder on the first write; the lock below needs it first.
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        QLockFile lock(m_path + QStringLiteral(".lock"));
        if (!lock.tryLock(kLockWaitMs))
            fail("lock");
        ini::Content content = readFile();
        if (!edit(content.entries))
            return;
        if (content.damaged)
            keepDamagedCopy();
        const QByteArray bytes = ini::write(content.entries);
        QSaveFile file(m_path);
        // Unbuffered, so that a short write shows in write()'s count: through the buffer, a
        // full disk cut the file short at the flush inside commit(), which still renamed it over
        // the good one. The size is checked once more before the rename; commit() flushes to the
        // disk, and leaves the previous file in place when anything failed.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(bytes) != bytes.size()
            || file.size() != bytes.size() || !file.commit())
            fail("write");
        m_lastBytes = bytes;
        m_lastContent = { content.entries, false };
    }

    // The file about to be rewritten had lines that could not be read: keep it as it was, beside
    // the store, so what the user had there can still be recovered by hand.
    void keepDamagedCopy() const
    {
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        QString copy = m_path + QStringLiteral(".damaged-") + stamp;
        for (int n = 2; QFileInfo::exists(copy); ++n)
            copy = m_path + QStringLiteral(".damaged-%1-%2").arg(stamp).arg(n);
        if (!QFile::copy(m_path, copy))
            fail("keep a copy of the damaged");
        qWarning("preferences store: %s had lines that could not be read; kept as %s", qUtf8Printable(m_path),
            qUtf8Printable(copy));
    }

    [[noreturn]] void fail(const char* what) const
    {
        throw PreferencesError(std::string("preferences store: cannot ") + what + " " + m_path.toStdString());
    }

    QString m_path;
    mutable QByteArray m_lastBytes;
    mutable ini::Content m_lastContent;
};

} // namespace

std::unique_ptr<Preferences> openIniPreferences(const QString& path)
{
    return std::make_unique<IniPreferences>(path);
}
