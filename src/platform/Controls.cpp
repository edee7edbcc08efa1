// SPDX-License-Identifier: MIT
// The window layer on Qt Widgets: forms, image controls, menu, mouse rules.
#include "Controls.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>
#include <xcb/xcb.h>

TApplication* Application = nullptr;

TComponent::TComponent(TComponent* owner) : owner_(owner)
{
    if (owner_)
        owner_->components_.push_back(this);
}

TComponent::~TComponent()
{
    DestroyComponents();
    if (owner_) {
        auto& siblings = owner_->components_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

void TComponent::DestroyComponents()
{
    while (!components_.empty())
        delete components_.back();
}

void SafeCall(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& error) {
        if (Application)
            Application->ShowException(error);
    } catch (...) {
        if (Application)
            Application->ShowException(std::runtime_error("Unknown failure"));
    }
}

namespace {

TMouseButton ButtonOf(Qt::MouseButton button)
{
    switch (button) {
    case Qt::RightButton:
        return mbRight;
    case Qt::MiddleButton:
        return mbMiddle;
    default:
        return mbLeft;
    }
}

TShiftState ShiftOf(const QMouseEvent* event)
{
    TShiftState shift = 0;
    const auto mods = event->modifiers();
    const auto buttons = event->buttons();
    if (mods & Qt::ShiftModifier)
        shift |= ssShift;
    if (mods & Qt::AltModifier)
        shift |= ssAlt;
    if (mods & Qt::ControlModifier)
        shift |= ssCtrl;
    if (buttons & Qt::LeftButton)
        shift |= ssLeft;
    if (buttons & Qt::RightButton)
        shift |= ssRight;
    if (buttons & Qt::MiddleButton)
        shift |= ssMiddle;
    return shift;
}

bool HandledButton(Qt::MouseButton b)
{
    return b == Qt::LeftButton || b == Qt::RightButton || b == Qt::MiddleButton;
}

// Shares the picture's pixels; the picture must outlive the image.
QImage ImageOf(const TBitmap& picture)
{
    return QImage(reinterpret_cast<const uchar*>(picture.Scanline(0)), picture.Width(), picture.Height(),
                  picture.Width() * 4, QImage::Format_RGB32);
}

} // namespace

// Shows an image control's picture and turns Qt's mouse events into the
// press and click rules the game expects.
class TImage::View : public QWidget {
public:
    View(TImage& owner, QWidget* parent) : QWidget(parent), owner_(owner)
    {
        setContextMenuPolicy(Qt::PreventContextMenu);
        setAttribute(Qt::WA_OpaquePaintEvent, false);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const TBitmap* picture = owner_.Picture();
        if (!picture || picture->Width() == 0 || picture->Height() == 0)
            return;
        const QImage image = ImageOf(*picture);
        QPainter painter(this);
        // Pixel art: at any screen scale each picture pixel stays one solid block.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(QRect(0, 0, picture->Width(), picture->Height()), image);
    }

    void mousePressEvent(QMouseEvent* event) override { Press(event, false); }

    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        // Qt also reports a quick press on a neighbouring control as a double
        // click; only a second press on the same control counts as one.
        const bool same = lastPress == this && lastButton == event->button();
        Press(event, same);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        const bool click = clickArmed_ && rect().contains(event->position().toPoint());
        clickArmed_ = false;
        if (click)
            owner_.Click();
    }

private:
    void Press(QMouseEvent* event, bool secondOfDouble)
    {
        const Qt::MouseButton button = event->button();
        if (!HandledButton(button))
            return;
        lastPress = this;
        lastButton = button;
        if (button == Qt::LeftButton)
            clickArmed_ = !secondOfDouble;
        const QPoint at = event->position().toPoint();
        const TShiftState shift = ShiftOf(event) | (secondOfDouble ? ssDouble : 0);
        owner_.MouseDown(ButtonOf(button), shift, at.x(), at.y());
    }

    static inline QPointer<View> lastPress;
    static inline Qt::MouseButton lastButton = Qt::NoButton;
    TImage& owner_;
    bool clickArmed_ = false;
};

TImage::TImage(TForm* owner) : TComponent(owner), view_(new View(*this, owner ? owner->Client() : nullptr))
{
    view_->setGeometry(left_, top_, width_, height_);
    view_->show();
}

