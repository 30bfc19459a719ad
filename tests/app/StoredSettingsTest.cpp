// The main window's stored settings through whole runs: each TMainForm built here is one start
// of the program (its creation restores), and each real close of it is the user closing the
// window (the close stores). The store is the real one in the test's configuration folder.

#include "About.h"
#include "CloseOnSignals.h"
#include "ErrorHandler.h"
#include "MainForm.h"
#include "Placement.h"
#include "SettingsSupport.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <array>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <pwd.h>
#include <unistd.h>

using namespace platform;
using namespace scxtest;

namespace {

using scxtest::Bounds;
using scxtest::BoundsOf;
using scxtest::Place;

constexpr Bounds FirstRun = {200, 136, 696, 411};

std::string StoredText() {
    const auto v = Stored(DirKey, "DirEdit");
    if (!v || v->Type != REG_SZ) {
        ADD_FAILURE() << "no REG_SZ DirEdit";
        return {};
    }
    return {v->Data.begin(), v->Data.end()};
}

// The values of both keys, readable in a failure message.
std::vector<std::string> StoredValues() {
    std::vector<std::string> values;
    for (const std::string_view key : {DirKey, WindowKey}) {
        for (const std::string& name : StoredNames(key)) {
            const auto v = Stored(key, name);
            values.push_back(std::string(key) + " " + name + " type " + std::to_string(v->Type) +
                             " " + std::string(v->Data.begin(), v->Data.end()));
        }
    }
    return values;
}

QString Q(const std::filesystem::path& Path) {
    return QString::fromStdString(Path.string());
}

// One start of the program, interactive: the window is created (and restores) and shown.
// Errors, those of the creation included, are counted against the number expected.
struct Start {
    int ErrorsBefore = ShownErrorCount();
    int ExpectedErrors;
    TMainForm Form;

    explicit Start(int Errors = 0,
                   std::chrono::milliseconds StoreWait = TSaveForm::DefaultStoreWait)
        : ExpectedErrors(Errors), Form(QStringList{}, nullptr, StoreWait) {
        Form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Form));
    }
    ~Start() { EXPECT_EQ(ShownErrorCount() - ErrorsBefore, ExpectedErrors) << "errors reported"; }

    void TypeFolder(const QString& Text) {
        Form.DirEdit()->selectAll();
        QTest::keyClick(Form.DirEdit(), Qt::Key_Delete);
        QTest::keyClicks(Form.DirEdit(), Text);
        ASSERT_EQ(Form.DirEdit()->text(), Text);
    }
};

// The ways a user closes the main window. The close box and the window menu's close both reach
// the program as the window system's request to close the window.
struct CloseWay {
    const char* Label;
    std::function<void(TMainForm&)> Close;
};
const CloseWay CloseWays[] = {
    {"Close button", [](TMainForm& F) { QTest::mouseClick(F.BitBtn1(), Qt::LeftButton); }},
    {"close box or window menu", [](TMainForm& F) { F.windowHandle()->close(); }},
};

class StoredSettings : public ConfigTest {};

// Errors go to standard error, where the test reads them, instead of message boxes.
class ErrorsToStandardError {
public:
    ErrorsToStandardError() {
        SetErrorOutput(TErrorOutput::StandardError);
        ::testing::internal::CaptureStderr();
    }
    ~ErrorsToStandardError() {
        if (!Taken_) {
            ::testing::internal::GetCapturedStderr();
        }
        SetErrorOutput(TErrorOutput::MessageBox);
    }
    ErrorsToStandardError(const ErrorsToStandardError&) = delete;
    ErrorsToStandardError& operator=(const ErrorsToStandardError&) = delete;

    [[nodiscard]] std::string Take() {
        Taken_ = true;
        return ::testing::internal::GetCapturedStderr();
    }

private:
    bool Taken_ = false;
};

std::vector<std::uint8_t> Bytes(std::string_view S) {
    return {S.begin(), S.end()};
}

void StoreBounds(std::int32_t State, const Bounds& B) {
    StoreInteger(WindowKey, "State", State);
    StoreInteger(WindowKey, "Height", B[3]);
    StoreInteger(WindowKey, "Width", B[2]);
    StoreInteger(WindowKey, "Left", B[0]);
    StoreInteger(WindowKey, "Top", B[1]);
}

