// SPDX-License-Identifier: MIT
// The window layer on Qt Widgets: forms, image controls, menu, mouse rules, focus and its ring.
#include "platform/Controls.h"

#include "platform/Accessible.h"
#include "platform/Keys.h"
#include "platform/Startup.h"
#include "platform/Widgets.h"
#include "platform/X11Close.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QIcon>
#include <QKeyEvent>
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

bool focusRingShown = false;

bool IsModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

// Two bands, light outside and dark inside, so that one of them stands out on any picture.
constexpr int RingBand = 2;
constexpr QRgb RingOuter = 0xFFFFFFFF, RingInner = 0xFF000000;

void DrawFocusRing(QPainter& painter, const QRect& square)
{
    for (const auto& [inset, colour] : {std::pair{0, RingOuter}, std::pair{RingBand, RingInner}}) {
        const QRect r = square.adjusted(inset, inset, -inset, -inset);
        const QColor c = QColor::fromRgb(colour);
        painter.fillRect(QRect(r.left(), r.top(), r.width(), RingBand), c);
        painter.fillRect(QRect(r.left(), r.bottom() - RingBand + 1, r.width(), RingBand), c);
        painter.fillRect(QRect(r.left(), r.top() + RingBand, RingBand, r.height() - 2 * RingBand), c);
        painter.fillRect(QRect(r.right() - RingBand + 1, r.top() + RingBand, RingBand, r.height() - 2 * RingBand), c);
    }
}

// Repaints where the ring was and where it now is.
void RefreshFocusRing();

