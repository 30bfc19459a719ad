#include "MainForm.h"

#include "About.h"
#include "BoxLayout.h"
#include "BoxLines.h"
#include "BusyWait.h"
#include "ConfigFolder.h"
#include "ErrorHandler.h"
#include "Exceptions.h"
#include "Graphics.h"
#include "Registry.h"
#include "RoleAccessible.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QKeyEvent>
#include <QPixmap>
#include <QPlainTextDocumentLayout>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

// The key below HKEY_CURRENT_USER under which both stored components keep their subkeys.
constexpr QStringView ProgramRegKey = u"\\Software\\Quorvane\\Scrivolux";

// The saved file's name in the save folder.
constexpr char GifFileName[] = "Scrivolux.gif";

// How every GIF of the window is written, saved, copied or dragged: one picture, not
// interlaced, shown for a hundredth of a second, opaque, at the top-left corner.
constexpr bool GifInterlaced = false;
constexpr std::uint16_t GifDelay = 1;
constexpr bool GifTransparent = false;
constexpr std::int32_t GifLeft = 0;
constexpr std::int32_t GifTop = 0;

// Lines stand this much further apart than the font is high: the height leaves out the
// leading, and lines set at the bare height would touch.
constexpr int LineGap = 7;

// From the top of one line to the top of the next.
int LinePitch(const QFont& Font) {
    return std::abs(platform::FontHeight(Font)) + LineGap;
}

// A glyph or icon. Read as PNG by name: left to find the format, Qt's reader would load every
// image plugin (jpeg among them) to ask each whether it reads PNG, at every start.
QIcon PngIcon(const QString& Normal, const QString& Disabled = {}) {
    QIcon icon;
    const auto add = [&](const QString& Name, QIcon::Mode Mode) {
        QImageReader reader(Name, "png");
        reader.setAutoDetectImageFormat(false);
        icon.addPixmap(QPixmap::fromImage(reader.read()), Mode);
    };
    add(Normal, QIcon::Normal);
    if (!Disabled.isEmpty()) {
        add(Disabled, QIcon::Disabled);
    }
    return icon;
}

QIcon WindowIcon() {
    return PngIcon(QStringLiteral(":/icons/scrivolux.png"));
}

// The steps of a start or a close, each on its own: an error is reported and the next step still
// runs, but a message already shown is not shown again, since both components meet the same
// unusable store. Any wait for a locked store counts against one budget for all the steps.
class StoreSteps {
public:
    explicit StoreSteps(std::chrono::milliseconds Wait) : Budget_(Wait) {}

    // True when the step raised nothing.
    template <class F> bool Run(F&& Step) {
        try {
            Step();
            return true;
        } catch (const std::exception& e) {
            if (std::find(Shown_.begin(), Shown_.end(), e.what()) == Shown_.end()) {
                Shown_.emplace_back(e.what());
                platform::ShowException(e);
            }
        } catch (...) {
            platform::ShowException(std::runtime_error("Unknown error"));
        }
        return false;
    }

private:
    platform::TWaitBudget Budget_;
    std::vector<std::string> Shown_;
};

// A value of the store that cannot be read is named with the store's file, so that a script's
// log says which file to mend; the reason the error carries stays after it.
template <class F> void InStore(const TSimpleOptions& Options, F&& Restore) {
    try {
        Restore();
    } catch (const platform::ERegistryException& e) {
        const std::string store = platform::RegistryStorePath().string();
        for (const std::exception* level = &e; level != nullptr; level = platform::Nested(*level)) {
            if (!Options.UseRegistry() ||
                std::string_view(level->what()).find(store) != std::string::npos) {
                throw;
            }
        }
        const platform::ERegistryException named(std::string(e.what()) + " in the settings store " +
                                                 store);
        if (platform::Nested(e) != nullptr) {
            try {
                std::rethrow_if_nested(e);
            } catch (...) {
                std::throw_with_nested(named);
            }
        }
        throw named;
    }
}

} // namespace

QString FirstRunDirectory() {
    // Without HOME the home folder is the password entry's, never the root folder that Qt
    // would take.
    const std::filesystem::path home = platform::HomeFolder();
    QString desktop;
    if (!qEnvironmentVariableIsEmpty("HOME")) {
        desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    } else if (!home.empty()) {
        desktop = QFile::decodeName(QByteArray::fromStdString((home / "Desktop").string()));
    }
    const QString homeDir =
        home.empty() ? QDir::currentPath() : QFile::decodeName(QByteArray::fromStdString(home));
    QString dir = !desktop.isEmpty() && QDir(desktop).exists() ? desktop : homeDir;
    if (!dir.endsWith(u'/')) {
        dir += u'/';
    }
    return dir;
}

