/*
 * Checks that corePrivilegeText turns a CorePrivilegeGap into a Russian message ending in one sudo
 * command. Each row pairs a gap with the full expected text: the fixed sentence for its kind, then
 * the path as a shell must read it.
 */
#include "ui/privilege_text.h"

#include <gtest/gtest.h>

// The command in the toast is copied into a terminal as it stands: the path must come out as
// one shell word, whatever it holds.
TEST(PrivilegeText, NamesWhatIsMissingAndTheOneCommandThatGrantsIt)
{
    using Kind = CorePrivilegeGap::Kind;
    const QString capability = QStringLiteral("Нет права настраивать сеть: у\u00A0ядра нет cap_net_admin. "
                                              "Выполните в\u00A0терминале: sudo setcap cap_net_admin=ep ");
    const QString nosuid = QStringLiteral(
        "Нет права настраивать сеть: ядро лежит на\u00A0разделе с\u00A0nosuid, где "
        "cap_net_admin не\u00A0действует. Выполните в\u00A0терминале: sudo mount -o remount,suid ");
    // The kind decides which path ends the command: the core's own file for setcap, the mount
    // point for the remount. Plain paths stay bare; one with a space or a quote goes into single
    // quotes, where $HOME stays literal. A quote inside closes the word, adds \' and opens it
    // again, so o'brien becomes o'\''brien.
    const struct {
        CorePrivilegeGap gap;
        QString text;
    } cases[] = {
        { { Kind::NoCapability, QStringLiteral("/usr/lib/tarn-vpn/tarn-core"), {} },
            capability + QStringLiteral("/usr/lib/tarn-vpn/tarn-core") },
        { { Kind::NoCapability, QStringLiteral("/home/анна/TARN VPN/tarn-core"), {} },
            capability + QStringLiteral("'/home/анна/TARN VPN/tarn-core'") },
        { { Kind::NoCapability, QStringLiteral("/home/o'brien/$HOME/tarn-core"), {} },
            capability + QStringLiteral("'/home/o'\\''brien/$HOME/tarn-core'") },
        { { Kind::NosuidMount, QStringLiteral("/home/u/tarn/tarn-core"), QStringLiteral("/home") },
            nosuid + QStringLiteral("/home") },
        { { Kind::NosuidMount, QStringLiteral("/media/u/USB DISK/tarn-core"),
              QStringLiteral("/media/u/USB DISK") },
            nosuid + QStringLiteral("'/media/u/USB DISK'") },
    };
    for (const auto& c : cases)
        EXPECT_EQ(corePrivilegeText(c.gap).toStdString(), c.text.toStdString())
            << c.gap.corePath.toStdString();
}
