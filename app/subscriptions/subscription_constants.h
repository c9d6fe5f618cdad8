#pragma once

#include "core/product.h"

#include <QByteArray>
#include <QString>

#include <chrono>

// The fixed values of the subscription subsystem, in one place.
namespace subscription {

// Preference keys.
inline const QString kSubKey = QStringLiteral("tarn_sub");
inline const QString kSelectedKey = QStringLiteral("tarn_selected");

// The balance is low from this many whole days left down to none: the window marks it in red
// and the tray gives a notice.
inline constexpr qint64 kLowBalanceDays = 3;

// How the automatic server choice is shown.
inline const QString kAutoLabel = QStringLiteral("Авто — лучший сервер");

// Messages of the format errors an import raises; the screen shows them unchanged.
inline const QString kNotASubscriptionLink = QStringLiteral("Это не похоже на ссылку подписки TARN VPN");
inline const QString kKeyNotRecognised = QStringLiteral("Ключ не распознан");
inline const QString kDownloadFailed
    = QStringLiteral("Не удалось скачать подписку. Проверьте интернет и ссылку.");

// The deep-link scheme (compared without regard to case) and its parameter.
inline const QString kDeepLinkScheme = product::kDeepLinkScheme;
inline const QString kDeepLinkParameter = QStringLiteral("url");

// Share-link schemes that count as server keys, case-sensitive prefixes.
inline const QString kKeySchemes[] = {
    QStringLiteral("vless://"),
    QStringLiteral("vmess://"),
    QStringLiteral("trojan://"),
    QStringLiteral("ss://"),
    QStringLiteral("hy2://"),
    QStringLiteral("hysteria2://"),
};
// Template entries of the service that are not real servers.
inline const QString kHostPlaceholder = QStringLiteral("HOST_PLACEHOLDER");
// Name of an unnamed server, followed by its place among the accepted ones.
inline const QString kUnnamedServer = QStringLiteral("Сервер ");

// The download: request headers in this order, attempts, limits, pauses.
inline const QByteArray kUserAgent = "v2rayNG/1.8.5";
inline const QByteArray kAccept = "*/*";
constexpr int kDownloadAttempts = 3;
constexpr std::chrono::milliseconds kAttemptTimeout { 15'000 };
// A body past this is no subscription: without a cap an endless answer would be buffered for
// the whole attempt time, hundreds of megabytes, stalling the window. Far above any real
// list (100,000 links take about 20 MB).
constexpr qint64 kMaxBodyBytes = 32 * 1024 * 1024;
constexpr std::chrono::milliseconds kPauseAfterFailure { 800 };

// Response headers read (the client compares names without regard to case).
inline const QByteArray kUserInfoHeader = "subscription-userinfo";
inline const QByteArray kAnnounceHeader = "announce";
inline const QByteArray kTitleHeader = "profile-title";
inline const QString kBase64HeaderPrefix = QStringLiteral("base64:");

constexpr std::chrono::milliseconds kAutoRefreshPeriod { 3'600'000 };

} // namespace subscription
