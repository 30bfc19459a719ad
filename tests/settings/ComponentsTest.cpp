// The persistent edit box and the placement saver on a real window, against the real store and
// real INI files: what is stored where, what comes back, and every error path.

#include "Exceptions.h"
#include "Form.h"
#include "IniFile.h"
#include "Placement.h"
#include "SaveEdit.h"
#include "SaveForm.h"
#include "SettingsSupport.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace platform;
using namespace scxtest;

namespace {

using Bytes = std::vector<std::uint8_t>;
using scxtest::Bounds;
using scxtest::BoundsOf;
using scxtest::Place;

// The order is left, top, width, height, so FirstRun[3] is the height of 411. The tests take these
// bounds as the sign that nothing was applied.
constexpr Bounds FirstRun = {200, 136, 696, 411};
const QString FirstRunDir = "/home/user/Desktop/";

// The main window's two persistent components on a plain window, as one run of the program
// creates them.
struct TestWindow {
    // The form comes first because both components take it as their parent when they are created.
    // It also deletes them, so nothing here does.
    platform::TForm Form;
    TSaveEdit* DirEdit = new TSaveEdit(&Form);
    TSaveForm* SaveForm1 = new TSaveForm(&Form);

    TestWindow() {
        // A window system handle from the start, so that the outer frame is the same whether
        // or not a window state has been set yet.
        static_cast<void>(Form.winId());
        // The object names matter to the store: the text is saved under the value name "DirEdit",
        // and a component whose subkey is empty uses its object name instead.
        Form.setObjectName("MainForm");
        DirEdit->setObjectName("DirEdit");
        SaveForm1->setObjectName("SaveForm1");
        DirEdit->setText(FirstRunDir);
        UseProgramOptions(DirEdit->Options(), "DefaultDir");
        UseProgramOptions(SaveForm1->Options(), "Main Window");
        Place(Form, FirstRun);
    }
    // The placement goes first, and an exception from it leaves the text unrestored. The event
    // test relies on this order.
    void Restore() {
        SaveForm1->Restore();
        DirEdit->Restore();
    }
    // The same order as in Restore. It also fixes the layout of a new INI file, where the
    // placement's lines stand before DirEdit.
    void Save() {
        SaveForm1->Save();
        DirEdit->Save();
    }
};

class ComponentsTest : public ConfigTest {};

// A setting is found with or without the "Options." prefix, as IniSection in the table shows. An
// unknown name throws, and so does a value of another type: the text "True" is not converted to a
// bool, nor the number 5 to a text.
TEST_F(ComponentsTest, OptionsStartWithTheirDefaultsAndTakeAFormsSettingsTable) {
    TSimpleOptions o;
    EXPECT_EQ(o.RegKey(), "\\Software\\MyCompany\\MyProgram");
    EXPECT_EQ(o.RegSubKey(), "MyKey");
    EXPECT_EQ(o.IniFile(), "My.ini");
    EXPECT_EQ(o.IniSection(), "MyKey");
    EXPECT_TRUE(o.UseRegistry());

    const TOptionSetting table[] = {
        {"Options.RegKey", QString(ProgramKey)},
        {"Options.RegSubKey", QString("Main Window")},
        {"Options.IniFile", QString("Other.ini")},
        {"IniSection", QString("Section")},
        {"Options.UseRegistry", false},
    };
    SetOptions(o, table);
    EXPECT_EQ(o.RegKey(), ProgramKey);
    EXPECT_EQ(o.RegSubKey(), "Main Window");
    EXPECT_EQ(o.IniFile(), "Other.ini");
    EXPECT_EQ(o.IniSection(), "Section");
    EXPECT_FALSE(o.UseRegistry());
    EXPECT_THROW(SetOption(o, "Options.RegKeys", QString("x")), Exception);
    EXPECT_THROW(SetOption(o, "Options.UseRegistry", QString("True")), Exception);
    EXPECT_THROW(SetOption(o, "Options.RegKey", 5), Exception);
}

// Restoring from an empty registry store is no error and leaves text and bounds alone, unlike an
// INI file without values, which empties the box. Both keys exist afterwards, but no value is
// written before the first save.
TEST_F(ComponentsTest, TheFirstStartCreatesBothKeysWithoutValuesAndChangesNothing) {
    TestWindow w;
    w.Restore();
    EXPECT_EQ(w.DirEdit->text(), FirstRunDir);
    EXPECT_EQ(BoundsOf(w.Form), FirstRun);
    EXPECT_EQ(w.Form.WindowState(), platform::TWindowState::wsNormal);
    TRegistry reg;
    EXPECT_TRUE(reg.KeyExists(DirKey));
    EXPECT_TRUE(reg.KeyExists(WindowKey));
    EXPECT_TRUE(StoredNames(DirKey).empty());
    EXPECT_TRUE(StoredNames(WindowKey).empty());
}

TEST_F(ComponentsTest, ASaveStoresTheNamesAndTypesOfTheLayout) {
    TestWindow w;
    w.DirEdit->setText("/srv/pictures/");
    Place(w.Form, {100, 50, 800, 600});
    w.Save();

    EXPECT_EQ(StoredNames(DirKey), std::vector<std::string>{"DirEdit"});
    const auto dir = Stored(DirKey, "DirEdit");
    ASSERT_TRUE(dir);
    EXPECT_EQ(dir->Type, REG_SZ);
    const std::string_view text = "/srv/pictures/";
    // The text is stored as its bare bytes, 14 here, with no terminating zero.
    EXPECT_EQ(dir->Data, Bytes(text.begin(), text.end()));

    // The names are listed alphabetically for the comparison; the save itself writes State,
    // Height, Width, Left, Top.
    const std::vector<std::string> names = {"Height", "Left", "State", "Top", "Width"};
    EXPECT_EQ(StoredNames(WindowKey), names);
    for (const std::string& name : names) {
        const auto v = Stored(WindowKey, name);
        ASSERT_TRUE(v);
        EXPECT_EQ(v->Type, REG_DWORD) << name;
        EXPECT_EQ(v->Data.size(), 4u) << name;
    }
    // The state codes are 0 for minimized, 1 for normal and 2 for maximized. Stored placements
    // depend on them, so they can't be renumbered.
    EXPECT_EQ(StoredInteger("State"), 1);
    EXPECT_EQ(StoredInteger("Height"), 600);
    EXPECT_EQ(StoredInteger("Width"), 800);
    EXPECT_EQ(StoredInteger("Left"), 100);
    EXPECT_EQ(StoredInteger("Top"), 50);
}

TEST_F(ComponentsTest, BothSpellingsOfTheKeyAndAnEmptySubKey) {
    {
        TestWindow w;
        w.DirEdit->setText("/a/");
        w.DirEdit->Save();
    }
    {
        TestWindow w;
        // Adding 1 skips the first character of the key. The shortened spelling must lead to the
        // same key, or the text saved above would not be found.
        w.DirEdit->Options().SetRegKey(ProgramKey + 1);
        w.DirEdit->Restore();
        EXPECT_EQ(w.DirEdit->text(), "/a/");
    }
    // The shortened spelling must not be taken as a path below the program's own key, which would
    // create a Software subkey there.
    EXPECT_FALSE(TRegistry().KeyExists(ProgramSubKey("Software")));

    // An empty subkey becomes the component's own name, for good.
    TestWindow w;
    w.DirEdit->Options().SetRegSubKey("");
    w.SaveForm1->Options().SetRegSubKey("");
    w.Save();
    // The name is written back into the options, so later calls and anyone reading RegSubKey see
    // the subkey in use.
    EXPECT_EQ(w.DirEdit->Options().RegSubKey(), "DirEdit");
    EXPECT_EQ(w.SaveForm1->Options().RegSubKey(), "SaveForm1");
    EXPECT_EQ(StoredNames(ProgramSubKey("DirEdit")), std::vector<std::string>{"DirEdit"});
    EXPECT_EQ(StoredNames(ProgramSubKey("SaveForm1")).size(), 5u);
}

TEST_F(ComponentsTest, TextComesBackInTheNextRun) {
    // The empty text has to come last, because the checks after the loop read what the final round
    // stored.
    for (const QString& text : {QString("/home/user/Bilder/\u00DCbersicht/"), QString("")}) {
        SCOPED_TRACE(text.toStdString());
        {
            TestWindow w;
            w.Restore();
            w.DirEdit->setText(text);
            w.Save();
        }
        TestWindow next;
        next.Restore();
        EXPECT_EQ(next.DirEdit->text(), text);
    }
    // The empty text is a string of size zero, not a missing value.
    const auto v = Stored(DirKey, "DirEdit");
    // If the empty text were stored as no value, the next run would keep its default folder
    // instead of an empty box.
    ASSERT_TRUE(v);
    EXPECT_EQ(v->Type, REG_SZ);
    EXPECT_TRUE(v->Data.empty());
}

TEST_F(ComponentsTest, NormalAndMinimizedPlacementsComeBack) {
    for (const auto state :
         {platform::TWindowState::wsNormal, platform::TWindowState::wsMinimized}) {
        // The negative left edge checks that the sign survives the store, as a window may lie
        // partly outside the screen.
        const Bounds placed = {-40, 50, 800, 600};
        {
            TestWindow w;
            Place(w.Form, placed);
            // The window is minimized only after it was placed, and the save must still store the
            // normal bounds.
            w.Form.SetWindowState(state);
            w.Save();
        }
        EXPECT_EQ(StoredInteger("State"), state == platform::TWindowState::wsNormal ? 1 : 0);
        TestWindow next;
        next.Restore();
        EXPECT_EQ(BoundsOf(next.Form), placed);
        EXPECT_EQ(next.Form.WindowState(), state);
    }
}

// Maximized, only the state is stored; the normal bounds of an earlier save stay and are the
// ones the window returns to, where they can be read; damaged ones are no error.
TEST_F(ComponentsTest, MaximizedStoresOnlyTheStateAndReturnsToTheKeptNormalBounds) {
    {
        TestWindow w;
        // These are the normal bounds that have to outlast the next save.
        Place(w.Form, {10, 20, 300, 400});
        w.Save();
    }
    {
        TestWindow w;
        // Were bounds stored for a maximized window, 1, 2, 3 and 4 would replace the earlier ones
        // and show up in the checks below.
        Place(w.Form, {1, 2, 3, 4});
        w.Form.SetWindowState(platform::TWindowState::wsMaximized);
        w.Save();
    }
    EXPECT_EQ(StoredInteger("State"), 2);
    EXPECT_EQ(StoredInteger("Left"), 10);
    EXPECT_EQ(StoredInteger("Height"), 400);
    {
        TestWindow next;
        next.Restore();
        EXPECT_EQ(next.Form.WindowState(), platform::TWindowState::wsMaximized);
        EXPECT_EQ(BoundsOf(next.Form), (Bounds{10, 20, 300, 400}));
    }
    // The height now has the wrong type. With State 0 or 1 that would be an error; with State 2
    // the form keeps its own height of 411 and still takes the other three values.
    Store(WindowKey, "Height", REG_SZ, {'4', '0', '0'});
    TestWindow next;
    EXPECT_NO_THROW(next.Restore());
    EXPECT_EQ(next.Form.WindowState(), platform::TWindowState::wsMaximized);
    EXPECT_EQ(BoundsOf(next.Form), (Bounds{10, 20, 300, FirstRun[3]}));
}

TEST_F(ComponentsTest, AnUnknownStateCodeAppliesNothing) {
    for (const std::int32_t code : {3, -1}) {
        // The bounds are all readable, so only the state code can be the reason that none is
        // applied.
        for (const char* name : {"Height", "Width", "Left", "Top"}) {
            StoreInteger(WindowKey, name, 5);
        }
        StoreInteger(WindowKey, "State", code);
        TestWindow w;
        // Starting maximized shows that an unknown code doesn't fall back to the normal state
        // either.
        w.Form.SetWindowState(platform::TWindowState::wsMaximized);
        w.SaveForm1->Restore();
        EXPECT_EQ(BoundsOf(w.Form), FirstRun) << code;
        EXPECT_EQ(w.Form.WindowState(), platform::TWindowState::wsMaximized) << code;
    }
}

// One run of a case calls Prepare, then Act, then Check on the same window. Prepare sets up the
// store and the window before the folder is recorded, so its own changes don't count as traces of
// Act.
struct ErrorCase {
    const char* Label;
    std::function<void(TestWindow&)> Prepare;
    std::function<void(TestWindow&)> Act;
    // The text is not copied, so a message built at run time must outlive the table.
    const char* Message; // nullptr: no error
    std::function<void(TestWindow&)> Check;
};

// Top is left out so that the caller can store a damaged one. The arguments follow the order in
// which Restore reads the values.
void StoreBounds(int State, int Height, int Width, int Left) {
    StoreInteger(WindowKey, "State", State);
    StoreInteger(WindowKey, "Height", Height);
    StoreInteger(WindowKey, "Width", Width);
    StoreInteger(WindowKey, "Left", Left);
}

TEST_F(ComponentsTest, ErrorPaths) {
    const auto unchanged = [](TestWindow& W) {
        EXPECT_EQ(W.DirEdit->text(), FirstRunDir);
        EXPECT_EQ(BoundsOf(W.Form), FirstRun);
        EXPECT_EQ(W.Form.WindowState(), platform::TWindowState::wsNormal);
    };
    const auto nothing = [](TestWindow&) {};
    const auto folderStillAFile = [](TestWindow&) {
        EXPECT_EQ(ReadBytes(ConfigFolder()), "not a folder");
    };
    const auto randomStore = [](TestWindow&) {
        std::filesystem::create_directories(ConfigFolder());
        std::string bytes(5000, '\0');
        std::uint32_t x = 12345;
        for (char& c : bytes) {
            c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
        }
        WriteBytes(RegistryStorePath(), bytes);
    };
    const auto toIni = [](TestWindow& W) {
        BlockConfigFolder();
        W.DirEdit->Options().SetUseRegistry(false);
        W.SaveForm1->Options().SetUseRegistry(false);
    };
    const auto restoreForm = [](TestWindow& W) { W.SaveForm1->Restore(); };
    const auto saveForm = [](TestWindow& W) { W.SaveForm1->Save(); };
    const auto restoreEdit = [](TestWindow& W) { W.DirEdit->Restore(); };
    const auto saveEdit = [](TestWindow& W) { W.DirEdit->Save(); };
    const auto restoreBoth = [](TestWindow& W) { W.Restore(); };

    const std::string notAStore = "Cannot use the settings store " + RegistryStorePath().string() +
                                  ": it is not a settings store of this program";
    const auto dwordDirEdit = [](TestWindow&) {
        Store(DirKey, "DirEdit", REG_DWORD, {1, 0, 0, 0});
    };
    const std::vector<ErrorCase> cases = {
        {"DirEdit of the wrong type", dwordDirEdit, restoreEdit, "Invalid data type for 'DirEdit'",
         unchanged},
        {"State of the wrong type", [](TestWindow&) { Store(WindowKey, "State", REG_SZ, {'1'}); },
         restoreForm, "Invalid data type for 'State'", unchanged},
        {"State longer than 4 bytes",
         [](TestWindow&) { Store(WindowKey, "State", REG_DWORD, Bytes(8, 0)); }, restoreForm,
         "Failed to get data for 'State'", unchanged},
        {"Width missing after State 1: normal first, then Height, and no more",
         [](TestWindow& W) {
             W.Form.SetWindowState(platform::TWindowState::wsMaximized);
             StoreInteger(WindowKey, "State", 1);
             StoreInteger(WindowKey, "Height", 500);
             StoreInteger(WindowKey, "Left", 10);
             StoreInteger(WindowKey, "Top", 20);
         },
         restoreForm, "Failed to get data for 'Width'",
         [](TestWindow& W) {
             EXPECT_EQ(W.Form.WindowState(), platform::TWindowState::wsNormal);
             EXPECT_EQ(BoundsOf(W.Form), (Bounds{200, 136, 696, 500}));
         }},
        {"Top of the wrong type after State 0: the bounds before it, and not minimized",
         [](TestWindow&) {
             StoreBounds(0, 500, 600, 10);
             Store(WindowKey, "Top", REG_SZ, {'2'});
         },
         restoreForm, "Invalid data type for 'Top'",
         [](TestWindow& W) {
             EXPECT_EQ(W.Form.WindowState(), platform::TWindowState::wsNormal);
             EXPECT_EQ(BoundsOf(W.Form), (Bounds{10, 136, 600, 500}));
         }},
        {"unopenable key: restore changes nothing", [](TestWindow&) { BlockConfigFolder(); },
         restoreBoth, nullptr, unchanged},
        {"unopenable key: the placement's save fails on State",
         [](TestWindow&) { BlockConfigFolder(); }, saveForm, "Failed to set data for 'State'",
         folderStillAFile},
        {"unopenable key: the text's save fails", [](TestWindow&) { BlockConfigFolder(); },
         saveEdit, "Failed to set data for 'DirEdit'", folderStillAFile},
        // A store that exists is never taken for an empty one: each component says why.
        {"store of random bytes: the placement's restore fails and changes nothing", randomStore,
         restoreForm, notAStore.c_str(), unchanged},
        {"store of random bytes: the text's restore fails and changes nothing", randomStore,
         restoreEdit, notAStore.c_str(), unchanged},
        {"store of random bytes: save fails", randomStore, saveEdit, notAStore.c_str(), nothing},
        {"INI file that cannot be written: placement", toIni, saveForm, "Unable to write to My.ini",
         folderStillAFile},
        {"INI file that cannot be written: text", toIni, saveEdit, "Unable to write to My.ini",
         folderStillAFile},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.Label);
        std::filesystem::remove_all(ConfigFolder());
        TestWindow w;
        c.Prepare(w);
        const auto before = Snapshot(ConfigFolder());
        try {
            c.Act(w);
            EXPECT_EQ(c.Message, nullptr) << "no error";
        } catch (const std::exception& e) {
            if (c.Message) {
                EXPECT_STREQ(e.what(), c.Message);
            } else {
                ADD_FAILURE() << e.what();
            }
        }
        c.Check(w);
        // Neither a failed read nor a failed write leaves a trace in the store or the folder.
        EXPECT_EQ(Snapshot(ConfigFolder()), before);
    }
}