Bounds StoredBounds() {
    return {StoredInteger("Left"), StoredInteger("Top"), StoredInteger("Width"),
            StoredInteger("Height")};
}

std::string Show(const Bounds& B) {
    return std::to_string(B[0]) + "," + std::to_string(B[1]) + " " + std::to_string(B[2]) + "x" +
           std::to_string(B[3]);
}

TEST_F(StoredSettings, TheFormsTableSetsWhereBothComponentsStore) {
    TMainForm form{QStringList{}};
    EXPECT_TRUE(form.DirEdit()->inherits("TSaveEdit"));
    EXPECT_EQ(form.SaveForm1.objectName(), "SaveForm1");
    EXPECT_EQ(form.SaveForm1.parent(), &form);
    EXPECT_EQ(form.SaveForm1.OwnerForm(), &form);
    const struct {
        const TSimpleOptions& Options;
        const char* SubKey;
    } rows[] = {{form.DirEdit()->Options(), "DefaultDir"},
                {form.SaveForm1.Options(), "Main Window"}};
    for (const auto& row : rows) {
        EXPECT_EQ(row.Options.RegKey(), ProgramKey);
        EXPECT_EQ(row.Options.RegSubKey(), row.SubKey);
        EXPECT_EQ(row.Options.IniFile(), "My.ini");
        EXPECT_EQ(row.Options.IniSection(), "MyKey");
        EXPECT_TRUE(row.Options.UseRegistry());
    }
}

// The keys a first start creates are the components' (the settings suites).
TEST_F(StoredSettings, TheFirstStartShowsTheFormsOwnFolderAndBounds) {
    Start run;
    // The form's own settings stand, the outer size exactly as designed once framed.
    EXPECT_EQ(run.Form.DirEdit()->text(), FirstRunDirectory());
    EXPECT_EQ(BoundsOf(run.Form), FirstRun);
    EXPECT_EQ(run.Form.WindowState(), platform::TWindowState::wsNormal);
}

// The names and types a save stores are the components' (the settings suites); here, that every
// close saves both.
TEST_F(StoredSettings, EveryWayOfClosingStoresTheLayout) {
    for (const CloseWay& way : CloseWays) {
        SCOPED_TRACE(way.Label);
        std::filesystem::remove_all(ConfigFolder());
        {
            Start run;
            run.TypeFolder("/srv/pictures/");
            Place(run.Form, {100, 50, 800, 600});
            way.Close(run.Form);
            EXPECT_FALSE(run.Form.isVisible());
        }
        EXPECT_EQ(StoredText(), "/srv/pictures/");
        EXPECT_EQ(StoredInteger("State"), 1);
        EXPECT_EQ(StoredBounds(), (Bounds{100, 50, 800, 600}));
    }
}

