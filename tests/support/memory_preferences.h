#pragma once

#include "core/preferences.h"

#include <QMap>
#include <QSet>
#include <QVariant>

// An in-memory preferences store. Tests can make reads or writes fail to check that a
// failing store surfaces where it should, and count reads.
class MemoryPreferences final : public Preferences {
public:
    std::optional<QString> text(const QString& key) const override;
    void setText(const QString& key, const QString& value) override;
    std::optional<qint64> integer(const QString& key) const override;
    void setInteger(const QString& key, qint64 value) override;
    void remove(const QString& key) override;

    bool failReads = false;
    bool failWrites = false;
    QSet<QString> failWritesTo; // writes and removals of just these keys fail
    mutable int reads = 0;
    QMap<QString, QVariant> values;

private:
    void checkRead() const;
    void checkWrite(const QString& key) const;
};
