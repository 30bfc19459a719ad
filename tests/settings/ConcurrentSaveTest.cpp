// Two running copies saving at the same moment, from an empty folder on: every save succeeds,
// and the store holds one of the two texts.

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

} // namespace