// Each component waits for a store another copy holds as long as it is told, then says so and
// changes nothing.
TEST_F(ComponentsTest, AStoreLockedForLongerThanTheWaitIsReportedAndChangesNothing) {
    // It has to be clearly shorter than the default wait, which serves below as the upper limit.
    constexpr std::chrono::milliseconds Wait{100};
    // The store must be a usable one, or the components would report its content instead of the
    // lock.
    MakeValidStore();
    const auto before = Snapshot(ConfigFolder());
    const std::string locked = "Cannot use the settings store " + RegistryStorePath().string() +
                               ": another program kept it locked for longer than the wait";
    TestWindow w;
    w.DirEdit->SetStoreWait(Wait);
    w.SaveForm1->SetStoreWait(Wait);
    const struct {
        const char* Label;
        std::function<void()> Act;
    } cases[] = {
        {"text restored", [&] { w.DirEdit->Restore(); }},
        {"text saved", [&] { w.DirEdit->Save(); }},
        {"placement restored", [&] { w.SaveForm1->Restore(); }},
        {"placement saved", [&] { w.SaveForm1->Save(); }},
    };
    // The lock is taken only once the store and the window are ready, and it is held through all
    // four calls.
    StoreLock other;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_THAT(c.Act, testing::ThrowsMessage<ERegistryException>(testing::StrEq(locked)));
        // Finishing before the default wait shows that the time given to SetStoreWait was the one
        // used.
        EXPECT_LT(std::chrono::steady_clock::now() - start, TSaveEdit::DefaultStoreWait);
    }
    other.Release();
    EXPECT_EQ(w.DirEdit->text(), FirstRunDir);
    EXPECT_EQ(BoundsOf(w.Form), FirstRun);
    // A restore that ended in an error doesn't count as having read the store.
    EXPECT_FALSE(w.DirEdit->StoreRead());
    EXPECT_FALSE(w.SaveForm1->StoreRead());
    EXPECT_EQ(Snapshot(ConfigFolder()), before);
}

