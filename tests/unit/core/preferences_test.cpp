/*
 * Drives the store returned by openIniPreferences against real files, each test in a temporary
 * folder of its own. What was stored is checked by opening the same path again, by letting
 * QSettings read or write the file, and by comparing raw bytes. Two stores opened on one path
 * share nothing here but that file, so the tests also fix when a change must have reached the
 * disk. A write that cannot be stored has to surface as PreferencesError from the setter itself.
 */
#include "core/preferences.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(IniPreferences, TextsAndIntegersSurviveAReopen)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("preferences.ini");
    const QString tricky = QStringLiteral(R"({"url":"https://x/?a=1,b=2;c","name":"Сервер \"1\"\n#"})");
    {
        // The inner scope destroys this store before the path is opened again, so the later reads
        // are answered from the file.
        auto prefs = openIniPreferences(path);
        EXPECT_FALSE(prefs->text("tarn_sub").has_value());
        prefs->setText("tarn_sub", tricky);
        // A null string is still a stored value: the comparison after the reopen fails if text()
        // gives no value, so empty and absent stay distinct.
        prefs->setText("empty", QString());
        prefs->setInteger("tunnel_probe_port", 65535);
    }
    auto prefs = openIniPreferences(path);
    EXPECT_EQ(prefs->text("tarn_sub"), tricky);
    EXPECT_EQ(prefs->text("empty"), QString());
    EXPECT_EQ(prefs->integer("tunnel_probe_port"), 65535);
    // The key exists but its text is no number, so integer() gives no value instead of throwing or
    // returning 0.
    EXPECT_FALSE(prefs->integer("tarn_sub").has_value());
    prefs->remove("tarn_sub");
    // Opens another store while prefs is still alive, so the removal must be in the file by the
    // time remove() returns.
    EXPECT_FALSE(openIniPreferences(path)->text("tarn_sub").has_value());
}

TEST(IniPreferences, SeesWhatAnotherWriterStored)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("preferences.ini");
    auto reader = openIniPreferences(path);
    // Reading before the other store writes matters: an absence remembered from this call would
    // make the last check fail.
    EXPECT_FALSE(reader->text("k").has_value());
    openIniPreferences(path)->setText("k", "v");
    EXPECT_EQ(reader->text("k"), QStringLiteral("v"));
}

TEST(IniPreferences, AWriteThatCannotLandThrows)
{
    // Root ignores the permission bits set below, so the write would succeed and nothing would
    // throw.
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes through any permission";
    QTemporaryDir dir;
    // Without the write bit the folder can still be entered and listed, but no file can be created
    // in it.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    auto prefs = openIniPreferences(dir.filePath("preferences.ini"));
    EXPECT_THROW(prefs->setText("k", "v"), PreferencesError);
    // Gives write access back before QTemporaryDir's destructor cleans the folder up.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(IniPreferences, AWriteIntoAMissingFolderThrows)
{
    QTemporaryDir dir;
    // A regular file stands where the path needs a folder, so the folder cannot be created either.
    // Unlike the permission test, this also holds for root.
    QFile blocker(dir.filePath("not-a-dir"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto prefs = openIniPreferences(dir.filePath("not-a-dir/preferences.ini"));
    EXPECT_THROW(prefs->setText("k", "v"), PreferencesError);
}

namespace {

// Values that need every part of the file's escaping: quotes, separators, line breaks, control
// characters before digits, a leading "@", edge spaces, non-Latin and astral characters.
const QString kTrickyValues[] = {
    QStringLiteral(
        R"({"url":"https://x/?a=1,b=2;c","servers":[{"link":"vless://u@h:443#A%20B","name":"A B"}]})"),
    QStringLiteral("Сервер \"1\"\n#\\; tab\there"),
    QStringLiteral("@starts with at"),
    QStringLiteral("@@"),
    QStringLiteral(" edge spaces "),
    QString::fromUtf8("\x01"
                      "1\x1f"
                      "f\x7f"
                      "end"),
    QString(QChar(0)) + QStringLiteral("7 after a NUL"),
    QStringLiteral("🇳🇱 Амстердам ⛔ \u0628\u0627\u0644 \u202Ereversed"),
    QStringLiteral("back\\slash\\"),
    QStringLiteral("@Invalid()x"),
};

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Files written by the earlier store (Qt's settings writer) must read the same, and the other
// way round, or an upgrade would lose or garble what the user stored.
TEST(IniPreferences, ReadsAndWritesTheFormatOfQtsSettings)
{
    QTemporaryDir dir;
    for (const QString& value : kTrickyValues) {
        // The file names stay the same for all values, so from the second pass on both writers
        // replace a value already there.
        const QString byQt = dir.filePath("qt.ini");
        {
            // QSettings may hold changes back until it is destroyed, so this scope ends before the
            // file is read.
            QSettings settings(byQt, QSettings::IniFormat);
            settings.setValue("tarn_sub", value);
            // In the INI format the part before the slash becomes a section, so this entry lies
            // outside the one that holds tarn_sub.
            settings.setValue("other/key", "x");
        }
        EXPECT_EQ(openIniPreferences(byQt)->text("tarn_sub"), value) << qPrintable(fileBytes(byQt));
        EXPECT_EQ(openIniPreferences(byQt)->text("other/key"), QStringLiteral("x"));

        const QString byUs = dir.filePath("ours.ini");
        openIniPreferences(byUs)->setText("tarn_sub", value);
        QSettings settings(byUs, QSettings::IniFormat);
        EXPECT_EQ(settings.value("tarn_sub").toString(), value) << qPrintable(fileBytes(byUs));
        // QSettings reports a malformed file through its status, not by throwing, so a correct
        // value alone would not prove that the whole file parsed.
        EXPECT_EQ(settings.status(), QSettings::NoError);
    }
}

// A file with lines that cannot be read is kept as a dated copy the first time it is rewritten,
// and only then; a write that changes nothing does not rewrite it.
TEST(IniPreferences, ADamagedFileIsKeptBesideBeforeItsFirstRewrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("preferences.ini");
    // The stray line has no "=" and sits between two good entries, so reading must go on past it
    // to reach tarn_sub.
    const QByteArray damaged = "[General]\ntarn_selected=A\nstray line\ntarn_sub=S\n";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(damaged);
    file.close();

    auto prefs = openIniPreferences(path);
    EXPECT_EQ(prefs->text("tarn_selected"), QStringLiteral("A"));
    prefs->setText("tarn_selected", "A");
    prefs->remove("absent");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { "preferences.ini" })
        << "nothing to write";

    // Two changing writes in a row: the first makes the copy, the second must not add another,
    // hence exactly one match below.
    prefs->setText("tarn_selected", "B");
    prefs->setText("tarn_selected", "C");
    const QStringList copies = QDir(dir.path()).entryList({ "preferences.ini.damaged-*" }, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(fileBytes(dir.filePath(copies[0])), damaged);
    EXPECT_EQ(prefs->text("tarn_sub"), QStringLiteral("S"));
    EXPECT_EQ(prefs->text("tarn_selected"), QStringLiteral("C"));
    // The rewrite carries over the readable entries only; the stray line lives on in the copy.
    EXPECT_FALSE(fileBytes(path).contains("stray"));
}
