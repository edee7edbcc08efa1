// SPDX-License-Identifier: MIT
// Windows, image controls, menu, cursors and the message box: the game's view
// of the window system. No window-system header leaks through here.
#pragma once

#include "Graphics.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

using TCursor = int;
constexpr TCursor crDefault = 0;
constexpr TCursor crHandPoint = -21;

enum TMouseButton { mbLeft, mbRight, mbMiddle };

// Modifier keys and buttons held during a mouse event, as a set of flags.
using TShiftState = unsigned;
constexpr TShiftState ssShift = 1u << 0;
constexpr TShiftState ssAlt = 1u << 1;
constexpr TShiftState ssCtrl = 1u << 2;
constexpr TShiftState ssLeft = 1u << 3;
constexpr TShiftState ssRight = 1u << 4;
constexpr TShiftState ssMiddle = 1u << 5;
constexpr TShiftState ssDouble = 1u << 6;

// Keys by their virtual key codes. A letter key has the code of its capital
// letter, 'A' to 'Z', by its place on the keyboard, whatever the layout types.
using TKey = unsigned short;
constexpr TKey vkTab = 0x09;
constexpr TKey vkReturn = 0x0D;
constexpr TKey vkShift = 0x10;
constexpr TKey vkSpace = 0x20;
constexpr TKey vkLeft = 0x25;
constexpr TKey vkUp = 0x26;
constexpr TKey vkRight = 0x27;
constexpr TKey vkDown = 0x28;
constexpr TKey vkF1 = 0x70;

class TObject {
public:
    virtual ~TObject() = default;
};

class TComponent;
using TNotifyEvent = std::function<void(TObject* sender)>;
using TMouseEvent = std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
// A handler that uses the key sets it to 0, so that nothing else acts on it.
using TKeyEvent = std::function<void(TObject* sender, TKey& key, TShiftState shift)>;

// Owns the components created with it as owner and frees them with itself.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    std::string Name;
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const { return components_.at(static_cast<std::size_t>(index)); }

protected:
    // Frees the owned components now, newest first; a window calls this before
    // its own widgets go, so that no component outlives what it draws on.
    void DestroyComponents();

private:
    TComponent* owner_;
    std::vector<TComponent*> components_;
};

class TForm;

// A picture on the form's client area. The picture is made, white and the size
// of the control, the first time something draws into it.
class TImage : public TComponent {
public:
    explicit TImage(TForm* owner);
    ~TImage() override;

    void SetBounds(int left, int top, int width, int height);
    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor cursor);

    TCanvas* Canvas();
    // The picture shown, or null while nothing has drawn into it.
    const TBitmap* Picture() const { return picture_.get(); }

    // What a screen reader says for the control; it changes nothing on the screen.
    void SetAccessibleName(const std::string& name);
    void SetAccessibleDescription(const std::string& description);
    const std::string& AccessibleDescription() const { return description_; }
    // For a screen reader the image is the group of these images, in this
    // order, and each of them lies in it.
    void SetAccessibleMembers(const std::vector<TImage*>& members);
    const std::vector<TImage*>& AccessibleMembers() const { return members_; }
    TImage* AccessibleGroup() const { return group_; }
    // Whether a screen reader hears the image as selected.
    void SetAccessibleSelected(bool selected);
    bool AccessibleSelected() const { return selected_; }
    // An image with OnClick offers a screen reader a press, which is a left
    // click; once named here, also a second action, which is a right-button press.
    void SetAccessibleRightPress(const std::string& name, const std::string& localizedName);
    const std::string& AccessibleRightPressName() const { return rightPressName_; }
    const std::string& AccessibleRightPressLocalizedName() const { return rightPressLocalizedName_; }

    // A tab stop takes the keyboard focus from a key handler or a mouse press on it.
    void SetTabStop(bool tabStop);
    bool Focused() const;
    void SetFocus();

    TNotifyEvent OnClick;
    TMouseEvent OnMouseDown;

    // Dispatch points, called by the window layer's input handling.
    void Click();
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    // A right-button press at the centre, for a key or a screen reader, which have no pointer.
    void RightPress() { MouseDown(mbRight, ssRight, width_ / 2, height_ / 2); }