TEST_F(ComponentsTest, IniFilePlacementAndText) {
    const auto ini = ConfigFolder() / "My.ini";
    {
        // Nothing stored: the box empties, the form becomes normal and keeps its bounds.
        TestWindow w;
        w.DirEdit->Options().SetUseRegistry(false);
        w.SaveForm1->Options().SetUseRegistry(false);
        // The form starts maximized so that its change to normal can be seen even though no state
        // is stored.
        w.Form.SetWindowState(platform::TWindowState::wsMaximized);
        w.Restore();
        EXPECT_EQ(w.DirEdit->text(), "");
        EXPECT_EQ(w.Form.WindowState(), platform::TWindowState::wsNormal);
        EXPECT_EQ(BoundsOf(w.Form), FirstRun);
        // Reading a missing INI file must not create the folder for it.
        EXPECT_FALSE(std::filesystem::exists(ConfigFolder()));

        Place(w.Form, {-7, 8, 640, 480});
        w.DirEdit->setText("/srv/gif/");
        w.Save();
    }
    // The section and its lines appear in the order they were written: the placement starts with
    // State, and the text follows from the second save. Numbers are plain decimals, with the sign
    // kept.
    EXPECT_EQ(ReadBytes(ini), "[MyKey]\nState=1\nHeight=480\nWidth=640\nLeft=-7\nTop=8\n"
                              "DirEdit=/srv/gif/\n");
    {
        TestWindow w;
        w.DirEdit->Options().SetUseRegistry(false);
        w.SaveForm1->Options().SetUseRegistry(false);
        w.Restore();
        EXPECT_EQ(w.DirEdit->text(), "/srv/gif/");
        EXPECT_EQ(BoundsOf(w.Form), (Bounds{-7, 8, 640, 480}));
    }
    // A height that is not a number keeps the form's own; the others apply.
    WriteBytes(ini, "[MyKey]\nState=0\nHeight=abc\nWidth=640\nLeft=1\nTop=2\n");
    TestWindow w;
    w.SaveForm1->Options().SetUseRegistry(false);
    w.SaveForm1->Restore();
    // The height of 411 is the form's own, because "abc" is no number. The registry would report
    // such a value as an error for State 0.
    EXPECT_EQ(BoundsOf(w.Form), (Bounds{1, 2, 640, 411}));
    EXPECT_EQ(w.Form.WindowState(), platform::TWindowState::wsMinimized);
    // The registry plays no part.
    EXPECT_FALSE(std::filesystem::exists(RegistryStorePath()));
}