TEST_F(StoredSettings, FolderAndNormalBoundsComeBackInTheNextRun) {
    struct Case {
        const char* Label;
        QString Folder;
        Bounds Placed;
    };
    const Case cases[] = {
        {"typed folder", "/home/user/Bilder/\u00DCbersicht/", {100, 50, 800, 600}},
        {"partly off the left edge", "/tmp/", {-40, 30, 500, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        std::filesystem::remove_all(ConfigFolder());
        {
            Start first;
            first.TypeFolder(c.Folder);
            Place(first.Form, c.Placed);
            first.Form.close();
        }
        Start second;
        EXPECT_EQ(second.Form.DirEdit()->text(), c.Folder);
        EXPECT_EQ(BoundsOf(second.Form), c.Placed);
        EXPECT_EQ(second.Form.WindowState(), platform::TWindowState::wsNormal);
    }
}

TEST_F(StoredSettings, RestoredBoundsAreSavedBackUnchanged) {
    // Restored while the window is hidden and has no frame yet; saving after the first showing
    // must not add the frame to the size, or the window would grow at every start.
    StoreInteger(WindowKey, "State", 1);
    StoreInteger(WindowKey, "Height", 600);
    StoreInteger(WindowKey, "Width", 800);
    StoreInteger(WindowKey, "Left", 100);
    StoreInteger(WindowKey, "Top", 50);
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE(start);
        {
            TMainForm form{QStringList{}};
            // The frame's position is the same before the first showing and after it.
            EXPECT_EQ(BoundsOf(form), (Bounds{100, 50, 800, 600}));
            form.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
            EXPECT_EQ(BoundsOf(form), (Bounds{100, 50, 800, 600}));
            EXPECT_LT(form.width(), 800) << "the client area is smaller than the frame";
            form.close();
        }
        EXPECT_EQ(StoredInteger("Height"), 600);
        EXPECT_EQ(StoredInteger("Width"), 800);
        EXPECT_EQ(StoredInteger("Left"), 100);
        EXPECT_EQ(StoredInteger("Top"), 50);
    }
}

// Maximized at the close, the window comes back maximized, and un-maximized it returns to the
// normal bounds the store still holds (that it stores the state only is the component's rule).
TEST_F(StoredSettings, MaximizedComesBackMaximizedAndReturnsToTheStoredNormalBounds) {
    {
        Start first;
        Place(first.Form, {10, 20, 300, 400});
        first.Form.close();
    }
    {
        Start second;
        second.Form.SetWindowState(platform::TWindowState::wsMaximized);
        EXPECT_TRUE(QTest::qWaitFor([&] { return second.Form.Width() > 696; }));
        second.Form.close();
    }

    Start third;
    EXPECT_EQ(third.Form.WindowState(), platform::TWindowState::wsMaximized);
    EXPECT_TRUE(third.Form.isMaximized());
    third.Form.SetWindowState(platform::TWindowState::wsNormal);
    const auto restored = [&] { return BoundsOf(third.Form) == Bounds{10, 20, 300, 400}; };
    EXPECT_TRUE(QTest::qWaitFor(restored)) << Show(BoundsOf(third.Form));
}

// Closed while minimized (a taskbar's close), the next start shows the window: normal at its
// bounds, or maximized when it was maximized beneath. A stored minimized state from elsewhere
// starts normal too.
TEST_F(StoredSettings, AStartNeverLeavesTheWindowMinimized) {
    const Bounds placed = {60, 70, 640, 480};
    for (const bool maximizedBeneath : {false, true}) {
        SCOPED_TRACE(maximizedBeneath ? "maximized, then minimized" : "minimized");
        std::filesystem::remove_all(ConfigFolder());
        {
            Start first;
            Place(first.Form, placed);
            if (maximizedBeneath) {
                first.Form.SetWindowState(platform::TWindowState::wsMaximized);
                ASSERT_TRUE(QTest::qWaitFor([&] { return first.Form.isMaximized(); }));
            }
            first.Form.SetWindowState(platform::TWindowState::wsMinimized);
            ASSERT_TRUE(QTest::qWaitFor([&] { return first.Form.isMinimized(); }));
            first.Form.windowHandle()->close();
        }
        EXPECT_EQ(StoredInteger("State"), maximizedBeneath ? 2 : 0);
        Start second;
        EXPECT_FALSE(second.Form.isMinimized());
        EXPECT_EQ(second.Form.isMaximized(), maximizedBeneath);
        if (!maximizedBeneath) {
            EXPECT_EQ(BoundsOf(second.Form), placed) << Show(BoundsOf(second.Form));
        }
    }
    StoreBounds(0, {30, 40, 500, 350});
    Start third;
    EXPECT_FALSE(third.Form.isMinimized());
    EXPECT_EQ(third.Form.WindowState(), platform::TWindowState::wsNormal);
    EXPECT_EQ(BoundsOf(third.Form), (Bounds{30, 40, 500, 350})) << Show(BoundsOf(third.Form));
}

TEST_F(StoredSettings, CommandLineModeRestoresTheFolderAndStoresNothing) {
    const auto out = scxtest::HomeDir() / "stored-out";
    std::filesystem::create_directories(out);
    {
        Start first;
        first.TypeFolder(Q(out) + "/");
        Place(first.Form, {100, 50, 800, 600});
        first.Form.close();
    }
    const std::vector<std::string> values = StoredValues();
    const auto before = Snapshot(ConfigFolder());

    TMainForm form{QStringList{"Hello"}};
    EXPECT_EQ(BoundsOf(form), (Bounds{100, 50, 800, 600}));
    EXPECT_TRUE(std::filesystem::exists(out / "Scrivolux.gif"));
    // The message loop shows the window and takes the end request; the window has moved
    // meanwhile, so a close that stored anything would show in the store.
    Place(form, {5, 6, 500, 400});
    form.show();
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(3); });
    giveUp.start(10000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(StoredValues(), values);
    EXPECT_TRUE(Snapshot(ConfigFolder()) == before) << "the store's file changed";
    std::filesystem::remove_all(out);
}