TMainForm::TMainForm(QStringList Arguments, QWidget* parent, std::chrono::milliseconds StoreWait)
    : platform::TForm(parent), Arguments_(std::move(Arguments)), StoreWait_(StoreWait) {
    Q_INIT_RESOURCE(glyphs);
    Q_INIT_RESOURCE(icons);
    ui.setupUi(this);
    // The box lays long paragraphs out with the line breaker; the document's settings stay.
    {
        QTextDocument* formDocument = ui.Memo1->document();
        auto* document = new QTextDocument(ui.Memo1);
        document->setDocumentLayout(new TBoxLayout(document));
        document->setDefaultFont(formDocument->defaultFont());
        document->setDefaultTextOption(formDocument->defaultTextOption());
        document->setDocumentMargin(formDocument->documentMargin());
        ui.Memo1->setDocument(document);
    }

    // Window settings.
    setWindowTitle(QStringLiteral("Scrivolux"));
    platform::AnnounceRole(this, QAccessible::Window);
    // Error boxes are captioned as the user knows the program: by its window's title, not by
    // the name of its file.
    platform::SetApplicationTitle(windowTitle());
    // Error boxes raised while the window is made inherit its icon. Errors written to standard
    // error need none, and the window then gets it when first shown: off screen, never.
    if (platform::ErrorOutput() == platform::TErrorOutput::MessageBox) {
        setWindowIcon(WindowIcon());
    }
    setFont(platform::DefaultFont());
    SetLeft(200);
    SetTop(136);
    SetWidth(696);
    SetHeight(411);
    // Those bounds hold the controls inside a thin frame; a thicker one must not cut them off.
    SetClientFloor(ui.FormClient->minimumSize());

    // Settings of the components, those without a place on the form included.
    FontDlg.Font = {platform::DefaultFont(), platform::clWindowText};
    FontDlg.MinFontSize = 0;
    FontDlg.MaxFontSize = 0;
    ui.GifImage->SetBackground(platform::clNone);
    // The first-run text, which stays when nothing is stored.
    ui.DirEdit->setText(FirstRunDirectory());
    // Where the save directory and the window's placement are stored.
    const QString regKey = ProgramRegKey.toString();
    const TOptionSetting dirEditOptions[] = {
        {"Options.RegKey", regKey},
        {"Options.RegSubKey", QStringLiteral("DefaultDir")},
        {"Options.IniFile", QStringLiteral("My.ini")},
        {"Options.IniSection", QStringLiteral("MyKey")},
        {"Options.UseRegistry", true},
    };
    SetOptions(ui.DirEdit->Options(), dirEditOptions);
    SaveForm1.setObjectName(QStringLiteral("SaveForm1"));
    const TOptionSetting saveForm1Options[] = {
        {"Options.RegKey", regKey},
        {"Options.RegSubKey", QStringLiteral("Main Window")},
        {"Options.IniFile", QStringLiteral("My.ini")},
        {"Options.IniSection", QStringLiteral("MyKey")},
        {"Options.UseRegistry", true},
    };
    SetOptions(SaveForm1.Options(), saveForm1Options);
    ui.DirEdit->SetStoreWait(StoreWait_);
    SaveForm1.SetStoreWait(StoreWait_);
    ui.Memo1->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    BoxLines_ = std::make_unique<TBoxLines>(*ui.Memo1);
    ui.Memo1->setTabChangesFocus(false);
    ui.Memo1->setFocus();

    // The box's viewport gets its size now, not at the first showing, so that the lines of
    // command-line mode wrap at the width the window will show.
    QResizeEvent sized(ui.Memo1->size(), QSize());
    QCoreApplication::sendEvent(ui.Memo1, &sized);

    const auto guarded = [this](void (TMainForm::*Handler)()) {
        return [this, Handler] { platform::HandleErrors([&] { (this->*Handler)(); }); };
    };
    connect(ui.Memo1, &QPlainTextEdit::textChanged, this, guarded(&TMainForm::Memo1Change));
    connect(ui.Button1, &QPushButton::clicked, this, guarded(&TMainForm::Button1Click));
    connect(ui.Button2, &QPushButton::clicked, this, guarded(&TMainForm::Button2Click));
    connect(ui.BitBtn1, &QPushButton::clicked, this, guarded(&TMainForm::BitBtn1Click));
    connect(ui.BitBtn2, &QPushButton::clicked, this, guarded(&TMainForm::BitBtn2Click));

    // The preview's menu saves as the button does; copying and dragging hand out the very file
    // that SaveGif writes, with its arguments. The preview takes the focus after the others.
    connect(ui.GifImage->SaveAction(), &QAction::triggered, this, guarded(&TMainForm::SaveGif));
    ui.GifImage->SetGifSource([this](gif::OutStream& Stream) {
        ui.GifImage->WriteGif(Stream, GifInterlaced, GifDelay, GifTransparent, GifLeft, GifTop);
    });
    QWidget::setTabOrder(ui.DirEdit, ui.GifImage);

    // In a window too small for its controls, whatever takes the focus (Tab, Ctrl+Tab, a
    // mnemonic) is scrolled into view. The preview's own box is what is shown of the preview.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* Now) {
        while (Now && Now->parentWidget() != ui.FormClient) {
            Now = Now->parentWidget();
        }
        if (Now) {
            ui.FormScroller->ensureWidgetVisible(Now);
        }
    });

    FormCreate();
}