// Reads never raise: an INI file that is there but cannot be read gives the defaults, and each
// component keeps why, for command-line mode to say. Both kinds fail for root as well.
TEST_F(ComponentsTest, AnIniFileThatCannotBeReadGivesTheDefaultsAndKeepsWhy) {
    const auto ini = ConfigFolder() / "My.ini";
    const struct {
        const char* Label;
        std::function<void()> Make;
        int Error;
        const char* Text;
    } cases[] = {
        {"missing", [] {}, 0, ""},
        {"readable", [&ini] { WriteBytes(ini, "[MyKey]\nDirEdit=/srv/gif/\n"); }, 0, "/srv/gif/"},
        {"a folder", [&ini] { std::filesystem::create_directories(ini / "sub"); }, EISDIR, ""},
        {"a pipe", [&ini] { ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0); }, EINVAL, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        std::filesystem::remove_all(ConfigFolder());
        std::filesystem::create_directories(ConfigFolder());
        c.Make();
        TestWindow w;
        w.DirEdit->Options().SetUseRegistry(false);
        w.SaveForm1->Options().SetUseRegistry(false);
        EXPECT_NO_THROW(w.Restore());
        EXPECT_EQ(w.SaveForm1->IniReadError(), c.Error);
        EXPECT_EQ(w.DirEdit->IniReadError(), c.Error);
        EXPECT_TRUE(w.DirEdit->StoreRead());
        EXPECT_EQ(w.DirEdit->text(), c.Text);
        EXPECT_EQ(BoundsOf(w.Form), FirstRun);
        // A restore from the registry after it finds nothing to say.
        w.DirEdit->Options().SetUseRegistry(true);
        w.DirEdit->Restore();
        EXPECT_EQ(w.DirEdit->IniReadError(), 0);
    }
}