TEST_F(StoredSettings, StoredBoundsThatCannotFitAreFittedToTheScreenAndStoredSoAtClose) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const int sw = screen.width();
    const int sh = screen.height();
    const int right = screen.left() + sw;
    const int bottom = screen.top() + sh;
    constexpr int Max = std::numeric_limits<std::int32_t>::max();
    constexpr int Min = std::numeric_limits<std::int32_t>::min();
    struct Case {
        const char* Label;
        Bounds Stored;
        Bounds Shown;
    };
    const Case cases[] = {
        {"larger than the screen", {100, 50, 20000, 20000}, {100, 0, sw, sh}},
        {"largest sizes", {0, 0, Max, Max}, {0, 0, sw, sh}},
        {"below and right of the screen",
         {5000, 5000, 300, 200},
         {right - 300, bottom - 200, 300, 200}},
        {"above and left of the screen", {-5000, -5000, 300, 200}, {0, 0, 300, 200}},
        {"largest positions", {Max, Max, 300, 200}, {right - 300, bottom - 200, 300, 200}},
        {"smallest positions", {Min, Min, 300, 200}, {0, 0, 300, 200}},
        {"title bar above the screen", {100, -300, 300, 200}, {100, 0, 300, 200}},
        {"partly off the left edge", {-40, 30, 300, 200}, {-40, 30, 300, 200}},
        {"partly off the right edge", {right - 200, 30, 300, 200}, {right - 200, 30, 300, 200}},
        {"mostly off the left edge", {-200, 30, 300, 200}, {0, 30, 300, 200}},
        {"partly below the screen", {100, bottom - 10, 300, 200}, {100, bottom - 200, 300, 200}},
        {"a corner left on the screen",
         {right - 4, bottom - 3, 300, 200},
         {right - 300, bottom - 200, 300, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        std::filesystem::remove_all(ConfigFolder());
        StoreBounds(1, c.Stored);
        {
            Start run;
            EXPECT_EQ(BoundsOf(run.Form), c.Shown) << Show(BoundsOf(run.Form));
            run.Form.close();
        }
        EXPECT_EQ(StoredBounds(), c.Shown) << Show(StoredBounds());
    }
    // The smallest sizes give the smallest window the form allows, which is on the screen.
    std::filesystem::remove_all(ConfigFolder());
    StoreBounds(1, {10, 10, Min, Min});
    Start run;
    const Bounds b = BoundsOf(run.Form);
    EXPECT_TRUE(b[2] >= 0 && b[2] <= sw && b[3] >= 0 && b[3] <= sh) << Show(b);
    EXPECT_EQ(b[0], 10);
    EXPECT_EQ(b[1], 10);
}

TEST_F(StoredSettings, AValueOneComponentCannotReadCostsNeitherTheOtherNorItsOwnStoredValue) {
    ErrorsToStandardError errors;
    // "State" stored as text: the placement cannot be restored, the folder still is, and the
    // close leaves the placement in the store as it was.
    Store(WindowKey, "State", REG_SZ, Bytes("1"));
    StoreInteger(WindowKey, "Width", 500);
    Store(DirKey, "DirEdit", REG_SZ, Bytes("/srv/mine/"));
    {
        Start run(1);
        EXPECT_EQ(run.Form.DirEdit()->text(), "/srv/mine/");
        EXPECT_EQ(BoundsOf(run.Form), FirstRun);
        Place(run.Form, {10, 20, 300, 400});
        run.Form.close();
    }
    EXPECT_EQ(StoredText(), "/srv/mine/");
    auto state = Stored(WindowKey, "State");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->Type, REG_SZ);
    EXPECT_EQ(StoredInteger("Width"), 500);
    EXPECT_EQ(StoredNames(WindowKey), (std::vector<std::string>{"State", "Width"}));

    // The other way round: the folder stored as a number.
    std::filesystem::remove_all(ConfigFolder());
    StoreBounds(1, {100, 50, 400, 300});
    Store(DirKey, "DirEdit", REG_DWORD, Bytes("abcd"));
    {
        Start run(1);
        EXPECT_EQ(BoundsOf(run.Form), (Bounds{100, 50, 400, 300}));
        EXPECT_EQ(run.Form.DirEdit()->text(), FirstRunDirectory());
        Place(run.Form, {10, 20, 300, 400});
        run.Form.close();
    }
    EXPECT_EQ(StoredBounds(), (Bounds{10, 20, 300, 400}));
    EXPECT_EQ(Stored(DirKey, "DirEdit")->Type, REG_DWORD);
    // A folder the user types over the default is stored all the same.
    {
        Start run(1);
        run.TypeFolder("/srv/typed/");
        run.Form.close();
    }
    EXPECT_EQ(StoredText(), "/srv/typed/");
    const std::string messages = errors.Take();
    EXPECT_NE(messages.find("Invalid data type for 'State'"), std::string::npos) << messages;
    EXPECT_NE(messages.find("Invalid data type for 'DirEdit'"), std::string::npos) << messages;
}

