#include "main.h"

#include "About.h"
#include "ErrorHandler.h"
#include "Graphics.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QPlainTextDocumentLayout>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// The text box hands out at most this many characters of a line.
constexpr qsizetype kMaxLineLength = 4096;

// The lines of the box as it displays them: split at line breaks and where the box wraps,
// without the empty line after a final line break.
std::vector<QString> DisplayedLines(QPlainTextEdit& Memo) {
    QTextDocument* doc = Memo.document();
    auto* layout = qobject_cast<QPlainTextDocumentLayout*>(doc->documentLayout());
    // The box lays its text out only while it is shown. Before the window first opens (in
    // command-line mode) the lines are laid out here the way the box will lay them out.
    const bool shown = layout && Memo.isVisible();
    const qreal wrapWidth = Memo.viewport()->width() - 2 * doc->documentMargin();
    std::vector<QString> lines;
    const auto add = [&](const QString& text, const QTextLayout& blockLayout) {
        const int count = blockLayout.lineCount();
        if (count <= 1) {
            lines.push_back(text.left(kMaxLineLength));
            return;
        }
        for (int i = 0; i < count; ++i) {
            const QTextLine line = blockLayout.lineAt(i);
            lines.push_back(text.mid(line.textStart(), line.textLength()).left(kMaxLineLength));
        }
    };
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        if (text.isEmpty() && !block.next().isValid())
            break;
        if (shown) {
            layout->ensureBlockLayout(block);
            add(text, *block.layout());
            continue;
        }
        QTextLayout own(text, doc->defaultFont());
        own.setTextOption(doc->defaultTextOption());
        own.beginLayout();
        for (QTextLine line = own.createLine(); line.isValid(); line = own.createLine())
            line.setLineWidth(wrapWidth);
        own.endLayout();
        add(text, own);
    }
    return lines;
}

// Line lengths count bytes of the locale's encoding, UTF-8.
int EncodedLength(const QString& S) {
    return static_cast<int>(S.toUtf8().size());
}

} // namespace

QString FirstRunDirectory() {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    QString dir = !desktop.isEmpty() && QDir(desktop).exists() ? desktop : QDir::homePath();
    if (!dir.endsWith(u'/'))
        dir += u'/';
    return dir;
}

TMainForm::TMainForm(QStringList Arguments, QWidget* parent)
    : TForm(parent), Arguments_(std::move(Arguments)) {
    Q_INIT_RESOURCE(resources);
    ui.setupUi(this);

    // Window settings.
    setWindowTitle(QStringLiteral("Scrivolux"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/scrivolux.png")));
    setFont(platform::DefaultFont());
    for (QLabel* label : {ui.StaticText1, ui.StaticText2, ui.StaticText3})
        platform::FitTextToWidth(label);
    SetLeft(200);
    SetTop(136);
    SetWidth(696);
    SetHeight(411);

    // Settings of the components, those without a place on the form included.
    FontDlg.Font = {platform::DefaultFont(), platform::clWindowText};
    FontDlg.MinFontSize = 0;
    FontDlg.MaxFontSize = 0;
    ui.GifImage->SetBackground(platform::clNone);
    // The first-run text, which stays when nothing is stored.
    ui.DirEdit->setText(FirstRunDirectory());
    // Where the save directory and the window's placement are stored.
    const QString regKey = QStringLiteral("\\Software\\Quorvane\\Scrivolux");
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
    ui.Memo1->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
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
    ui.GifImage->SetGifSource(
        [this](gif::OutStream& Stream) { ui.GifImage->WriteGif(Stream, false, 1, false, 0, 0); });
    QWidget::setTabOrder(ui.DirEdit, ui.GifImage);

    FormCreate();
}

void TMainForm::Button2Click() {
    SaveGif();
}

void TMainForm::Memo1Change() {
    ConvAllText();
}

void TMainForm::ConvAllText() {
    const std::vector<QString> lines = DisplayedLines(*ui.Memo1);
    int longest = 0;
    for (const QString& line : lines)
        longest = std::max(longest, EncodedLength(line));
    const QFont& font = ui.Memo1->font();
    const int height = static_cast<int>(lines.size()) * (std::abs(platform::FontHeight(font)) + 7);
    const int width = platform::FontSize(font) * longest;

    ui.GifImage->Clear();
    {
        platform::TBitmap fresh;
        fresh.SetHeight(height);
        fresh.SetWidth(width);
        ui.GifImage->Bitmap().Assign(fresh);
    }
    for (std::size_t i = 0; i < lines.size(); ++i)
        ConvText(lines[i], static_cast<int>(i));
    ui.GifImage->Paint();
}

void TMainForm::ConvText(const QString& S, int Index) {
    const int y = Index * (std::abs(platform::FontHeight(ui.Memo1->font())) + 7);
    ui.GifImage->Bitmap().Canvas().TextOut(0, y, S);
}

void TMainForm::Button1Click() {
    if (!FontDlg.Execute(this))
        return;
    ui.Memo1->setFont(FontDlg.Font.Font);
    QPalette palette = ui.Memo1->palette();
    palette.setColor(QPalette::Text, platform::ToDesktopQColor(FontDlg.Font.Color));
    ui.Memo1->setPalette(palette);
    ui.GifImage->Bitmap().Canvas().Font = FontDlg.Font;
    ConvAllText();
}

void TMainForm::FormCreate() {
    // Each restore on its own: a value that one component cannot read must cost neither the
    // other component's value nor the picture of command-line mode.
    platform::HandleErrors([this] { SaveForm1.Restore(); });
    platform::HandleErrors([this] { ui.DirEdit->Restore(); });
    if (Arguments_.isEmpty())
        return;
    // An error ends command-line mode here, and the window opens as it stands.
    platform::HandleErrors([this] {
        QString line;
        for (const QString& argument : Arguments_)
            line += argument + u' ';
        ui.Memo1->setPlainText(line + u'\n');
        ConvAllText();
        SaveGif();
        // Taken by the message loop as soon as it runs, so the window shows only for that moment.
        // exit(), not quit(): quit() closes the windows first, and the close would store the
        // placement and the directory.
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        EndRequested_ = true;
    });
}

void TMainForm::SaveGif() {
    const QString fileName = ui.DirEdit->text() + QStringLiteral("Scrivolux.gif");
    ui.GifImage->SaveAsGif(QFile::encodeName(fileName).toStdString(), false, 1, false, 0, 0);
}

void TMainForm::BitBtn1Click() {
    close();
}

void TMainForm::BitBtn2Click() {
    if (AboutBox_)
        AboutBox_->exec();
}

void TMainForm::FormClose() {
    // A stored value that could not be read (damaged, or the store locked by another copy for
    // longer than the wait) stays in the store rather than being replaced by the default that
    // stands in for it; a box the user has edited since is stored all the same. Each save on
    // its own, so that one store failing does not cost the other value.
    if (SaveForm1.StoreRead())
        platform::HandleErrors([this] { SaveForm1.Save(); });
    if (ui.DirEdit->StoreRead() || ui.DirEdit->isModified())
        platform::HandleErrors([this] { ui.DirEdit->Save(); });
}

void TMainForm::closeEvent(QCloseEvent* Event) {
    // A store that fails to save is reported, and the window closes all the same: a user must
    // always be able to end the program.
    FormClose();
    Event->accept();
}