TImage::~TImage() { delete view_; }

QWidget* TImage::Widget() const { return view_; }

void TImage::SetBounds(int left, int top, int width, int height)
{
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    view_->setGeometry(left, top, width, height);
}

void TImage::SetCursor(TCursor cursor)
{
    cursor_ = cursor;
    if (cursor == crHandPoint)
        view_->setCursor(Qt::PointingHandCursor);
    else
        view_->unsetCursor();
}

void TImage::SetAccessibleName(const std::string& name) { view_->setAccessibleName(QString::fromStdString(name)); }

void TImage::SetAccessibleDescription(const std::string& description)
{
    view_->setAccessibleDescription(QString::fromStdString(description));
}

std::string TImage::AccessibleName() const { return view_->accessibleName().toStdString(); }
std::string TImage::AccessibleDescription() const { return view_->accessibleDescription().toStdString(); }

TCanvas* TImage::Canvas()
{
    if (!picture_) {
        picture_ = std::make_unique<TBitmap>();
        picture_->SetWidth(width_);
        picture_->SetHeight(height_);
        picture_->Canvas()->OnChange = [view = view_] { view->update(); };
    }
    return picture_->Canvas();
}

void TImage::Click()
{
    if (OnClick)
        SafeCall([&] { OnClick(this); });
}

void TImage::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (OnMouseDown)
        SafeCall([&] { OnMouseDown(this, button, shift, x, y); });
}

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {}

void TMenuItem::Click()
{
    if (OnClick)
        SafeCall([&] { OnClick(this); });
}

TMainMenu::TMainMenu(TComponent* owner) : TComponent(owner) {}

namespace {

// The main window keeps its stored outer size once the window manager has
// told how large its frame is.
class FormWindow : public QMainWindow {
public:
    int outerWidth = 0, outerHeight = 0;

    // Once the frame's size is known, the client shrinks so that the outer size is the stored one.
    void FitFrame()
    {
        if (fitted_ || !isVisible())
            return;
        const QRect frame = frameGeometry(), inner = geometry();
        if (frame.size() == inner.size())
            return;
        fitted_ = true;
        resize(outerWidth - (frame.width() - inner.width()), outerHeight - (frame.height() - inner.height()));
    }

protected:
    bool event(QEvent* event) override
    {
        // A window manager may report the frame only after the window is shown.
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            FitFrame();
        return QMainWindow::event(event);
    }

private:
    bool fitted_ = false;
};

} // namespace

struct TForm::Impl {
    FormWindow window;
    QWidget* client = nullptr;
};

TForm::TForm(TComponent* owner) : TComponent(owner), impl_(std::make_unique<Impl>())
{
    impl_->window.setContextMenuPolicy(Qt::PreventContextMenu);
    impl_->client = new QWidget(&impl_->window);
    impl_->client->setContextMenuPolicy(Qt::PreventContextMenu);
    impl_->client->setAutoFillBackground(true);
    impl_->window.setCentralWidget(impl_->client);
}

TForm::~TForm() { DestroyComponents(); }

QWidget* TForm::Window() const { return &impl_->window; }
QWidget* TForm::Client() const { return impl_->client; }

void TForm::DoCreate()
{
    FormWindow& window = impl_->window;
    window.setWindowTitle(QString::fromStdString(Caption));
    window.outerWidth = Width;
    window.outerHeight = Height;
    window.move(Left, Top);
    window.resize(Width, Height);

    QPalette palette = impl_->client->palette();
    const TColor face = ColorToRGB(Color);
    palette.setColor(QPalette::Window, QColor(GetRValue(face), GetGValue(face), GetBValue(face)));
    impl_->client->setPalette(palette);

    if (Menu) {
        QMenuBar* bar = window.menuBar();
        bar->setContextMenuPolicy(Qt::PreventContextMenu);
        for (int i = 0; i < Menu->Count(); ++i) {
            TMenuItem* item = Menu->Items(i);
            QAction* action = bar->addAction(QString::fromStdString(item->Caption));
            QObject::connect(action, &QAction::triggered, [item] { item->Click(); });
        }
    }
    if (OnCreate)
        SafeCall([&] { OnCreate(this); });
}

