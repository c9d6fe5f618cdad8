#pragma once

#include <QString>

// The program's fixed texts written in C++ (the screen's controllers and models, the number
// formats, the tray menu), in one place. The QML's own texts are in the Texts singleton.
namespace hometext {

// The bot's web link, opened in the system's handler (the Telegram messenger).
inline const QString kBotWebLink = QStringLiteral("https://t.me/Tarn_vpn_bot");

inline const QString kNoServers = QStringLiteral("Нет доступных серверов\u00A0— обновите подписку");
inline const QString kConnectFailed
    = QStringLiteral("Не\u00A0удалось подключиться. Попробуйте другой сервер.");
// The heal ladder tried every server and none answered; the VPN is off and the network as before.
inline const QString kNothingAnswers
    = QStringLiteral("Ни\u00A0один сервер не\u00A0отвечает\u00A0— VPN выключен. "
                     "Проверьте интернет или обновите подписку и\u00A0включите снова.");
// The same give-up with the kill switch on: the block holds until the user's off.
inline const QString kNothingAnswersBlocked = QStringLiteral(
    "Ни\u00A0один сервер не\u00A0отвечает. Интернет заблокирован до\u00A0подключения VPN\u00A0— "
    "нажмите «СТОП», чтобы вернуть сеть.");
inline const QString kAddedBalanceOver = QStringLiteral("Подписка добавлена, но\u00A0баланс закончился");
inline const QString kAddedPrefix = QStringLiteral("Подписка добавлена: ");
inline const QString kAddedSuffix = QStringLiteral("\u00A0серв.");
// Why a connect did not start (after the texts above, these name the cause); %1 is the core's
// path, the core's own first error line, the port, or the file.
inline const QString kCoreMissing
    = QStringLiteral("Не\u00A0найдено ядро VPN: %1. Переустановите TARN\u00A0VPN.");
inline const QString kCoreNotStartable = QStringLiteral(
    "Система не\u00A0дала запустить ядро VPN (%1): нет прав на\u00A0запуск или его заблокировал антивирус.");
inline const QString kCoreStopped = QStringLiteral("Ядро VPN остановилось при запуске: %1");
inline const QString kCoreStoppedSilently = QStringLiteral(
    "Ядро VPN остановилось при запуске, ничего не\u00A0сообщив. Подробности\u00A0— в\u00A0singbox.log.");
// %2: the program that holds the port.
inline const QString kPortTakenBy
    = QStringLiteral("Порт %1 занят программой %2. Закройте её и\u00A0включите снова.");
inline const QString kPortTaken
    = QStringLiteral("Порт %1 занят другой программой. Закройте её и\u00A0включите снова.");
inline const QString kFileNotWritable
    = QStringLiteral("Не\u00A0удаётся записать файл %1. Проверьте права на\u00A0папку.");
inline const QString kImportFailed = QStringLiteral("Не\u00A0удалось добавить подписку");
inline const QString kClipboardEmpty
    = QStringLiteral("В\u00A0буфере обмена пусто. Скопируйте ссылку в\u00A0боте.");
inline const QString kClipboardNotLink
    = QStringLiteral("В\u00A0буфере не\u00A0ссылка TARN\u00A0VPN. Скопируйте ссылку подписки в\u00A0боте.");
inline const QString kApplying = QStringLiteral("Применяю\u00A0— переподключаюсь…");
inline const QString kRefreshing = QStringLiteral("Обновляю…");
inline const QString kRefreshed = QStringLiteral("Подписка обновлена");
inline const QString kRefreshFailed = QStringLiteral("Не\u00A0удалось обновить\u00A0— нет связи?");
inline const QString kPaymentPending = QStringLiteral("Оплата ещё не\u00A0дошла. Попробуйте через минуту.");
inline const QString kToppedUp = QStringLiteral("Баланс пополнен\u00A0— можно включать");
inline const QString kOpenBotYourself = QStringLiteral("Откройте в\u00A0Телеграме:\u00A0@Tarn_vpn_bot");
// At start, when the hand-off port is held by a program that is not ours: links opened from
// the bot will not reach this window.
inline const QString kHandoffPortTaken = QStringLiteral(
    "Порт 47664\u00A0занят другой программой\u00A0— ссылки из\u00A0бота сюда не\u00A0дойдут");
// A connect refused because the core could not set up the network (Linux): what is missing, then
// the one command that grants it; the core's file or its mount point follows (privilege_text.h).
inline const QString kNoCapability
    = QStringLiteral("Нет права настраивать сеть: у\u00A0ядра нет cap_net_admin. Выполните в\u00A0терминале: "
                     "sudo setcap cap_net_admin=ep ");
inline const QString kNosuidMount = QStringLiteral("Нет права настраивать сеть: ядро лежит на\u00A0разделе "
                                                   "с\u00A0nosuid, где cap_net_admin не\u00A0действует. "
                                                   "Выполните в\u00A0терминале: sudo mount -o remount,suid ");

// The server picker's automatic entry (its title is the subscription's automatic label).
inline const QString kAutoSubtitle
    = QStringLiteral("Сам выберет быстрый и\u00A0переключится, если сервер упал");
// Under the automatic entry's name on the server card: the server the core sends through now.
inline const QString kInUsePrefix = QStringLiteral("Сейчас: ");
// A server's last latency in the picker, a server that did not answer the core's test, and
// the age of a reading older than five minutes.
inline const QString kMilliseconds = QStringLiteral("%1\u00A0мс");
inline const QString kNoAnswer = QStringLiteral("—");
inline const QString kAgeMinutes = QStringLiteral("%1\u00A0мин назад");
inline const QString kAgeHours = QStringLiteral("%1\u00A0ч\u00A0назад");
inline const QString kAgeDays = QStringLiteral("%1\u00A0дн. назад");
inline const QString kBotHint
    = QStringLiteral("Баланс и\u00A0пополнение\u00A0— в\u00A0боте\u00A0@Tarn_vpn_bot");

// The power button's label and the status line, per power mode.
inline const QString kPowerOn = QStringLiteral("СТОП");
inline const QString kPowerConnecting = QStringLiteral("ЖДИТЕ");
inline const QString kPowerOff = QStringLiteral("ПУСК");
inline const QString kStatusOn = QStringLiteral("Подключено");
// Connected, but no request has gone through the tunnel yet.
inline const QString kStatusChecking = QStringLiteral("Проверяю связь…");
inline const QString kStatusConnecting = QStringLiteral("Подключение…");
inline const QString kStatusOff = QStringLiteral("Отключено");
// The kill switch holds the machine's traffic back while the tunnel is not up.
inline const QString kStatusBlocked = QStringLiteral("Интернет заблокирован до\u00A0подключения VPN");

// The menu sheet's entries.
inline const QString kMenuRefresh = QStringLiteral("Обновить подписку");
inline const QString kMenuReplace = QStringLiteral("Заменить ссылкой из\u00A0буфера");
inline const QString kMenuPaste = QStringLiteral("Вставить ссылку из\u00A0буфера");
inline const QString kMenuBot = QStringLiteral("Бот\u00A0@Tarn_vpn_bot\u00A0— баланс и\u00A0поддержка");
inline const QString kMenuDelete = QStringLiteral("Удалить подписку с\u00A0устройства");
inline const QString kMenuSignIn = QStringLiteral("Запускать при входе в\u00A0систему");
inline const QString kMenuLogs = QStringLiteral("Сохранить логи для поддержки");
inline const QString kMenuKillSwitch = QStringLiteral("Блокировать интернет без\u00A0VPN");
inline const QString kMenuKillSwitchCaption
    = QStringLiteral("Пока VPN включён, ничего не\u00A0уйдёт мимо него, даже если связь пропала");

// What the start-at-sign-in switch and the logs entry report.
inline const QString kSignInOn = QStringLiteral("TARN\u00A0VPN будет запускаться при входе в\u00A0систему");
inline const QString kSignInOff = QStringLiteral("Запуск при входе в\u00A0систему выключен");
inline const QString kSignInFailed
    = QStringLiteral("Не\u00A0удалось изменить запуск при входе в\u00A0систему");
inline const QString kKillSwitchOn = QStringLiteral("Без\u00A0VPN интернет будет заблокирован");
inline const QString kKillSwitchOff = QStringLiteral("Блокировка интернета без\u00A0VPN выключена");
inline const QString kKillSwitchFailed
    = QStringLiteral("Не\u00A0удалось изменить блокировку интернета без\u00A0VPN");
inline const QString kLogsSaved
    = QStringLiteral("Логи сохранены в\u00A0папку загрузок. Отправьте этот файл боту\u00A0@Tarn_vpn_bot");
inline const QString kLogsFailed = QStringLiteral("Не\u00A0удалось сохранить логи");
// Last, only on a desktop without a tray (where the tray menu's quit would be).
inline const QString kMenuQuit = QStringLiteral("Выйти");

// The tray menu's entries.
inline const QString kTrayShow = QStringLiteral("Открыть TARN\u00A0VPN");
inline const QString kTrayHide = QStringLiteral("Свернуть в\u00A0трей");
inline const QString kTrayQuit = QStringLiteral("Выйти (VPN выключится)");
// The tray's power entry, as the power button would act now.
inline const QString kTrayConnect = QStringLiteral("Подключить");
inline const QString kTrayCancelConnect = QStringLiteral("Отменить подключение");
inline const QString kTrayDisconnect = QStringLiteral("Отключить");
// The icon's tool-tip: "TARN VPN — Подключено", the server, the speed.
inline const QString kTrayStatusSeparator = QStringLiteral(" — ");
inline const QString kTrayServerPrefix = QStringLiteral("Сервер: ");
// The tray's notice when the balance is about to run out.
inline const QString kLowBalanceTitle = QStringLiteral("Баланс TARN VPN заканчивается");
inline const QString kLowBalanceDaysLeft
    = QStringLiteral("Осталось ≈ %1. Пополните баланс в боте @Tarn_vpn_bot, чтобы VPN не отключился.");
inline const QString kLowBalanceLastDay = QStringLiteral(
    "Осталось меньше суток. Пополните баланс в боте @Tarn_vpn_bot, чтобы VPN не отключился.");

// Units of sizes and speeds, and the three forms of "day" after a number.
inline const QString kBytes = QStringLiteral("Б");
inline const QString kKilobytes = QStringLiteral("КБ");
inline const QString kMegabytes = QStringLiteral("МБ");
inline const QString kGigabytes = QStringLiteral("ГБ");
// The balance card's traffic line: "Трафик: 12.4 ГБ из 100.0 ГБ".
inline const QString kTrafficUsedOf = QStringLiteral("Трафик: %1 из\u00A0%2");
inline const QString kPerSecond = QStringLiteral("/с");
inline const QString kDayOne = QStringLiteral("день");
inline const QString kDayFew = QStringLiteral("дня");
inline const QString kDayMany = QStringLiteral("дней");

} // namespace hometext

// The keys the menu sheet answers with.
namespace menukey {
inline const QString kRefresh = QStringLiteral("refresh");
inline const QString kPaste = QStringLiteral("paste");
inline const QString kBot = QStringLiteral("bot");
inline const QString kBattery = QStringLiteral("battery");
inline const QString kDelete = QStringLiteral("delete");
inline const QString kSignIn = QStringLiteral("signin");
inline const QString kLogs = QStringLiteral("logs");
inline const QString kKillSwitch = QStringLiteral("killswitch");
inline const QString kQuit = QStringLiteral("quit");
} // namespace menukey