TMainForm::~TMainForm() = default;

void TMainForm::Button2Click() {
    SaveGif();
}

void TMainForm::Memo1Change() {
    ConvAllText();
}

void TMainForm::ConvAllText() {
    platform::TCanvas& canvas = ui.GifImage->Bitmap().Canvas();
    const QFont& font = ui.Memo1->font();
    const qint64 pitch = LinePitch(font);
    const TBoxLines::Summary lines = BoxLines_->Update(canvas, static_cast<int>(pitch));
    // Sizes beyond what a picture can have are kept as large as an int holds, so that the
    // size error still tells that the picture is too large.
    const auto side = [](qint64 Pixels) {
        return static_cast<int>(std::clamp<qint64>(Pixels, -INT_MAX, INT_MAX));
    };
    // The lines' bands are the point size per character wide. Only ink that would be lost
    // makes the picture larger, by just that ink: a glyph reaching beyond the band's right end,
    // ink left of the pen, marks above the first line, descenders below the last.
    const int height = side(lines.Above + lines.Count * pitch + lines.Below);
    const int width = side(
        lines.Left + std::max<qint64>(static_cast<qint64>(platform::FontSize(font)) * lines.Longest,
                                      lines.Widest));
    Origin_ = QPoint(lines.Left, lines.Above);

    ui.GifImage->Clear();
    {
        platform::TBitmap fresh;
        fresh.SetHeight(height);
        fresh.SetWidth(width);
        ui.GifImage->Bitmap().Assign(fresh);
    }
    // A picture too large for a GIF file holds only its top part; lines below it would draw
    // nothing.
    const qint64 heldHeight = ui.GifImage->Bitmap().HeldSize().height();
    const qint64 held = std::max<qint64>(0, heldHeight - lines.Above + pitch - 1) / pitch + 1;
    const auto drawLine = [this](const QString& Line, qint64 Index) {
        ConvText(Line, static_cast<int>(Index));
    };
    if (!canvas.Brush.Solid || canvas.CellHeight() <= pitch) {
        BoxLines_->ForEach(held, drawLine);
    } else {
        // Cells taller than the pitch overlap: a line's cell would cover the descenders of the
        // line above. The cells that a line's ink reaches into are filled before its glyphs
        // are drawn; the order stays that of the lines, so that an edit changes only the
        // drawings near its line.
        std::vector<QString> shown;
        BoxLines_->ForEach(held, [&](const QString& Line, qint64) { shown.push_back(Line); });
        const int cell = canvas.CellHeight();
        canvas.Brush.Solid = false;
        qint64 filled = 0;
        const auto count = static_cast<qint64>(shown.size());
        for (qint64 i = 0; i < count; ++i) {
            const QString& line = shown[static_cast<std::size_t>(i)];
            const qint64 reach = i * pitch + canvas.InkOf(line).Bottom;
            for (; filled < count && (filled <= i || filled * pitch < reach); ++filled) {
                canvas.FillRect(QRect(Origin_.x(), Origin_.y() + static_cast<int>(filled * pitch),
                                      canvas.TextWidth(shown[static_cast<std::size_t>(filled)]),
                                      cell));
            }
            drawLine(line, i);
        }
        canvas.Brush.Solid = true;
    }
    ui.GifImage->Paint();
}