private:
    friend struct ImageView;
    class View;
    TForm* form_;
    std::unique_ptr<TBitmap> picture_;
    View* view_;
    int left_ = 0, top_ = 0, width_ = 105, height_ = 105;
    TCursor cursor_ = crDefault;
    bool tabStop_ = false, selected_ = false;
    std::vector<TImage*> members_;
    TImage* group_ = nullptr;
    std::string description_, rightPressName_, rightPressLocalizedName_;
};

class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* owner);
    std::string Caption;
    TNotifyEvent OnClick;
    void Click();
};

// A menu bar of top-level commands; each item runs its OnClick when chosen.
class TMainMenu : public TComponent {
public:
    explicit TMainMenu(TComponent* owner);
    void Add(TMenuItem* item) { items_.push_back(item); }
    int Count() const { return static_cast<int>(items_.size()); }
    TMenuItem* Items(int index) const { return items_.at(static_cast<std::size_t>(index)); }

private:
    std::vector<TMenuItem*> items_;
};

// A top-level window. Position and size are those of the outer frame.
class TForm : public TComponent {
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;

    // Each property takes effect on the window as soon as it is set.
    const std::string& Caption() const;
    void SetCaption(const std::string& caption);
    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetBounds(int left, int top, int width, int height);
    TColor Color() const;
    void SetColor(TColor color);
    // The menu bar shows the menu's items as they are when it is set.
    TMainMenu* Menu() const;
    void SetMenu(TMainMenu* menu);

    // The image with the keyboard focus, or the one that gets it when the window is next active.
    TImage* ActiveControl() const;
    void SetActiveControl(TImage* control);

    TNotifyEvent OnCreate;
    // Keys pressed while a control of the form has the focus, before the control.
    TKeyEvent OnKeyDown;
    // The marks shown over an image while the form shows marks: the handler
    // fills `marks` and returns how many it filled. Asked whenever that part of
    // the window is painted, so the marks follow the picture as it is then.
    std::function<std::size_t(const TImage& image, std::span<TMark> marks)> OnMarks;

    // Marks lie over the images, below the focus ring, and change nothing
    // else: no picture, no hit test, no key. A form starts without them.
    bool MarksShown() const;
    void ShowMarks(bool shown);

    // Raises OnCreate; the window is not yet shown.
    void DoCreate();
    // Raises OnKeyDown; returns whether a handler used the key.
    bool KeyDown(TKey key, TShiftState shift);
    void Show();

private:
    friend struct FormView;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    void Initialize(int& argc, char** argv);
    std::string Title;
    // The desktop entry the window belongs to, so that docks show its icon.
    std::string DesktopFileName;
    std::string Version;

    // The application's icon, which every window shows; call after Initialize.
    // `words` holds each size as its width, its height and its pixels as
    // 0xFFRRGGBB words, row after row; it must last as long as the application.
    void SetIcon(const std::uint32_t* words, std::size_t count);

    // Creates the form, keeps `ref` pointing at it from the start, raises its
    // OnCreate and makes the first one created the main window.
    template <class T> void CreateForm(T*& ref)
    {
        ref = new T(this, ref);
        Register(ref);
    }

    TForm* MainForm() const { return mainForm_; }
    // Runs the message loop until the main window closes; returns the exit status.
    int Run();
    // Shows a failure raised inside an event handler and lets the program go on.
    void ShowException(const std::exception& error);

private:
    void Register(TForm* form);
    TForm* mainForm_ = nullptr;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

extern TApplication* Application;

// A modal box captioned with the application's title, with one OK button.
void ShowMessage(const std::string& text);

// Runs an event handler, showing anything it throws in the error box.
void SafeCall(const std::function<void()>& handler);
