#pragma once

#include <QString>

// The home screen's fixed texts and the one setting it owns, in one place.
namespace hometext {

// The bot's web link, opened in the system's handler (the Telegram messenger).
inline const QString kBotWebLink = QStringLiteral("https://t.me/Tarn_vpn_bot");

inline const QString kNoServers = QStringLiteral("Нет доступных серверов — обновите подписку");
inline const QString kConnectFailed = QStringLiteral("Не удалось подключиться. Попробуйте другой сервер.");
inline const QString kAddedBalanceOver = QStringLiteral("Подписка добавлена, но баланс закончился");
inline const QString kAddedPrefix = QStringLiteral("Подписка добавлена: ");
inline const QString kAddedSuffix = QStringLiteral(" серв.");
inline const QString kImportFailed = QStringLiteral("Не удалось добавить подписку");
inline const QString kClipboardEmpty = QStringLiteral("В буфере обмена пусто. Скопируйте ссылку в боте.");
inline const QString kClipboardNotLink
    = QStringLiteral("В буфере не ссылка TARN VPN. Скопируйте ссылку подписки в боте.");
inline const QString kApplying = QStringLiteral("Применяю — переподключаюсь…");
inline const QString kRefreshing = QStringLiteral("Обновляю…");
inline const QString kRefreshed = QStringLiteral("Подписка обновлена");
inline const QString kRefreshFailed = QStringLiteral("Не удалось обновить — нет связи?");
inline const QString kPaymentPending = QStringLiteral("Оплата ещё не дошла. Попробуйте через минуту.");
inline const QString kToppedUp = QStringLiteral("Баланс пополнен — можно включать");
inline const QString kOpenBotYourself = QStringLiteral("Откройте в Телеграме: @Tarn_vpn_bot");

} // namespace hometext

// The keys the menu sheet answers with.
namespace menukey {
inline const QString kRefresh = QStringLiteral("refresh");
inline const QString kPaste = QStringLiteral("paste");
inline const QString kBot = QStringLiteral("bot");
inline const QString kBattery = QStringLiteral("battery");
inline const QString kDelete = QStringLiteral("delete");
} // namespace menukey