TEST_F(ComponentsTest, EventsFireFirstWithTheComponentAsSender) {
    TestWindow w;
    // This text can reach the box only if the handler's switch to the INI file takes effect within
    // the same Restore.
    TIniFile("My.ini").WriteString("MyKey", "DirEdit", "/from/ini/");
    std::vector<QObject*> senders;
    // A handler may still switch the store for this very call.
    w.DirEdit->SetOnRestore([&](QObject* Sender) {
        senders.push_back(Sender);
        w.DirEdit->Options().SetUseRegistry(false);
    });
    w.SaveForm1->SetOnRestore([&](QObject* Sender) { senders.push_back(Sender); });
    // Switching back to the registry before the value is written sends the text read from the INI
    // file into the store.
    w.DirEdit->SetOnSave([&](QObject* Sender) {
        senders.push_back(Sender);
        w.DirEdit->Options().SetUseRegistry(true);
    });
    w.SaveForm1->SetOnSave([&](QObject* Sender) {
        senders.push_back(Sender);
        w.SaveForm1->Options().SetIniSection("Placement");
        w.SaveForm1->Options().SetUseRegistry(false);
    });
    w.Restore();
    EXPECT_EQ(w.DirEdit->text(), "/from/ini/");
    w.Save();
    // Each call fires once per component, the placement first, and passes the component itself.
    EXPECT_EQ((std::vector<QObject*>{w.SaveForm1, w.DirEdit, w.SaveForm1, w.DirEdit}), senders);
    // The 10 bytes are those of "/from/ini/", so the text went from the INI file to the registry.
    EXPECT_EQ(Stored(DirKey, "DirEdit")->Data.size(), 10u);
    // The default of -1 is not a state code and would reveal a missing value; 1 is the normal
    // state.
    EXPECT_EQ(TIniFile("My.ini").ReadInteger("Placement", "State", -1), 1);
    EXPECT_TRUE(StoredNames(WindowKey).empty());
}

// Without an owner both calls return before the events fire and before any store is touched. An
// owner that is not a form is refused on construction.
TEST_F(ComponentsTest, APlacementSaverNeedsAFormAsOwner) {
    TSaveForm alone;
    bool fired = false;
    alone.SetOnRestore([&](QObject*) { fired = true; });
    alone.SetOnSave([&](QObject*) { fired = true; });
    alone.Restore();
    alone.Save();
    EXPECT_FALSE(fired);
    EXPECT_EQ(alone.OwnerForm(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(ConfigFolder()));

    QWidget notAForm;
    EXPECT_THAT([&] { TSaveForm wrong(&notAForm); },
                testing::ThrowsMessage<EInvalidCast>(testing::StrEq("Invalid class typecast")));
    // The failed construction must not leave a half-made child attached to the widget.
    EXPECT_TRUE(notAForm.children().isEmpty());
    platform::TForm form;
    // The temporary saver is gone at the end of the statement, while its form still exists.
    EXPECT_EQ(TSaveForm(&form).OwnerForm(), &form);
}

} // namespace