void TForm::Show()
{
    impl_->window.show();
    impl_->window.FitFrame();
}
void TForm::Close() { impl_->window.close(); }

namespace {

// Qt drops a window system's close request for a window that a modal box
// blocks. The player asked to quit, so the boxes go and the window closes
// after them, as it would have without them.
class CloseThroughModalBoxes : public QAbstractNativeEventFilter {
public:
    explicit CloseThroughModalBoxes(xcb_connection_t* connection)
    {
        const char name[] = "WM_DELETE_WINDOW";
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
        if (reply)
            deleteWindow_ = reply->atom;
        std::free(reply);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t" || !deleteWindow_)
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE)
            return false;
        const auto* request = static_cast<const xcb_client_message_event_t*>(message);
        TForm* form = Application ? Application->MainForm() : nullptr;
        if (request->format != 32 || request->data.data32[0] != deleteWindow_ || !form ||
            !QApplication::activeModalWidget() || form->Window()->effectiveWinId() != request->window)
            return false;
        for (int guard = 0; guard < 16 && QApplication::activeModalWidget(); ++guard) {
            QWidget* box = QApplication::activeModalWidget();
            if (auto* dialog = qobject_cast<QDialog*>(box))
                dialog->reject();
            else
                box->close();
        }
        QMetaObject::invokeMethod(form->Window(), &QWidget::close, Qt::QueuedConnection);
        return true;
    }

private:
    xcb_atom_t deleteWindow_ = 0;
};

} // namespace

struct TApplication::Impl {
    std::unique_ptr<CloseThroughModalBoxes> closeFilter;
    std::unique_ptr<QApplication> app;
    QIcon icon;
};

TApplication::TApplication() : TComponent(nullptr), impl_(std::make_unique<Impl>()) { Application = this; }

TApplication::~TApplication()
{
    DestroyComponents();
    impl_->app.reset();
    if (Application == this)
        Application = nullptr;
}

namespace {

QtMessageHandler previousHandler = nullptr;

struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};
std::vector<HeldMessage> heldMessages;

// Without a display Qt would print several lines and abort with a core dump; a
// player deserves one line. So while the application starts, Qt's messages
// wait: a fatal one ends the program quietly, the others follow once it runs.
// (qApp cannot tell: it is set before the display is opened.)
// Libraries below Qt, such as the Wayland client, write to stderr directly, so
// while the application starts the descriptor itself points at a pipe.
class HeldStderr {
public:
    HeldStderr()
    {
        std::fflush(stderr);
        int ends[2];
        if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        saved_ = fcntl(2, F_DUPFD_CLOEXEC, 3);
        if (saved_ < 0 || dup2(ends[1], 2) < 0) {
            close(ends[0]);
            close(ends[1]);
            saved_ = -1;
            return;
        }
        close(ends[1]);
        pipe_ = ends[0];
    }

    // The real stderr, whether held or not.
    int Real() const { return saved_ >= 0 ? saved_ : 2; }

    // Points stderr back and passes on what was written meanwhile.
    void Release()
    {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        dup2(saved_, 2);
        char buffer[4096];
        for (ssize_t n; (n = read(pipe_, buffer, sizeof buffer)) > 0;)
            if (write(2, buffer, static_cast<std::size_t>(n)) < 0)
                break;
        close(pipe_);
        close(saved_);
        saved_ = pipe_ = -1;
    }

private:
    int saved_ = -1, pipe_ = -1;
};
HeldStderr* heldStderr = nullptr;

void StartupMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        static const char line[] = "vorlo: no display could be opened; set DISPLAY or WAYLAND_DISPLAY\n";
        [[maybe_unused]] const ssize_t written = write(heldStderr ? heldStderr->Real() : 2, line, sizeof line - 1);
        std::_Exit(1);
    }
    heldMessages.push_back({type, QByteArray(context.category ? context.category : "default"), message});
}

void ReleaseHeldMessages()
{
    for (const HeldMessage& held : heldMessages)
        qt_message_output(held.type, QMessageLogContext(nullptr, 0, nullptr, held.category.constData()), held.text);
    heldMessages.clear();
}

QString RoundedFactor(const QString& text)
{
    bool ok = false;
    const double factor = text.toDouble(&ok);
    if (!ok || !(factor > 0))
        return text;
    return QString::number(std::max(1L, std::lround(factor)));
}

