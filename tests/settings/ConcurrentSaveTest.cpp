// Two running copies saving at the same moment, from an empty folder on: every save succeeds,
// and the store holds one of the two texts; two copies writing one INI file lose no key.

#include "IniFile.h"
#include "SaveEdit.h"
#include "SettingsSupport.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace settingstest;

namespace {

class ConcurrentSaveTest : public ConfigTest {};

TEST_F(ConcurrentSaveTest, TwoCopiesSavingAtOnceBothSucceed) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::filesystem::remove_all(platform::ConfigFolder());
        QProcess first;
        QProcess second;
        first.start(SCX_SAVER, {"/first/", "/second/", "100"});
        second.start(SCX_SAVER, {"/second/", "/first/", "100"});
        for (QProcess* p : {&first, &second}) {
            ASSERT_TRUE(p->waitForFinished(120000));
            EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        }
        TSaveEdit edit;
        edit.setObjectName("DirEdit");
        UseProgramOptions(edit.Options(), "DefaultDir");
        edit.Restore();
        EXPECT_TRUE(edit.text() == "/first/" || edit.text() == "/second/")
            << edit.text().toStdString();
    }
}

TEST_F(ConcurrentSaveTest, TwoCopiesWritingOneIniFileLoseNoKey) {
    constexpr int Keys = 300;
    QProcess first;
    QProcess second;
    first.start(SCX_SAVER, {"ini", "My.ini", "first", QString::number(Keys)});
    second.start(SCX_SAVER, {"ini", "My.ini", "second", QString::number(Keys)});
    for (QProcess* p : {&first, &second}) {
        ASSERT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }
    const platform::TIniFile ini("My.ini");
    int lost = 0;
    for (const char* prefix : {"first", "second"}) {
        for (int i = 0; i < Keys; ++i) {
            lost += ini.ReadInteger("MyKey", prefix + std::to_string(i), -1) != i;
        }
    }
    EXPECT_EQ(lost, 0) << "of " << 2 * Keys << " keys";
    // The lock file goes with the last write.
    EXPECT_FALSE(std::filesystem::exists(platform::ConfigFolder() / "My.ini.lock"));
}

} // namespace
