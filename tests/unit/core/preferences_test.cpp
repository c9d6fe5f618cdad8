#include "core/preferences.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(IniPreferences, TextsAndIntegersSurviveAReopen)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("preferences.ini");
    const QString tricky = QStringLiteral(R"({"url":"https://x/?a=1,b=2;c","name":"Сервер \"1\"\n#"})");
    {
        auto prefs = openIniPreferences(path);
        EXPECT_FALSE(prefs->text("tarn_sub").has_value());
        prefs->setText("tarn_sub", tricky);
        prefs->setText("empty", QString());
        prefs->setInteger("tunnel_probe_port", 65535);
    }
    auto prefs = openIniPreferences(path);
    EXPECT_EQ(prefs->text("tarn_sub"), tricky);
    EXPECT_EQ(prefs->text("empty"), QString());
    EXPECT_EQ(prefs->integer("tunnel_probe_port"), 65535);
    EXPECT_FALSE(prefs->integer("tarn_sub").has_value());
    prefs->remove("tarn_sub");
    EXPECT_FALSE(openIniPreferences(path)->text("tarn_sub").has_value());
}

TEST(IniPreferences, SeesWhatAnotherWriterStored)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("preferences.ini");
    auto reader = openIniPreferences(path);
    EXPECT_FALSE(reader->text("k").has_value());
    openIniPreferences(path)->setText("k", "v");
    EXPECT_EQ(reader->text("k"), QStringLiteral("v"));
}

TEST(IniPreferences, AWriteThatCannotLandThrows)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes through any permission";
    QTemporaryDir dir;
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    auto prefs = openIniPreferences(dir.filePath("preferences.ini"));
    EXPECT_THROW(prefs->setText("k", "v"), PreferencesError);
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(IniPreferences, AWriteIntoAMissingFolderThrows)
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath("not-a-dir"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto prefs = openIniPreferences(dir.filePath("not-a-dir/preferences.ini"));
    EXPECT_THROW(prefs->setText("k", "v"), PreferencesError);
}
