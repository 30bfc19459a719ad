// Two running copies saving at the same moment, from an empty folder on: every save succeeds,
// and the store holds one of the two texts; two copies writing one INI file lose no key.

#include "IniFile.h"
#include "SaveEdit.h"
#include "SettingsSupport.h"

#include <QProcess>
#include <array>
#include <chrono>
#include <gtest/gtest.h>
#include <random>
#include <thread>

using namespace scxtest;

namespace {

class ConcurrentSaveTest : public ConfigTest {};

TEST_F(ConcurrentSaveTest, TwoCopiesSavingAtOnceBothSucceed) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Clearing the folder each round makes both copies meet the missing folder again, so its
        // creation is raced three times and not just once.
        std::filesystem::remove_all(platform::ConfigFolder());
        QProcess first;
        QProcess second;
        // The two texts are swapped between the copies. Each saver accepts its own or the other's
        // text on reading back, and exits with 1 on anything else.
        first.start(SCX_SAVER, {"/first/", "/second/", "100"});
        second.start(SCX_SAVER, {"/second/", "/first/", "100"});
        for (QProcess* p : {&first, &second}) {
            ASSERT_TRUE(p->waitForFinished(120000));
            EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        }
        // A third reader in this process checks what is left on disk. Its object name and subkey
        // must match those the saver uses, or it would look up a different entry.
        TSaveEdit edit;
        edit.setObjectName("DirEdit");
        UseProgramOptions(edit.Options(), "DefaultDir");
        edit.Restore();
        EXPECT_TRUE(edit.text() == "/first/" || edit.text() == "/second/")
            << edit.text().toStdString();
    }
}

// The five values of one save, as stored: Left, Top, Width, Height.
std::array<std::int32_t, 4> StoredPlacement() {
    platform::TRegistry reg;
    std::array<std::int32_t, 4> values{};
    // A key that can't be opened gives four zeros. The caller's check then fails, since a width of
    // 0 is not 0 + 300.
    if (!reg.OpenKey(WindowKey, false)) {
        return values;
    }
    const char* names[] = {"Left", "Top", "Width", "Height"};
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = reg.ReadInteger(names[i]);
    }
    return values;
}

TEST_F(ConcurrentSaveTest, APlacementIsStoredWholeEvenWhenTheSaveIsKilled) {
    // The fixed seed repeats the same series of delays on each run with a given standard library.
    std::mt19937 gen(20);
    std::uniform_int_distribution<int> after(30, 400);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::filesystem::remove_all(platform::ConfigFolder());
        // Store a whole placement with v = 0 first (0,0 300x300), so a kill before the first save
        // still leaves values that pass the check below.
        StoreInteger(WindowKey, "State", 1);
        for (const char* name : {"Left", "Top"}) {
            StoreInteger(WindowKey, name, 0);
        }
        for (const char* name : {"Width", "Height"}) {
            StoreInteger(WindowKey, name, 300);
        }
        QProcess saver;
        // The count is high so that the saver is still busy when the kill comes, at most about 400
        // ms later.
        saver.start(SCX_SAVER, {"placement", "save", "100000"});
        ASSERT_TRUE(saver.waitForStarted());
        std::this_thread::sleep_for(std::chrono::milliseconds(after(gen)));
        saver.kill();
        // Wait until the process is gone, so nothing is written while the values are read. Its
        // exit status is not checked, because a killed process does not end normally.
        saver.waitForFinished();
        const auto p = StoredPlacement();
        // A save with v = 42 stores 42,42 342x342. Left from v = 42 beside Top from v = 43 would
        // fail here.
        EXPECT_TRUE(p[0] == p[1] && p[2] == p[0] + 300 && p[3] == p[0] + 300)
            << p[0] << "," << p[1] << " " << p[2] << "x" << p[3];
    }
}

TEST_F(ConcurrentSaveTest, ARestoreReadsOneSaveWhileAnotherCopySaves) {
    QProcess saver;
    QProcess restorer;
    // Stored once before either starts, so that the restorer always finds a placement.
    StoreInteger(WindowKey, "State", 1);
    for (const char* name : {"Left", "Top"}) {
        StoreInteger(WindowKey, name, 0);
    }
    for (const char* name : {"Width", "Height"}) {
        StoreInteger(WindowKey, name, 300);
    }
    saver.start(SCX_SAVER, {"placement", "save", "400"});
    // The restorer does the comparing itself and exits with 1 on a mixed placement, so its exit
    // code below is the actual check.
    restorer.start(SCX_SAVER, {"placement", "restore", "400"});
    for (QProcess* p : {&saver, &restorer}) {
        ASSERT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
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
            // The default of -1 equals no i, so a missing key counts as lost, as does one with a
            // wrong value. Each comparison adds 0 or 1.
            lost += ini.ReadInteger("MyKey", prefix + std::to_string(i), -1) != i;
        }
    }
    EXPECT_EQ(lost, 0) << "of " << 2 * Keys << " keys";
    // The lock file goes with the last write.
    EXPECT_FALSE(std::filesystem::exists(platform::ConfigFolder() / "My.ini.lock"));
}

} // namespace
