// SPDX-License-Identifier: MIT
// Raster pictures and their drawing surface: plain C++, no window system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

// A colour as the component library stores it: 0x00BBGGRR for a plain RGB
// colour; a set top byte marks a system colour that is looked up at use.
using TColor = std::int32_t;

constexpr TColor RGB(int r, int g, int b) { return r | (g << 8) | (b << 16); }
constexpr int GetRValue(TColor c) { return c & 0xFF; }
constexpr int GetGValue(TColor c) { return (c >> 8) & 0xFF; }
constexpr int GetBValue(TColor c) { return (c >> 16) & 0xFF; }

constexpr TColor clBlack = RGB(0, 0, 0);
constexpr TColor clRed = RGB(255, 0, 0);
constexpr TColor clLime = RGB(0, 255, 0);
constexpr TColor clYellow = RGB(255, 255, 0);
constexpr TColor clBlue = RGB(0, 0, 255);
constexpr TColor clFuchsia = RGB(255, 0, 255);
constexpr TColor clAqua = RGB(0, 255, 255);
constexpr TColor clSilver = RGB(192, 192, 192);
constexpr TColor clWhite = RGB(255, 255, 255);

// System colours follow the desktop; the window layer fills in the real value.
constexpr TColor clBtnFace = static_cast<TColor>(0xFF00000Fu);

// Resolves a system colour to the plain colour it stands for now.
TColor ColorToRGB(TColor color);
// Lets the window layer publish the desktop's value of a system colour.
void SetSystemColor(TColor systemColor, TColor value);

struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};
inline TRect Rect(int left, int top, int right, int bottom) { return {left, top, right, bottom}; }

// A small shape in one colour, at most 16 pixels wide and high: bit x of
// Rows[y] is set where the shape has a pixel.
struct TShape {
    int Width = 0, Height = 0;
    std::uint16_t Rows[16] = {};
    bool At(int x, int y) const { return (Rows[y] >> x) & 1u; }
};

// A shape shown over a picture with its top-left corner at (Left, Top) of the
// picture, never drawn into it.
struct TMark {
    const TShape* Shape = nullptr;
    int Left = 0, Top = 0;
    TColor Color = clBlack;
};

// A fill stops at the border colour; no other mode is drawn.
enum TFillStyle { fsBorder };

// Lines are one pixel wide, solid and copied, and fills solid: the only pen
// and brush the drawing knows, so only their colours can be set.
struct TPen {
    TColor Color = clBlack;
    static constexpr int Width = 1;
};

struct TBrush {
    TColor Color = clWhite;
};

class TBitmap;

// The drawing surface of one picture. Coordinates outside the picture are
// clipped; nothing here ever fails.
class TCanvas {
public:
    explicit TCanvas(TBitmap& target) : target_(target) {}
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TPen Pen;
    TBrush Brush;
    // Raised after every drawing call, so that a control showing the picture repaints.
    std::function<void()> OnChange;

    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void Ellipse(int x1, int y1, int x2, int y2);
    void FillRect(const TRect& rect);
    void FloodFill(int x, int y, TColor color, TFillStyle style);
    void Draw(int x, int y, const TBitmap& picture);

    TColor Pixel(int x, int y) const;
    void SetPixel(int x, int y, TColor color);

private:
    // Paints the clipped box [l, r) x [t, b) one word; a solid picture of that word stays as it is.
    void FillArea(int l, int t, int r, int b, std::uint32_t pixel);
    void Changed() const
    {
        if (OnChange)
            OnChange();
    }

    TBitmap& target_;
    int penX_ = 0, penY_ = 0;
};

// An off-screen picture. A new picture is empty; growing it adds white pixels.
// Storage is lean but never visible: a picture drawn whole from another shares
// its pixels, and a picture of one colour keeps only that colour, until
// something writes. Writing goes through the non-const Scanline, which first
// gives the picture pixels of its own.
class TBitmap {
public:
    TBitmap();
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetWidth(int width) { Resize(width, height_); }
    void SetHeight(int height) { Resize(width_, height); }
    TCanvas* Canvas() { return &canvas_; }

    // Pixels as 0xFFRRGGBB words, row after row: the layout a screen wants.
    // A row pointer is good until the picture next changes; a writable one
    // only until the picture is next drawn from, as the pixels are shared then.
    const std::uint32_t* Scanline(int y) const { return (data_ ? data_ : Materialize()) + Offset(y); }
    std::uint32_t* Scanline(int y) { return (writable_ ? writable_ : MakeWritable()) + Offset(y); }
    bool Contains(int x, int y) const
    {
        // Unsigned, a negative coordinate is too large: one test per axis.
        return static_cast<unsigned>(x) < static_cast<unsigned>(width_) &&
               static_cast<unsigned>(y) < static_cast<unsigned>(height_);
    }

    // Whether every pixel is known to be one word, `pixel`, without reading them.
    bool Solid(std::uint32_t& pixel) const
    {
        pixel = solidPixel_;
        return solid_;
    }

private:
    friend class TCanvas;
    static constexpr std::uint32_t WhitePixel = 0xFFFFFFFFu;

    std::size_t Offset(int y) const { return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_); }
    void Resize(int width, int height);
    // Every pixel `pixel`, kept as that word alone.
    void Fill(std::uint32_t pixel);
    // Shows the pixels of `from`, a picture of the same size, until either writes.
    void Share(const TBitmap& from);
    std::uint32_t* Materialize() const;
    std::uint32_t* MakeWritable();

    int width_ = 0, height_ = 0;
    // Null while the picture is solid and nothing has read its rows.
    mutable std::shared_ptr<std::uint32_t[]> store_;
    mutable std::uint32_t* data_ = nullptr;
    // data_ while the pixels are this picture's alone and need no care before a write, else null.
    mutable std::uint32_t* writable_ = nullptr;
    bool solid_ = true;
    std::uint32_t solidPixel_ = WhitePixel;
    TCanvas canvas_;
};

// Conversions between a colour and a stored pixel word. Inline, because every
// pixel read or written one at a time goes through one of them.
inline std::uint32_t ColorToPixel(TColor color)
{
    const TColor c = (static_cast<std::uint32_t>(color) >> 24) == 0xFFu ? ColorToRGB(color) : color;
    // 0x??BBGGRR reversed is 0xRRGGBB??: one byte swap and a shift.
    return 0xFF000000u | (__builtin_bswap32(static_cast<std::uint32_t>(c)) >> 8);
}

inline TColor PixelToColor(std::uint32_t pixel) { return static_cast<TColor>(__builtin_bswap32(pixel) >> 8); }

inline TColor TCanvas::Pixel(int x, int y) const
{
    // Outside the picture there is nothing to read; the library answers white.
    if (!target_.Contains(x, y))
        return clWhite;
    std::uint32_t pixel;
    if (target_.Solid(pixel))
        return PixelToColor(pixel);
    return PixelToColor(static_cast<const TBitmap&>(target_).Scanline(y)[x]);
}

inline void TCanvas::SetPixel(int x, int y, TColor color)
{
    if (!target_.Contains(x, y))
        return;
    const std::uint32_t pixel = ColorToPixel(color);
    std::uint32_t solid;
    if (!target_.Solid(solid) || solid != pixel)
        target_.Scanline(y)[x] = pixel;
    Changed();
}
