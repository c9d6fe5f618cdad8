/*
 * Sends requests over one method channel, two that open something and one that asks for the device
 * maker. Standard exceptions from these calls stop here: they are logged, and the task then
 * finishes normally or answers false. The maker's name is matched against a fixed list.
 */
#include "ui/oem_helper.h"

#include "core/failure_text.h"
#include "core/log_categories.h"

#include <array>

const QString OemHelper::kChannel = QStringLiteral("tarn/oem");

OemHelper::OemHelper(ChannelRegistry& channels)
    : m_channel(channels.methodChannel(kChannel))
{
}

QCoro::Task<> OemHelper::openBattery()
{
    return callQuietly(QStringLiteral("openBattery"));
}

QCoro::Task<> OemHelper::openAutostart()
{
    return callQuietly(QStringLiteral("openAutostart"));
}

// The method name is taken by value so that the coroutine keeps its own copy while suspended; the
// callers' temporary is gone by then.
QCoro::Task<> OemHelper::callQuietly(QString method)
{
    try {
        co_await m_channel.invokeMethod(method);
    } catch (const std::exception&) {
        // No handler (the desktop) or a refusal: there is nothing the user could do.
        qCWarning(lcUi).noquote() << "maker helper call failed:" << failureText();
    }
}

QCoro::Task<bool> OemHelper::isAggressiveOem()
{
    QString maker;
    try {
        const ChannelValue answer = co_await m_channel.invokeMethod(QStringLiteral("manufacturer"));
        // A null answer passes this test and leaves the maker empty, which matches no name below;
        // an answer of another kind than text ends here.
        if (!answer.isNull() && !answer.isText())
            co_return false;
        if (answer.isText())
            maker = answer.toText();
    } catch (const std::exception&) {
        qCWarning(lcUi).noquote() << "asking for the device maker failed:" << failureText();
        co_return false;
    }
    co_return isAggressiveMaker(maker);
}

bool OemHelper::isAggressiveMaker(const QString& maker)
{
    static const std::array<QString, 17> kMakers {
        QStringLiteral("xiaomi"),
        QStringLiteral("redmi"),
        QStringLiteral("poco"),
        QStringLiteral("blackshark"),
        QStringLiteral("huawei"),
        QStringLiteral("honor"),
        QStringLiteral("oppo"),
        QStringLiteral("realme"),
        QStringLiteral("oneplus"),
        QStringLiteral("vivo"),
        QStringLiteral("iqoo"),
        QStringLiteral("meizu"),
        QStringLiteral("letv"),
        QStringLiteral("leeco"),
        QStringLiteral("tecno"),
        QStringLiteral("infinix"),
        QStringLiteral("itel"),
    };
    for (const QString& name : kMakers) {
        // The name may stand anywhere in the text, but case counts: "xiaomi inc" matches and
        // "Xiaomi" does not, so the maker has to arrive in lower case.
        if (maker.contains(name, Qt::CaseSensitive))
            return true;
    }
    return false;
}
