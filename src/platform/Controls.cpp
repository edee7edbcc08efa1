// SPDX-License-Identifier: MIT
// The window layer on Qt Widgets: forms, image controls, menu, mouse rules.
#include "platform/Controls.h"

#include "platform/Startup.h"
#include "platform/Widgets.h"
#include "platform/X11Close.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QIcon>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>

#include <algorithm>
#include <optional>
#include <stdexcept>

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

// A right press opens no menu anywhere in the program: the game turns tiles with it.
class NoContextMenus : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        return event->type() == QEvent::ContextMenu || QObject::eventFilter(watched, event);
    }
};

} // namespace

// Shows an image control's picture and turns Qt's mouse events into the
// press and click rules the game expects.
class TImage::View : public QWidget {
public:
    View(TImage& owner, QWidget* parent) : QWidget(parent), owner_(owner) {}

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

TImage::TImage(TForm* owner) : TComponent(owner), view_(new View(*this, owner ? Widgets::ClientOf(*owner) : nullptr))
{
    view_->setGeometry(left_, top_, width_, height_);
    view_->show();
}

TImage::~TImage() { delete view_; }

QWidget* Widgets::Of(const TImage& image) { return image.view_; }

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
// told how large its frame is, unless that would leave the content too
// little room: then the client area wins and the window grows.
class FormWindow : public QMainWindow {
public:
    void SetOuterBounds(int left, int top, int width, int height)
    {
        outer_ = QSize(width, height);
        fittedFrame_.reset();
        move(left, top);
        resize(ClientFor(outer_ - FrameSize()));
        FitFrame();
    }

    // Fits the window to the frame once for each frame size the window manager reports.
    void FitFrame()
    {
        if (!isVisible())
            return;
        const QSize frame = FrameSize();
        if (fittedFrame_ == frame)
            return;
        fittedFrame_ = frame;
        resize(ClientFor(outer_ - frame));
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
    QSize FrameSize() const { return frameGeometry().size() - geometry().size(); }

    // The size that gives `wanted`, grown where the controls would not fit below the menu bar.
    QSize ClientFor(QSize wanted)
    {
        QWidget* client = centralWidget();
        if (!client)
            return wanted;
        if (layout())
            layout()->activate();
        const QRect content = client->childrenRect();
        const QSize bars = size() - client->size();
        return wanted.expandedTo(QSize(content.right() + 1, content.bottom() + 1) + bars);
    }

    QSize outer_;
    std::optional<QSize> fittedFrame_;
};

} // namespace

struct TForm::Impl {
    FormWindow window;
    QWidget* client = nullptr;
    std::string caption;
    int left = 0, top = 0, width = 320, height = 240;
    TColor color = clBtnFace;
    TMainMenu* menu = nullptr;
};

TForm::TForm(TComponent* owner) : TComponent(owner), impl_(std::make_unique<Impl>())
{
    impl_->client = new QWidget(&impl_->window);
    impl_->client->setAutoFillBackground(true);
    impl_->window.setCentralWidget(impl_->client);
    SetBounds(impl_->left, impl_->top, impl_->width, impl_->height);
    SetColor(impl_->color);
}

TForm::~TForm() { DestroyComponents(); }

QWidget* Widgets::WindowOf(const TForm& form) { return &form.impl_->window; }
QWidget* Widgets::ClientOf(const TForm& form) { return form.impl_->client; }

const std::string& TForm::Caption() const { return impl_->caption; }

void TForm::SetCaption(const std::string& caption)
{
    impl_->caption = caption;
    impl_->window.setWindowTitle(QString::fromStdString(caption));
}

int TForm::Left() const { return impl_->left; }
int TForm::Top() const { return impl_->top; }
int TForm::Width() const { return impl_->width; }
int TForm::Height() const { return impl_->height; }

void TForm::SetBounds(int left, int top, int width, int height)
{
    impl_->left = left;
    impl_->top = top;
    impl_->width = width;
    impl_->height = height;
    impl_->window.SetOuterBounds(left, top, width, height);
}

TColor TForm::Color() const { return impl_->color; }

void TForm::SetColor(TColor color)
{
    impl_->color = color;
    QPalette palette = impl_->client->palette();
    const TColor face = ColorToRGB(color);
    palette.setColor(QPalette::Window, QColor(GetRValue(face), GetGValue(face), GetBValue(face)));
    impl_->client->setPalette(palette);
}

TMainMenu* TForm::Menu() const { return impl_->menu; }

void TForm::SetMenu(TMainMenu* menu)
{
    impl_->menu = menu;
    QMenuBar* bar = impl_->window.menuBar();
    bar->clear();
    bar->setVisible(menu != nullptr);
    if (!menu)
        return;
    for (int i = 0; i < menu->Count(); ++i) {
        TMenuItem* item = menu->Items(i);
        QAction* action = bar->addAction(QString::fromStdString(item->Caption));
        QObject::connect(action, &QAction::triggered, [item] { item->Click(); });
    }
}

void TForm::DoCreate()
{
    if (OnCreate)
        SafeCall([&] { OnCreate(this); });
}

void TForm::Show()
{
    impl_->window.show();
    impl_->window.FitFrame();
}

void TForm::Close() { impl_->window.close(); }

struct TApplication::Impl {
    std::unique_ptr<QAbstractNativeEventFilter> closeFilter;
    NoContextMenus noContextMenus;
    std::unique_ptr<QApplication> app;
    QIcon icon;
};

TApplication::TApplication() : TComponent(nullptr), impl_(std::make_unique<Impl>()) { Application = this; }

namespace {

// Qt's Wayland plugin can deadlock tearing down its display connection: the
// main thread waits for its event thread, which waits on a read the main
// thread prepared. The process is ending anyway, so there the application
// object is left to the end, where nothing waits.
QApplication* leftToTheEnd = nullptr;

} // namespace

TApplication::~TApplication()
{
    DestroyComponents();
    if (impl_->app && QGuiApplication::platformName().startsWith(u"wayland"))
        leftToTheEnd = impl_->app.release();
    impl_->app.reset();
    if (Application == this)
        Application = nullptr;
}

void TApplication::Initialize(int& argc, char** argv)
{
    if (impl_->app)
        return;
    impl_->app = StartApplication(argc, argv);
    impl_->app->installEventFilter(&impl_->noContextMenus);
    impl_->closeFilter = MakeX11CloseFilter();
    if (impl_->closeFilter)
        impl_->app->installNativeEventFilter(impl_->closeFilter.get());
    const QColor face = impl_->app->palette().color(QPalette::Button);
    SetSystemColor(clBtnFace, RGB(face.red(), face.green(), face.blue()));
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
