#pragma once
// The main window: the text box, the preview, the buttons and the save-directory box; every
// change of the text renders it into the preview's bitmap, one band per displayed line.
// Started with arguments, the window renders and saves them and ends the program.

#include "FontDialog.h"
#include "Form.h"
#include "SaveForm.h"
#include "ui_MainForm.h"

#include <QStringList>
#include <chrono>
#include <memory>

class TAboutBox;
class TBoxLines;

class TMainForm : public platform::TForm {
    Q_OBJECT

public:
    // Arguments: the program's arguments, already split; any of them selects command-line
    // mode. FormCreate runs within the constructor. StoreWait bounds the wait for a store another
    // copy holds, once for the whole start and once for the whole close.
    explicit TMainForm(QStringList Arguments, QWidget* parent = nullptr,
                       std::chrono::milliseconds StoreWait = TSaveForm::DefaultStoreWait);
    ~TMainForm() override;

    // The About dialog is created after the main window, so it is handed in once it exists.
    void SetAboutBox(TAboutBox* Box) { AboutBox_ = Box; }

    // Ends the window as its Close button does (a signal to end the program), closing any
    // dialog open over it first. In command-line mode, whose end is already on its way, it does
    // nothing: that mode stores nothing.
    void CloseFromOutside();

    // True once command-line mode has saved its picture and asked the application to end.
    [[nodiscard]] bool EndRequested() const { return EndRequested_; }

    // The components. Those of the form description live in the private ui; these are the ones
    // that whoever drives the window (its tests, the benchmarks) works with. FontDlg and
    // SaveForm1 have no place on the form; SaveForm1 is a child of the form, which must exist
    // before it.
    [[nodiscard]] QPlainTextEdit* Memo1() const { return ui.Memo1; }
    [[nodiscard]] TSaveEdit* DirEdit() const { return ui.DirEdit; }
    [[nodiscard]] platform::TImageView* GifImage() const { return ui.GifImage; }
    [[nodiscard]] QScrollArea* ScrollBox1() const { return ui.ScrollBox1; }
    [[nodiscard]] QPushButton* Button1() const { return ui.Button1; }
    [[nodiscard]] QPushButton* Button2() const { return ui.Button2; }
    [[nodiscard]] QPushButton* BitBtn1() const { return ui.BitBtn1; }
    [[nodiscard]] QPushButton* BitBtn2() const { return ui.BitBtn2; }
    platform::TFontDialog FontDlg;
    TSaveForm SaveForm1{this};

public slots:
    void Button2Click();
    void Memo1Change();
    void ConvAllText();
    void ConvText(const QString& S, int Index);
    void Button1Click();
    void FormCreate();
    void SaveGif();
    void BitBtn1Click();
    void BitBtn2Click();
    void FormClose();

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    Ui::TMainForm ui;
    QStringList Arguments_;
    TAboutBox* AboutBox_ = nullptr;
    std::unique_ptr<TBoxLines> BoxLines_;
    // Where the first line's cell starts: right of the ink left of the pen, below the ink above
    // the first line.
    QPoint Origin_;
    bool EndRequested_ = false;
    bool FirstShown_ = false;
    std::chrono::milliseconds StoreWait_;
};

// The first-run save directory: the user's desktop folder, or the home folder where there is
// none, followed by "/".
[[nodiscard]] QString FirstRunDirectory();