// How long a start or a close with the store locked waits: short, and long beside the rest of
// a close, so that two waits in a row would show.
constexpr std::chrono::milliseconds LockedWait{500};

std::size_t Count(const std::string& Text, const std::string& Part) {
    std::size_t n = 0;
    for (std::size_t at = Text.find(Part); at != std::string::npos; at = Text.find(Part, at + 1)) {
        ++n;
    }
    return n;
}

TEST_F(StoredSettings, AnUnusableStoreIsReportedOnceAndLeftAsItIsAtTheClose) {
    for (const BadStore& c : BadStores()) {
        SCOPED_TRACE(c.Label);
        std::filesystem::remove_all(ConfigFolder());
        c.Make();
        const auto before = Snapshot(ConfigFolder());
        ErrorsToStandardError errors;
        {
            // Both components meet the store; the message shows once.
            Start run(1);
            EXPECT_EQ(BoundsOf(run.Form), FirstRun);
            EXPECT_EQ(run.Form.DirEdit()->text(), FirstRunDirectory());
            Place(run.Form, {10, 20, 300, 400});
            run.Form.close();
        }
        const std::string messages = errors.Take();
        EXPECT_EQ(
            Count(messages, "Cannot use the settings store " + RegistryStorePath().string() + ": "),
            1u)
            << messages;
        EXPECT_NE(messages.find(c.Why), std::string::npos) << messages;
        EXPECT_TRUE(Snapshot(ConfigFolder()) == before) << "the store's file changed";
    }
}

TEST_F(StoredSettings, AStoreLockedThroughTheStartIsNotOverwrittenByTheClose) {
    StoreBounds(1, {100, 50, 400, 300});
    Store(DirKey, "DirEdit", REG_SZ, Bytes("/srv/mine/"));
    const std::vector<std::string> values = StoredValues();
    ErrorsToStandardError errors;
    StoreLock other;
    {
        // Both restores wait for the other copy, once in all, and give up with one message;
        // the window opens as designed.
        Start run(1, LockedWait);
        EXPECT_EQ(BoundsOf(run.Form), FirstRun);
        EXPECT_EQ(run.Form.DirEdit()->text(), FirstRunDirectory());
        other.Release();
        // The store is free again by the close, which must not put the defaults in it.
        Place(run.Form, {10, 20, 300, 400});
        run.Form.close();
    }
    EXPECT_EQ(StoredValues(), values);
    const std::string messages = errors.Take();
    EXPECT_NE(messages.find("Cannot use the settings store " + RegistryStorePath().string() +
                            ": another program kept it locked"),
              std::string::npos)
        << messages;
}

TEST_F(StoredSettings, ACloseWithTheStoreLockedWaitsOnceAndSaysSoOnce) {
    StoreBounds(1, {100, 50, 400, 300});
    Store(DirKey, "DirEdit", REG_SZ, Bytes("/srv/mine/"));
    const std::vector<std::string> values = StoredValues();
    ErrorsToStandardError errors;
    {
        Start run(1, LockedWait);
        run.TypeFolder("/srv/changed/");
        Place(run.Form, {10, 20, 300, 400});
        StoreLock lock;
        const auto start = std::chrono::steady_clock::now();
        run.Form.close();
        // One wait for both components, not one each.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2 * LockedWait);
    }
    EXPECT_EQ(StoredValues(), values);
    const std::string messages = errors.Take();
    EXPECT_EQ(Count(messages, "Cannot use the settings store " + RegistryStorePath().string()), 1u)
        << messages;
    EXPECT_EQ(Count(messages, "Failed to"), 0u) << messages;
}