void TMainForm::ConvText(const QString& S, int Index) {
    const int y = Origin_.y() + Index * LinePitch(ui.Memo1->font());
    ui.GifImage->Bitmap().Canvas().TextOut(Origin_.x(), y, S);
}

void TMainForm::Button1Click() {
    if (!FontDlg.Execute(this)) {
        return;
    }
    ui.Memo1->setFont(FontDlg.Font.Font);
    // Colours meant for the white picture can vanish on a dark desktop's base: the box then
    // shows its text on the picture's white. Every other role follows the desktop.
    const QColor ink = platform::ToDesktopQColor(FontDlg.Font.Color);
    QPalette palette;
    palette.setColor(QPalette::Text, ink);
    if (platform::ContrastRatio(ink, QApplication::palette(ui.Memo1).color(QPalette::Base)) < 3) {
        palette.setColor(QPalette::Base, platform::ToQColor(ui.GifImage->Background()));
    }
    ui.Memo1->setPalette(palette);
    ui.GifImage->Bitmap().Canvas().Font = FontDlg.Font;
    ConvAllText();
}

void TMainForm::FormCreate() {
    // A mistyped HOME is no place to create: neither the settings nor a picture go there. The
    // window says so at once. Command-line mode says so only in place of a save into it, as the
    // one cause: a folder stored elsewhere still gets the picture, and success stays silent.
    const bool homeMissing = platform::HomeFolderMissing();
    const auto missingHome = [] {
        return platform::Exception("The home folder " + platform::HomeFolder().string() +
                                   " does not exist");
    };
    if (homeMissing && Arguments_.isEmpty()) {
        platform::ShowException(missingHome());
    }
    // Each restore on its own: a placement that cannot be read must cost neither the folder nor
    // the picture of command-line mode. A folder that cannot be read must cost the picture: the
    // first-run folder standing in for it would put the picture somewhere else.
    bool folderRead = false;
    {
        StoreSteps steps(StoreWait_);
        // One accessor for both, so that the store is opened and checked once. Command-line
        // mode stores nothing, whatever it finds: not even a first run's store.
        platform::TRegistry store(StoreWait_, Arguments_.isEmpty()
                                                  ? platform::TRegistry::Access::ReadWrite
                                                  : platform::TRegistry::Access::ReadOnly);
        steps.Run([&] { InStore(SaveForm1.Options(), [&] { SaveForm1.Restore(&store); }); });
        folderRead = steps.Run(
            [&] { InStore(ui.DirEdit->Options(), [&] { ui.DirEdit->Restore(&store); }); });
    }
    if (Arguments_.isEmpty()) {
        return;
    }
    // An INI file that cannot be read gives the defaults, as in the window; a script's log
    // still says which file, once, since both components may read the same one.
    std::vector<std::string> unread;
    const auto sayUnread = [&unread](const TSimpleOptions& Options, int Error) {
        const std::string file = platform::ProfilePath(Options.IniFile()).string();
        if (Error == 0 || std::find(unread.begin(), unread.end(), file) != unread.end()) {
            return;
        }
        unread.push_back(file);
        try {
            platform::ThrowWithReason(platform::Exception("Cannot read the settings file " + file),
                                      std::strerror(Error));
        } catch (const std::exception& e) {
            platform::WarnOnStandardError(e);
        }
    };
    sayUnread(SaveForm1.Options(), SaveForm1.IniReadError());
    sayUnread(ui.DirEdit->Options(), ui.DirEdit->IniReadError());
    // An error ends command-line mode here, and the window opens as it stands.
    platform::HandleErrors([this, folderRead, homeMissing, &missingHome] {
        QString line;
        for (const QString& argument : Arguments_) {
            line += argument + u' ';
        }
        ui.Memo1->setPlainText(line + u'\n');
        ConvAllText();
        if (!folderRead) {
            return;
        }
        if (const std::optional<std::string> folder = ui.DirEdit->Bytes();
            homeMissing && folder && platform::InHomeFolder(*folder)) {
            throw missingHome();
        }
        SaveGif();
        // Taken by the message loop as soon as it runs, so the window shows only for that moment.
        // exit(), not quit(): quit() closes the windows first, and the close would store the
        // placement and the directory.
        const auto end = [] { QCoreApplication::exit(0); };
        QMetaObject::invokeMethod(qApp, end, Qt::QueuedConnection);
        EndRequested_ = true;
    });
}

