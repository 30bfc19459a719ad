#include "About.h"

#include "ErrorHandler.h"
#include "Graphics.h"
#include "LinkAccessible.h"
#include "RoleAccessible.h"

#include <QFont>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <utility>

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    // The resource file may sit in a static library; referencing it keeps it linked.
    Q_INIT_RESOURCE(icons);
    ui.setupUi(this);
    // A fixed dialog border: no resizing, no minimize or maximize box.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(364, 260);

    // Designer stores fonts in points; the dialog is laid out for character heights in pixels.
    QFont font = this->font();
    font.setPixelSize(11);
    setFont(font);
    QFont productFont = ui.ProductName->font();
    productFont.setPixelSize(19);
    ui.ProductName->setFont(productFont);
    for (QLabel* label : ui.Panel1->findChildren<QLabel*>()) {
        platform::FitTextToWidth(label);
    }
    platform::FitTextToWidth(ui.OKButton);

    WebLink_.setObjectName(QStringLiteral("WebLink"));
    WebLink_.SetUrl(QStringLiteral("www.example.com/kestrowell"));
    WebLink_.SetEMail(QStringLiteral("kestrowell@example.com"));
    WebLink_.SetEMailSubject(QStringLiteral("Kestrowell program"));
    WebLink_.SetBrowserState(platform::TBrowserState::wlMaximized);

    LinkInk_ = ui.StaticText3->palette().color(QPalette::Active, QPalette::WindowText);
    ColourLinks();

    platform::AnnounceAsLink(ui.StaticText3, QStringLiteral("mailto:") + WebLink_.EMail());
    platform::AnnounceAsLink(ui.StaticText4, WebLink_.Url());
    platform::AnnounceRole(ui.Panel1, QAccessible::Pane);

    connect(ui.OKButton, &QPushButton::clicked, this,
            [this] { platform::HandleErrors([this] { OKButtonClick(); }); });
    ui.StaticText3->installEventFilter(this);
    ui.StaticText4->installEventFilter(this);
}

void TAboutBox::ColourLinks() {
    const QColor background = ui.Panel1->palette().color(QPalette::Window);
    const QColor ink = platform::ReadableOn(LinkInk_, background, 4.5);
    for (QLabel* link : {ui.StaticText3, ui.StaticText4}) {
        QPalette palette = link->palette();
        for (const auto group : {QPalette::Active, QPalette::Inactive}) {
            palette.setColor(group, QPalette::WindowText, ink);
        }
        link->setPalette(palette);
    }
}

void TAboutBox::changeEvent(QEvent* Event) {
    QDialog::changeEvent(Event);
    if (Event->type() == QEvent::PaletteChange) {
        ColourLinks();
    }
}

void TAboutBox::OKButtonClick() {
    accept();
}

// The browser is looked up and started while the dialog goes on; a link clicked again before its
// browser has started doesn't start a second one.
void TAboutBox::StaticText3Click() {
    if (std::exchange(MailPending_, true)) {
        return;
    }
    WebLink_.SendEMailAsync([this](bool Started) {
        MailPending_ = false;
        if (!Started) {
            ShowLinkFailure(tr("Sorry I can't send email for some reason."));
        }
    });
}

void TAboutBox::StaticText4Click() {
    if (std::exchange(HomePagePending_, true)) {
        return;
    }
    WebLink_.OpenUrlAsync([this](bool Started) {
        HomePagePending_ = false;
        if (!Started) {
            ShowLinkFailure(tr("Sorry I can't connect to the internet for some reason."));
        }
    });
}

void TAboutBox::ShowLinkFailure(const QString& Text) {
    // Called from the event loop once the start is known, long after the click's handler.
    platform::HandleErrors([&] {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Kestrowell"), Text, QMessageBox::Ok,
                        this);
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
    });
}

void TAboutBox::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    if (Event->spontaneous()) {
        return;
    }
    // Centred on the screen, not over the main window; every showing starts on "OK".
    Centre();
    // The first time the window manager frames the dialog only once it is shown; the frame,
    // above the client area, would leave it that much above the centre.
    CentreWhenFramed_ = FrameMargins().isNull();
    Centred_ = geometry().topLeft();
    ui.OKButton->setFocus();
}