TEST_F(StoredSettings, AValueUnchangedSinceTheStartIsNotWrittenOverAnotherCopysSave) {
    StoreBounds(1, {100, 50, 400, 300});
    Store(DirKey, "DirEdit", REG_SZ, Bytes("/srv/old/"));
    {
        Start a;
        Start b;
        a.TypeFolder("/srv/a/");
        Place(a.Form, {10, 20, 500, 350});
        a.Form.close();
        EXPECT_EQ(StoredText(), "/srv/a/");
        // B has changed nothing since it started: its close keeps A's values.
        b.Form.close();
    }
    EXPECT_EQ(StoredText(), "/srv/a/");
    EXPECT_EQ(StoredBounds(), (Bounds{10, 20, 500, 350}));
    {
        // Each component on its own: B changes its placement only, and A's folder stays.
        Start b;
        Place(b.Form, {30, 40, 450, 320});
        b.Form.close();
    }
    EXPECT_EQ(StoredText(), "/srv/a/");
    EXPECT_EQ(StoredBounds(), (Bounds{30, 40, 450, 320}));
}

// A first run closed untouched keeps the folder it showed, even once the desktop folder that
// would stand in for it exists; unless another copy stored a folder meanwhile.
TEST_F(StoredSettings, AFirstRunClosedUntouchedStoresTheFolderItShowedUnlessAnotherCopyDid) {
    const std::filesystem::path desktop = scxtest::HomeDir() / "Desktop";
    std::filesystem::remove_all(desktop);
    QString shown;
    {
        Start first;
        shown = first.Form.DirEdit()->text();
        first.Form.close();
    }
    EXPECT_EQ(StoredText(), shown.toStdString());
    std::filesystem::create_directories(desktop);
    {
        Start second;
        EXPECT_EQ(second.Form.DirEdit()->text(), shown);
        second.Form.close();
    }
    EXPECT_EQ(StoredText(), shown.toStdString());

    std::filesystem::remove_all(ConfigFolder());
    {
        Start a;
        Start b;
        b.TypeFolder("/srv/b/");
        b.Form.close();
        a.Form.close();
    }
    EXPECT_EQ(StoredText(), "/srv/b/");
    std::filesystem::remove_all(desktop);
}

TEST_F(StoredSettings, AnEndSignalClosesAsCloseDoesEvenWithADialogOpen) {
    for (const int number : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(number));
        std::filesystem::remove_all(ConfigFolder());
        Start run;
        TAboutBox about;
        run.Form.SetAboutBox(&about);
        const TCloseOnSignals closeOnSignals([&] { run.Form.CloseFromOutside(); });
        run.TypeFolder("/srv/signalled/");
        Place(run.Form, {30, 40, 450, 320});
        // The signal comes while the About dialog's own loop runs.
        QTimer::singleShot(50, [number] { ::raise(number); });
        QTimer giveUp;
        giveUp.setSingleShot(true);
        QObject::connect(&giveUp, &QTimer::timeout, [&] { about.reject(); });
        giveUp.start(10000);
        QTest::mouseClick(run.Form.BitBtn2(), Qt::LeftButton);
        EXPECT_TRUE(giveUp.isActive()) << "the dialog stayed open";
        EXPECT_FALSE(about.isVisible());
        EXPECT_FALSE(run.Form.isVisible());
        EXPECT_EQ(StoredText(), "/srv/signalled/");
        EXPECT_EQ(StoredBounds(), (Bounds{30, 40, 450, 320}));
    }
    // In command-line mode the end is on its way and nothing is stored.
    std::filesystem::remove_all(ConfigFolder());
    const auto out = scxtest::HomeDir() / "signal-out";
    std::filesystem::create_directories(out);
    Store(DirKey, "DirEdit", REG_SZ, Bytes(out.string() + "/"));
    const std::vector<std::string> values = StoredValues();
    TMainForm form{QStringList{"Hello"}};
    ASSERT_TRUE(form.EndRequested());
    form.CloseFromOutside();
    EXPECT_EQ(StoredValues(), values);
    EXPECT_EQ(QApplication::exec(), 0);
    std::filesystem::remove_all(out);
}