// Pixel art: at any screen scale each picture pixel stays one solid block. A
// picture of one colour is that colour's fill, without reading its pixels.
void DrawPicture(QPainter& painter, const TBitmap& picture)
{
    const QRect area(0, 0, picture.Width(), picture.Height());
    std::uint32_t pixel;
    if (picture.Solid(pixel)) {
        painter.fillRect(area, QColor::fromRgb(pixel));
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(area, ImageOf(picture));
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

    TImage& Owner() const { return owner_; }

    // A picture that covers the control is all there is to see there, so
    // nothing beneath it needs painting.
    void UpdateOpaque()
    {
        const TBitmap* picture = owner_.Picture();
        setAttribute(Qt::WA_OpaquePaintEvent,
                     picture && picture->Width() >= width() && picture->Height() >= height());
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // A modifier held for a click is not yet a sign of keyboard use.
            if (!IsModifierKey(key->key()))
                Widgets::ShowFocusRing(true);
            const TKey code = KeyOf(*key);
            if (code && owner_.form_ && owner_.form_->KeyDown(code, ShiftOf(*key)))
                return true;
        }
        return QWidget::event(event);
    }

    void focusInEvent(QFocusEvent*) override { RefreshFocusRing(); }
    void focusOutEvent(QFocusEvent*) override { RefreshFocusRing(); }

    void paintEvent(QPaintEvent*) override
    {
        PaintPicture();
        PaintFocusRing();
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        Widgets::ShowFocusRing(false);
        Press(event, false);
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        Widgets::ShowFocusRing(false);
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
    void PaintPicture()
    {
        const TBitmap* picture = owner_.Picture();
        if (!picture || picture->Width() == 0 || picture->Height() == 0)
            return;
        QPainter painter(this);
        DrawPicture(painter, *picture);
    }

    // Drawn over the pictures, never into them: every image that the focused
    // one overlaps draws the part of its ring that falls on it, so the ring
    // lies whole on top.
    void PaintFocusRing()
    {
        if (!focusRingShown)
            return;
        const auto* focused = dynamic_cast<const View*>(QApplication::focusWidget());
        if (!focused || focused->parentWidget() != parentWidget())
            return;
        const QRect square = focused->geometry().translated(-pos());
        if (!square.intersects(rect()))
            return;
        QPainter painter(this);
        DrawFocusRing(painter, square);
    }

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

namespace {

// Where the ring was last shown, in its parent's coordinates.
QPointer<QWidget> ringParent;
QRect ringArea;

// Cells paint opaque, so the ring's area is repainted by asking each cell
// that it touches, one rectangle each: an update of the parent alone would
// not reach them, and Qt paints a region of several rectangles many times slower.
void UpdateCellsIn(QWidget* parent, const QRect& area)
{
    if (!parent || area.isEmpty())
        return;
    for (QObject* child : parent->children()) {
        auto* view = qobject_cast<QWidget*>(child);
        if (view && view->focusPolicy() != Qt::NoFocus && Widgets::ImageOf(view) && view->geometry().intersects(area))
            view->update(area.intersected(view->geometry()).translated(-view->pos()));
    }
}

void RefreshFocusRing()
{
    QWidget* focus = QApplication::focusWidget();
    const QWidget* focused = focusRingShown && Widgets::ImageOf(focus) ? focus : nullptr;
    QWidget* parent = focused ? focused->parentWidget() : nullptr;
    const QRect area = parent ? focused->geometry() : QRect();
    UpdateCellsIn(ringParent, ringArea);
    UpdateCellsIn(parent, area);
    ringParent = parent;
    ringArea = area;
}

} // namespace

TImage::TImage(TForm* owner)
    : TComponent(owner), form_(owner), view_(new View(*this, owner ? Widgets::ClientOf(*owner) : nullptr))
{
    view_->setGeometry(left_, top_, width_, height_);
    view_->show();
}

TImage::~TImage() { delete view_; }

QWidget* Widgets::Of(const TImage& image) { return image.view_; }

TImage* Widgets::ImageOf(const QObject* object)
{
    const auto* view = dynamic_cast<const TImage::View*>(object);
    return view ? &view->Owner() : nullptr;
}

bool Widgets::FocusRingShown() { return focusRingShown; }

void Widgets::ShowFocusRing(bool shown)
{
    if (shown == focusRingShown)
        return;
    focusRingShown = shown;
    RefreshFocusRing();
}

void TImage::SetBounds(int left, int top, int width, int height)
{
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    view_->setGeometry(left, top, width, height);
    view_->UpdateOpaque();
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
    const QString text = QString::fromStdString(description);
    if (text == view_->accessibleDescription())
        return;
    view_->setAccessibleDescription(text);
    NotifyDescriptionChanged(view_);
}

std::string TImage::AccessibleName() const { return view_->accessibleName().toStdString(); }
std::string TImage::AccessibleDescription() const { return view_->accessibleDescription().toStdString(); }

void TImage::SetAccessibleMembers(const std::vector<TImage*>& members)
{
    for (TImage* member : members_)
        member->group_ = nullptr;
    members_ = members;
    for (TImage* member : members_)
        member->group_ = this;
}

void TImage::SetAccessibleSelected(bool selected)
{
    if (selected == selected_)
        return;
    selected_ = selected;
    NotifySelectedChanged(view_, selected);
}

void TImage::SetAccessibleRightPress(const std::string& name, const std::string& localizedName)
{
    rightPressName_ = name;
    rightPressLocalizedName_ = localizedName;
}

void TImage::SetTabStop(bool tabStop)
{
    tabStop_ = tabStop;
    view_->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::NoFocus);
}

bool TImage::Focused() const { return view_->hasFocus(); }

void TImage::SetFocus()
{
    if (tabStop_)
        view_->setFocus(Qt::OtherFocusReason);
}

TCanvas* TImage::Canvas()
{
    if (!picture_) {
        picture_ = std::make_unique<TBitmap>();
        picture_->SetWidth(width_);
        picture_->SetHeight(height_);
        picture_->Canvas()->OnChange = [view = view_] { view->update(); };
        view_->UpdateOpaque();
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
    // The image that last had the focus, which keeps it while the menu bar has the keys.
    QPointer<QWidget> lastFocus;
};

TForm::TForm(TComponent* owner) : TComponent(owner), impl_(std::make_unique<Impl>())
{
    impl_->client = new QWidget(&impl_->window);
    impl_->client->setAutoFillBackground(true);
    impl_->window.setCentralWidget(impl_->client);
    SetBounds(impl_->left, impl_->top, impl_->width, impl_->height);
    SetColor(impl_->color);
    QObject::connect(qApp, &QApplication::focusChanged, &impl_->window, [impl = impl_.get()](QWidget*, QWidget* now) {
        if (now && now->window() == &impl->window && Widgets::ImageOf(now))
            impl->lastFocus = now;
    });
}

TForm::~TForm() { DestroyComponents(); }

QWidget* Widgets::WindowOf(const TForm& form) { return &form.impl_->window; }
QWidget* Widgets::ClientOf(const TForm& form) { return form.impl_->client; }

bool Widgets::IsClient(const QObject* object)
{
    const auto* window = object ? dynamic_cast<const FormWindow*>(object->parent()) : nullptr;
    return window && window->centralWidget() == object;
}

TImage* TForm::ActiveControl() const
{
    if (TImage* focused = Widgets::ImageOf(impl_->window.focusWidget()))
        return focused;
    return Widgets::ImageOf(impl_->lastFocus);
}

void TForm::SetActiveControl(TImage* control)
{
    if (control)
        control->SetFocus();
}

bool TForm::KeyDown(TKey key, TShiftState shift)
{
    if (!OnKeyDown)
        return false;
    SafeCall([&] { OnKeyDown(this, key, shift); });
    return key == 0;
}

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
        QObject::connect(action, &QAction::triggered, [this, bar, item] {
            // Chosen by keys, the command would leave the menu bar with the
            // focus once a modal box has come and gone; the focus goes home first.
            if (bar->hasFocus())
                if (TImage* control = ActiveControl())
                    control->SetFocus();
            item->Click();
        });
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
    bool iconShown = false;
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
    // Before the application exists, so that no screen reader ever sees the toolkit's defaults.
    InstallAccessibility();
    impl_->app = StartApplication(argc, argv);
    InstallAccessibility();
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
    // An application icon set before the main window exists reaches the X
    // server twice as that window is made, every size converted each time;
    // set once its native window exists, it goes out once (see Run).
    if (impl_->iconShown)
        QApplication::setWindowIcon(impl_->icon);
}

int TApplication::Run()
{
    if (!mainForm_)
        return 0;
    if (!impl_->icon.isNull()) {
        Widgets::WindowOf(*mainForm_)->winId();
        QApplication::setWindowIcon(impl_->icon);
    }
    impl_->iconShown = true;
    mainForm_->Show();
    return QApplication::exec();
}