void TMainForm::SaveGif() {
    // The folder's own bytes, which need not be UTF-8: their text, encoded again, could name
    // another folder.
    const std::optional<std::string> folder = ui.DirEdit->Bytes();
    if (!folder) {
        throw platform::Exception("Cannot create file " +
                                  (ui.DirEdit->text() + QLatin1String(GifFileName)).toStdString());
    }
    ui.GifImage->SaveAsGif(*folder + GifFileName, GifInterlaced, GifDelay, GifTransparent, GifLeft,
                           GifTop);
}

void TMainForm::BitBtn1Click() {
    close();
}

void TMainForm::CloseFromOutside() {
    if (EndRequested_) {
        return;
    }
    // A signal ends the program, and nobody may be there to answer a box (a logout, a service
    // stopped): what cannot be stored from here on is said on standard error.
    platform::SetErrorOutput(platform::TErrorOutput::StandardError);
    // Each dialog's own loop ends once this returns to it; the window's close comes last, as
    // the Close button's would once the dialogs were dismissed.
    for (QWidget* last = nullptr; QWidget* modal = QApplication::activeModalWidget();
         last = modal) {
        if (modal == this || modal == last || !modal->close()) {
            break;
        }
    }
    close();
}

void TMainForm::BitBtn2Click() {
    if (AboutBox_) {
        AboutBox_->exec();
    }
}

void TMainForm::FormClose() {
    // A stored value that could not be read (damaged, or the store locked by another copy for
    // longer than the wait) stays in the store rather than being replaced by the default that
    // stands in for it; a box the user has edited since is stored all the same. A value not
    // changed since the start is not written, so that it cannot undo what another copy stored
    // meanwhile. Each save on its own, so that one store failing does not cost the other value.
    StoreSteps steps(StoreWait_);
    if (SaveForm1.StoreRead() && SaveForm1.ChangedSinceRestore()) {
        steps.Run([this] { SaveForm1.Save(); });
    }
    if ((ui.DirEdit->StoreRead() || ui.DirEdit->isModified()) &&
        ui.DirEdit->ChangedSinceRestore()) {
        steps.Run([this] { ui.DirEdit->Save(); });
    } else if (ui.DirEdit->StoreRead() && ui.DirEdit->StoreLackedValue()) {
        // The folder a first run showed stays its folder, even once the desktop folder that
        // would stand in for it next time exists.
        steps.Run([this] { ui.DirEdit->SaveUnlessStoredMeanwhile(); });
    }
}

void TMainForm::showEvent(QShowEvent* Event) {
    // Glyphs and fitting when first shown: command-line mode off screen never shows the window.
    // The buttons stand where the form puts them, so their glyphs change no geometry, but a
    // caption is fitted to the room its glyph leaves.
    if (!FirstShown_) {
        if (windowIcon().isNull()) {
            setWindowIcon(WindowIcon());
        }
        ui.Button1->setIcon(PngIcon(QStringLiteral(":/glyphs/font.png")));
        ui.Button2->setIcon(PngIcon(QStringLiteral(":/glyphs/save.png"),
                                    QStringLiteral(":/glyphs/save-disabled.png")));
        ui.BitBtn1->setIcon(PngIcon(QStringLiteral(":/glyphs/close.png"),
                                    QStringLiteral(":/glyphs/close-disabled.png")));
        ui.BitBtn2->setIcon(PngIcon(QStringLiteral(":/glyphs/about.png"),
                                    QStringLiteral(":/glyphs/about-disabled.png")));
        for (QLabel* label : {ui.StaticText1, ui.StaticText2, ui.StaticText3}) {
            platform::FitTextToWidth(label);
        }
        for (QPushButton* button : {ui.Button1, ui.Button2, ui.BitBtn1, ui.BitBtn2}) {
            platform::FitTextToWidth(button);
        }
        FirstShown_ = true;
    }
    platform::TForm::showEvent(Event);
}

void TMainForm::keyPressEvent(QKeyEvent* Event) {
    // Return presses the focused button, as Space does, also where the desktop's theme leaves
    // that to the window (a button outside a dialog takes Space alone).
    const bool enter = Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter;
    auto* button = qobject_cast<QPushButton*>(focusWidget());
    if (enter && button && (Event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
        isAncestorOf(button)) {
        button->click();
        return;
    }
    platform::TForm::keyPressEvent(Event);
}

void TMainForm::closeEvent(QCloseEvent* Event) {
    // A store that fails to save is reported, and the window closes all the same: a user must
    // always be able to end the program.
    FormClose();
    Event->accept();
}