TEST_F(StoredSettings, WithoutHomeTheFirstRunFolderIsThePasswordEntrysHome) {
    const QByteArray saved = qgetenv("HOME");
    qunsetenv("HOME");
    const QString dir = FirstRunDirectory();
    qputenv("HOME", saved);
    const passwd* pw = ::getpwuid(::getuid());
    ASSERT_TRUE(pw && pw->pw_dir && *pw->pw_dir);
    const QString home = QString::fromLocal8Bit(pw->pw_dir);
    const QString desktop = home + "/Desktop";
    EXPECT_EQ(dir, (QDir(desktop).exists() ? desktop : home) + "/");
    EXPECT_NE(dir, "/");
}

TEST_F(StoredSettings, AFolderOfBytesThatAreNotUtf8IsSavedIntoByItsOwnBytes) {
    ErrorsToStandardError errors;
    const std::filesystem::path base = scxtest::HomeDir() / "bytes";
    const std::filesystem::path own = base / "caf\xE9";
    // What the text re-encoded would name: another folder.
    const std::filesystem::path lookalike = base / "caf\xEF\xBF\xBD";
    std::filesystem::create_directories(own);
    std::filesystem::create_directories(lookalike);
    Store(DirKey, "DirEdit", REG_SZ, Bytes(own.string() + "/"));
    {
        Start run;
        QTest::mouseClick(run.Form.Button2(), Qt::LeftButton);
        EXPECT_TRUE(std::filesystem::exists(own / "Scrivolux.gif"));
        EXPECT_FALSE(std::filesystem::exists(lookalike / "Scrivolux.gif"));
        std::filesystem::remove(own / "Scrivolux.gif");

        // Edited, the text no longer tells which bytes its replacement character stood for.
        std::filesystem::create_directories(own / "x");
        std::filesystem::create_directories(lookalike / "x");
        run.Form.DirEdit()->end(false);
        QTest::keyClicks(run.Form.DirEdit(), "x/");
        run.ExpectedErrors = 1;
        QTest::mouseClick(run.Form.Button2(), Qt::LeftButton);
        EXPECT_FALSE(std::filesystem::exists(own / "x" / "Scrivolux.gif"));
        EXPECT_FALSE(std::filesystem::exists(lookalike / "x" / "Scrivolux.gif"));
        run.Form.close();
    }
    const std::string messages = errors.Take();
    EXPECT_NE(messages.find("Cannot create file "), std::string::npos) << messages;
    std::filesystem::remove_all(base);
}

TEST_F(StoredSettings, CommandLineModeRendersAndSavesDespiteADamagedPlacement) {
    ErrorsToStandardError errors;
    const auto out = scxtest::HomeDir() / "damaged-out";
    std::filesystem::create_directories(out);
    const std::string dir = out.string() + "/";
    Store(DirKey, "DirEdit", REG_SZ, Bytes(dir));
    Store(WindowKey, "State", REG_SZ, Bytes("1"));
    const int before = ShownErrorCount();
    TMainForm form{QStringList{"Hello"}};
    EXPECT_EQ(ShownErrorCount(), before + 1);
    EXPECT_TRUE(form.EndRequested());
    EXPECT_TRUE(std::filesystem::exists(out / "Scrivolux.gif"));
    const std::string messages = errors.Take();
    EXPECT_NE(messages.find("Invalid data type for 'State'"), std::string::npos) << messages;
    // The end request is taken.
    EXPECT_EQ(QApplication::exec(), 0);
    std::filesystem::remove_all(out);
}

TEST_F(StoredSettings, AStoredFolderGoesBackByteForByteUnlessEdited) {
    struct Case {
        const char* Label;
        std::string Bytes;
    };
    const Case cases[] = {
        {"longer than a line edit's default limit", "/" + std::string(40000, 'a') + "/"},
        {"not valid UTF-8", "/srv/\xFF\xFE caf\xE9/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        std::filesystem::remove_all(ConfigFolder());
        Store(DirKey, "DirEdit", REG_SZ, Bytes(c.Bytes));
        {
            Start run;
            EXPECT_TRUE(run.Form.DirEdit()->text() == QString::fromStdString(c.Bytes))
                << run.Form.DirEdit()->text().size() << " characters";
            run.Form.close();
        }
        EXPECT_TRUE(StoredText() == c.Bytes);
        // An edit stores the text as edited.
        {
            Start run;
            run.Form.DirEdit()->end(false);
            QTest::keyClick(run.Form.DirEdit(), Qt::Key_Backspace);
            run.Form.close();
        }
        const std::string edited = QString::fromStdString(c.Bytes).chopped(1).toStdString();
        EXPECT_TRUE(StoredText() == edited);
    }
}

} // namespace
