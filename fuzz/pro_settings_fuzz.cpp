// The stored toggles: any text under their preference key. Loading never throws; what
// loads saves to text that loads as the same toggles.
#include "fuzz_check.h"
#include "model/pro_settings.h"

#include <QHash>

#include <cstdint>

namespace {

class OneKeyPreferences : public Preferences {
public:
    std::optional<QString> text(const QString& key) const override
    {
        return texts.contains(key) ? std::optional(texts.value(key)) : std::nullopt;
    }
    void setText(const QString& key, const QString& value) override { texts.insert(key, value); }
    std::optional<qint64> integer(const QString&) const override { return std::nullopt; }
    void setInteger(const QString&, qint64) override { }
    void remove(const QString& key) override { texts.remove(key); }

    QHash<QString, QString> texts;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    OneKeyPreferences preferences;
    preferences.setText(QString::fromLatin1(ProSettings::kPreferenceKey),
        QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
    const ProSettings loaded = ProSettings::load(preferences);
    loaded.save(preferences);
    FUZZ_CHECK(ProSettings::load(preferences) == loaded);
    return 0;
}