QMargins TAboutBox::WindowMargins() const {
    // The widget's copy of these is renewed only when it moves or is resized, and the frame's
    // size may arrive after the last of those.
    const QWindow* window = windowHandle();
    const QMargins margins = window ? window->frameMargins() : QMargins();
    // Measured while the manager is still building its frame (smaller than the window at
    // first), they are not yet the frame's.
    if (margins.left() < 0 || margins.top() < 0 || margins.right() < 0 || margins.bottom() < 0) {
        return {};
    }
    return margins;
}

QMargins TAboutBox::FrameMargins() const {
    const QMargins margins = WindowMargins();
    if (!margins.isNull()) {
        return margins;
    }
    // A hidden window has none; the widget's copy keeps the frame of the last showing.
    const QRect frame = frameGeometry(), client = geometry();
    return {client.left() - frame.left(), client.top() - frame.top(),
            frame.right() - client.right(), frame.bottom() - client.bottom()};
}

void TAboutBox::Centre() {
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : this->screen();
    const QMargins margins = FrameMargins();
    QRect frame = geometry().marginsAdded(margins);
    frame.moveCenter(screen->availableGeometry().center());
    setGeometry(frame.marginsRemoved(margins));
}

void TAboutBox::CentreOnceFramed() {
    // The window's own margins and place, both as the window system last told them: the
    // widget's may still stand where the window was before the manager took it.
    const QMargins margins = WindowMargins();
    if (!CentreWhenFramed_ || margins.isNull()) {
        return;
    }
    // Unless the user has moved it meanwhile: the manager keeps the client area, the frame or a
    // point between them where it was put. On its way there the window may pass elsewhere, so
    // another place ends nothing.
    const QRect client = windowHandle()->geometry();
    const QRect kept(client.marginsAdded(margins).topLeft(), client.topLeft());
    if (kept.contains(Centred_)) {
        CentreWhenFramed_ = false;
        Centre();
    }
}

bool TAboutBox::event(QEvent* Event) {
    const bool handled = QDialog::event(Event);
    const QEvent::Type type = Event->type();
    if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::WindowActivate) {
        CentreOnceFramed();
    } else if (type == QEvent::Hide) {
        CentreWhenFramed_ = false;
    }
    return handled;
}

bool TAboutBox::nativeEvent(const QByteArray& EventType, void* Message, qintptr* Result) {
    // The frame's size may be announced after the last move, by a message of the window system
    // that Qt turns into no event of its own. It is read once Qt has seen the message.
    if (CentreWhenFramed_) {
        QMetaObject::invokeMethod(this, &TAboutBox::CentreOnceFramed, Qt::QueuedConnection);
    }
    return QDialog::nativeEvent(EventType, Message, Result);
}

bool TAboutBox::eventFilter(QObject* Watched, QEvent* Event) {
    auto* link = qobject_cast<QLabel*>(Watched);
    if (link != ui.StaticText3 && link != ui.StaticText4) {
        return QDialog::eventFilter(Watched, Event);
    }
    const auto follow = [&] {
        platform::HandleErrors([&] {
            if (link == ui.StaticText3) {
                StaticText3Click();
            } else {
                StaticText4Click();
            }
        });
    };
    switch (Event->type()) {
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(Event);
        if (mouse->button() == Qt::LeftButton &&
            link->rect().contains(mouse->position().toPoint())) {
            follow();
        }
        return true;
    }
    case QEvent::KeyPress: {
        // The links take the focus by Tab; Space or Enter follows the focused one.
        const int key = static_cast<QKeyEvent*>(Event)->key();
        if (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter) {
            return false;
        }
        follow();
        return true;
    }
    case QEvent::FocusIn:
    case QEvent::FocusOut: {
        // Labels draw no focus frame; underlining shows which link has the focus.
        QFont font = link->font();
        font.setUnderline(Event->type() == QEvent::FocusIn);
        link->setFont(font);
        return false;
    }
    default:
        return false;
    }
}