// Qt applies the factors that users set by hand as they are, unrounded; they
// round here like the screen's own. A value Qt cannot read stays for Qt to judge.
void RoundScaleVariables()
{
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
        qputenv("QT_SCALE_FACTOR", RoundedFactor(qEnvironmentVariable("QT_SCALE_FACTOR")).toLatin1());
    if (qEnvironmentVariableIsSet("QT_SCREEN_SCALE_FACTORS")) {
        // Either plain factors or screen=factor entries, separated by semicolons.
        QStringList entries = qEnvironmentVariable("QT_SCREEN_SCALE_FACTORS").split(u';');
        for (QString& entry : entries) {
            const qsizetype eq = entry.indexOf(u'=');
            entry = eq < 0 ? RoundedFactor(entry) : entry.left(eq + 1) + RoundedFactor(entry.mid(eq + 1));
        }
        qputenv("QT_SCREEN_SCALE_FACTORS", entries.join(u';').toUtf8());
    }
}

} // namespace

void TApplication::Initialize(int& argc, char** argv)
{
    if (impl_->app)
        return;
    // Pixel art must stay crisp, so a fractional screen scale rounds to whole pixels.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
    RoundScaleVariables();
    HeldStderr held;
    heldStderr = &held;
    previousHandler = qInstallMessageHandler(StartupMessageHandler);
    impl_->app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previousHandler);
    heldStderr = nullptr;
    held.Release();
    ReleaseHeldMessages();
    auto* x11 = impl_->app->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() == QLatin1String("xcb") && x11 && x11->connection()) {
        impl_->closeFilter = std::make_unique<CloseThroughModalBoxes>(x11->connection());
        impl_->app->installNativeEventFilter(impl_->closeFilter.get());
    }
    const QColor face = impl_->app->palette().color(QPalette::Button);
    SetSystemColor(clBtnFace, RGB(face.red(), face.green(), face.blue()));
    const QColor text = impl_->app->palette().color(QPalette::WindowText);
    SetSystemColor(clWindowText, RGB(text.red(), text.green(), text.blue()));
}

void TApplication::Register(TForm* form)
{
    if (!mainForm_)
        mainForm_ = form;
    QApplication::setApplicationDisplayName(QString::fromStdString(Title));
    if (!DesktopFileName.empty())
        QGuiApplication::setDesktopFileName(QString::fromStdString(DesktopFileName));
    if (!Version.empty())
        QCoreApplication::setApplicationVersion(QString::fromStdString(Version));
    form->DoCreate();
}

void TApplication::AddIcon(const TBitmap& picture)
{
    if (!impl_->app || picture.Width() == 0 || picture.Height() == 0)
        return;
    impl_->icon.addPixmap(QPixmap::fromImage(ImageOf(picture).copy()));
    QApplication::setWindowIcon(impl_->icon);
}

int TApplication::Run()
{
    if (!mainForm_)
        return 0;
    mainForm_->Show();
    return QApplication::exec();
}

void TApplication::ShowException(const std::exception& error)
{
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(Title), QString::fromUtf8(error.what()),
                    QMessageBox::Ok, mainForm_ ? mainForm_->Window() : nullptr);
    box.setContextMenuPolicy(Qt::PreventContextMenu);
    box.exec();
}

void ShowMessage(const std::string& text)
{
    QWidget* parent = Application && Application->MainForm() ? Application->MainForm()->Window() : nullptr;
    QDialog box(parent);
    box.setWindowTitle(QString::fromStdString(Application ? Application->Title : std::string()));
    box.setWindowModality(Qt::ApplicationModal);
    box.setContextMenuPolicy(Qt::PreventContextMenu);

    auto* label = new QLabel(QString::fromStdString(text), &box);
    label->setWordWrap(true);
    QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    label->setMaximumWidth(area.width() / 2);

    auto* ok = new QPushButton(QStringLiteral("OK"), &box);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &box, &QDialog::accept);

    auto* layout = new QVBoxLayout(&box);
    layout->addWidget(label);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addStretch();
    layout->addLayout(row);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    box.adjustSize();
    box.move(area.center() - QPoint(box.width() / 2, box.height() / 2));
    // Esc rejects a dialog; either way the box closes and the caller goes on.
    box.exec();
}
