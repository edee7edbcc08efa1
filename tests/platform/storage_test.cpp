// SPDX-License-Identifier: MIT
// Lean picture storage: a picture of one colour and a picture drawn whole from
// another must read, write and draw exactly like one that owns every pixel.
#include "platform/Graphics.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Words = std::vector<std::uint32_t>;

// Every pixel read through the const rows, then through the canvas.
Words WordsOf(const TBitmap& b)
{
    // The const parameter matters: it selects the reading form of Scanline. The writable form
    // would give the picture pixels of its own and so destroy the state under test.
    Words out;
    for (int y = 0; y < b.Height(); ++y)
        out.insert(out.end(), b.Scanline(y), b.Scanline(y) + b.Width());
    return out;
}

// Turns the canvas colours into stored words, so the result can be compared directly with WordsOf.
Words ColoursOf(TBitmap& b)
{
    Words out;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            out.push_back(ColorToPixel(b.Canvas()->Pixel(x, y)));
    return out;
}

// Asking for writable rows gives a picture pixels of its own: the plain storage.
void MakePlain(TBitmap& b) { b.Scanline(0); }

std::unique_ptr<TBitmap> Picture(int w, int h, TColor fill = clWhite)
{
    auto b = std::make_unique<TBitmap>();
    b->SetWidth(w);
    b->SetHeight(h);
    // The brush keeps this colour after the fill. Steps that set no brush of their own, such as
    // the ellipse writer below, paint with it, so pictures to be compared must start with the same
    // one.
    b->Canvas()->Brush.Color = fill;
    b->Canvas()->FillRect(Rect(0, 0, w, h));
    return b;
}

// A picture with a different word in every pixel, owning its pixels.
std::unique_ptr<TBitmap> Pattern(int w, int h)
{
    // Red gives the column and green the row, so no two pixels match while 10 * x and 20 * y fit
    // in a byte. Pixel (0,0) comes out black, which matters to fills with a black border.
    auto b = Picture(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b->Canvas()->SetPixel(x, y, RGB(10 * x, 20 * y, 7 * x + y));
    return b;
}

// Pictures a step may draw from; made afresh for every case.
struct Sources {
    // The "Part" pictures are smaller than the 6 by 5 test picture and the "Whole" ones match it,
    // which decides whether a draw can replace all its pixels or must merge with those already
    // there.
    std::unique_ptr<TBitmap> silverPart = Picture(3, 2, clSilver);
    std::unique_ptr<TBitmap> redPart = Picture(3, 2, clRed);
    std::unique_ptr<TBitmap> redWhole = Picture(6, 5, clRed);
    std::unique_ptr<TBitmap> patternWhole = Pattern(6, 5);
    std::unique_ptr<TBitmap> patternPart = Pattern(4, 4);
};

using Step = std::function<void(TBitmap&, Sources&)>;

Step Fill(TRect r, TColor c)
{
    // Captures by value, because the step runs long after the arguments of this call are gone.
    return [=](TBitmap& b, Sources&) {
        b.Canvas()->Brush.Color = c;
        b.Canvas()->FillRect(r);
    };
}
Step Set(int x, int y, TColor c)
{
    return [=](TBitmap& b, Sources&) { b.Canvas()->SetPixel(x, y, c); };
}
// Takes a pointer to a member, so the table can name a source before any Sources exists; the
// picture is looked up in the set passed when the step runs.
Step Draw(int x, int y, std::unique_ptr<TBitmap> Sources::*source)
{
    return [=](TBitmap& b, Sources& s) { b.Canvas()->Draw(x, y, *(s.*source)); };
}
Step Size(int w, int h)
{
    // The two sides change one after the other: Size(8, 6) on a 6 by 5 picture passes through 8 by
    // 5, and both changes must keep the pixels right.
    return [=](TBitmap& b, Sources&) {
        b.SetWidth(w);
        b.SetHeight(h);
    };
}
// Both ends lie outside the 6 by 5 picture, so the step also exercises clipping. It uses the
// default black pen.
const Step Line = [](TBitmap& b, Sources&) {
    b.Canvas()->MoveTo(-1, 1);
    b.Canvas()->LineTo(7, 4);
};
const Step Oval = [](TBitmap& b, Sources&) {
    b.Canvas()->Brush.Color = clLime;
    b.Canvas()->Ellipse(1, 0, 6, 5);
};
// After Oval the seed lies inside the black outline, so the fill turns its 3 by 3 inside blue. On
// a picture of one colour there is no border to stop it and all pixels turn blue.
const Step Flood = [](TBitmap& b, Sources&) {
    b.Canvas()->Brush.Color = clBlue;
    b.Canvas()->FloodFill(2, 2, clBlack, fsBorder);
};
// Source and target overlap in the same picture, one pixel apart both ways.
const Step DrawSelf = [](TBitmap& b, Sources&) { b.Canvas()->Draw(1, 1, b); };
// Only reads: the rows and a pixel.
const Step Read = [](TBitmap& b, Sources&) {
    // Reading through a const reference is essential: b.Scanline(0) would select the writable form
    // and change how the picture is stored.
    const TBitmap& view = b;
    (void)view.Scanline(0);
    (void)b.Canvas()->Pixel(1, 1);
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    // This speaks of storage, not looks: the flood fill of a solid picture ends with all pixels
    // blue, yet false is expected.
    bool solidAfter; // the lean picture still keeps one word alone
};

// Must match the 6 by 5 pictures built in the test below, or a "whole" fill would leave pixels
// uncovered.
const TRect Whole = Rect(0, 0, 6, 5);

} // namespace

TEST(LeanStorage, EveryOperationReadsAndDrawsLikePlainPixels)
{
    const Case cases[] = {
        {"new picture", {}, true},
        {"grown white", {Size(8, 7)}, true},
        {"filled whole", {Fill(Whole, clSilver)}, true},
        {"filled past every edge", {Fill(Rect(-3, -3, 9, 9), clSilver)}, true},
        {"same colour again", {Fill(Whole, clSilver), Set(2, 2, clSilver), Fill(Rect(1, 1, 3, 3), clSilver)}, true},
        {"empty fill", {Fill(Whole, clSilver), Fill(Rect(3, 3, 3, 4), clRed), Fill(Rect(7, 0, 9, 2), clRed)}, true},
        {"one pixel differs", {Fill(Whole, clSilver), Set(2, 3, clRed)}, false},
        {"a pixel outside", {Fill(Whole, clSilver), Set(-1, 3, clRed), Set(6, 0, clRed)}, true},
        {"part filled", {Fill(Whole, clSilver), Fill(Rect(1, 1, 3, 4), clRed)}, false},
        {"refilled whole", {Fill(Whole, clSilver), Set(2, 3, clRed), Fill(Whole, clAqua)}, true},
        {"read, then written", {Fill(Whole, clSilver), Read, Set(0, 4, clRed), Read}, false},
        {"grown with white", {Fill(Whole, clSilver), Size(8, 6)}, false},
        {"shrunk", {Fill(Whole, clSilver), Size(4, 3)}, true},
        {"emptied and grown", {Fill(Whole, clSilver), Size(0, 5), Size(6, 5)}, true},
        {"plain, then shrunk", {Set(1, 1, clRed), Size(3, 3), Size(6, 5)}, false},
        {"line", {Fill(Whole, clSilver), Line}, false},
        {"ellipse", {Fill(Whole, clSilver), Oval}, false},
        {"flood fill", {Fill(Whole, clSilver), Oval, Flood}, false},
        {"flood fill of a solid picture", {Fill(Whole, clSilver), Flood}, false},
        {"part of the same colour drawn", {Fill(Whole, clSilver), Draw(2, 2, &Sources::silverPart)}, true},
        {"part of another colour drawn", {Fill(Whole, clSilver), Draw(4, 3, &Sources::redPart)}, false},
        {"solid picture drawn whole", {Draw(0, 0, &Sources::redWhole)}, true},
        {"solid picture drawn off its place", {Draw(1, -1, &Sources::redWhole)}, false},
        {"pattern drawn whole", {Draw(0, 0, &Sources::patternWhole)}, false},
        {"pattern drawn whole, then marked",
         {Draw(0, 0, &Sources::patternWhole), Set(1, 1, clBlack), Fill(Rect(0, 0, 2, 2), clSilver)},
         false},
        {"pattern drawn in part", {Fill(Whole, clSilver), Draw(3, 2, &Sources::patternPart)}, false},
        {"drawn onto itself", {Draw(0, 0, &Sources::patternWhole), DrawSelf}, false},
        {"solid drawn onto itself", {Fill(Whole, clSilver), DrawSelf}, false},
        {"drawn whole, then grown", {Draw(0, 0, &Sources::patternWhole), Size(7, 6)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each picture gets its own sources, because a whole draw may share pixels with its
        // source; one common set could tie the two pictures together.
        Sources forLean, forPlain;
        auto lean = Picture(6, 5);
        auto plain = Picture(6, 5);
        MakePlain(*plain);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "after step " << i + 1);
            c.steps[i](*lean, forLean);
            c.steps[i](*plain, forPlain);
            // A whole fill or draw may have put this picture back into lean storage, so it is made
            // plain again after each step, before it serves as the reference.
            MakePlain(*plain);
            ASSERT_EQ(lean->Width(), plain->Width());
            ASSERT_EQ(lean->Height(), plain->Height());
            // The lean picture is read through the canvas first and through its rows next, so both
            // ways of reading must agree with the reference.
            ASSERT_EQ(ColoursOf(*lean), WordsOf(*plain));
            ASSERT_EQ(WordsOf(*lean), WordsOf(*plain));
            // Outside the picture the answer is white whatever the contents, so a lean silver
            // picture must not return its one colour for (-1,0).
            EXPECT_EQ(lean->Canvas()->Pixel(-1, 0), clWhite);
            EXPECT_EQ(lean->Canvas()->Pixel(0, lean->Height()), clWhite);
        }
        std::uint32_t word = 0;
        EXPECT_EQ(lean->Solid(word), c.solidAfter);
        // The size test guards front(), which must not be called on an empty list. A case without
        // steps skips the loop above and is checked here alone.
        if (c.solidAfter && lean->Width() > 0 && lean->Height() > 0) {
            EXPECT_EQ(word, WordsOf(*plain).front());
        }
        // The sources were only read.
        EXPECT_EQ(WordsOf(*forLean.patternWhole), WordsOf(*forPlain.patternWhole));
        EXPECT_EQ(WordsOf(*forLean.redWhole), WordsOf(*Picture(6, 5, clRed)));
    }
}

TEST(LeanStorage, ARowPointerSpansThePictureAndStaysPutUntilAWrite)
{
    auto b = Picture(5, 3, clSilver);
    const TBitmap& view = *b;
    const std::uint32_t* first = view.Scanline(0);
    // Rows follow each other without gaps: at width 5, row 2 starts 10 words after row 0, and all
    // 15 words can be read from the first pointer.
    EXPECT_EQ(view.Scanline(2), first + 10);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(first[i], ColorToPixel(clSilver)) << i;
    // Asked for again after the other reads, a row must still lie in the same block; a pointer
    // already held would otherwise go stale.
    EXPECT_EQ(view.Scanline(1), first + 5);
    std::uint32_t word = 0;
    EXPECT_TRUE(b->Solid(word)) << "reading keeps the picture one colour";
}

namespace {

// Whether the two pictures read their rows from the same stored pixels.
bool ReadTheSamePixels(const TBitmap& a, const TBitmap& b) { return a.Scanline(0) == b.Scanline(0); }

// Ways to write into a picture, each as a turn, a mark or a drawing would.
struct Writer {
    const char* name;
    // Runs on a picture that shares its pixels and again on one that does not, so it must do the
    // same thing each time. The coordinates assume a 5 by 4 picture.
    std::function<void(TBitmap&)> write;
};

const Writer writers[] = {
    {"rows written in place",
     [](TBitmap& b) {
         // Scanline is called anew for each pixel: the first call must part the picture from its
         // partner, and later ones must return those same pixels or earlier changes would be lost.
         // The mask flips the three colour bytes, so each word is sure to change.
         for (int y = 0; y < b.Height(); ++y)
             for (int x = 0; x < b.Width(); ++x)
                 b.Scanline(y)[x] ^= 0x00FFFFFFu;
     }},
    {"one pixel", [](TBitmap& b) { b.Canvas()->SetPixel(2, 1, clRed); }},
    {"flood fill",
     [](TBitmap& b) {
         // Black occurs in the pattern at (0,0) alone, so this fill reaches the other 19 of the 20
         // pixels.
         b.Canvas()->Brush.Color = clSilver;
         b.Canvas()->FloodFill(2, 2, clBlack, fsBorder);
     }},
    {"part filled",
     [](TBitmap& b) {
         b.Canvas()->Brush.Color = clLime;
         b.Canvas()->FillRect(Rect(1, 1, 3, 3));
     }},
    {"filled whole",
     [](TBitmap& b) {
         // None of the old pixels are needed afterwards, yet they may not be overwritten in place
         // while the other picture reads them.
         b.Canvas()->Brush.Color = clLime;
         b.Canvas()->FillRect(Rect(0, 0, 5, 4));
     }},
    {"line",
     [](TBitmap& b) {
         b.Canvas()->MoveTo(0, 0);
         b.Canvas()->LineTo(5, 4);
     }},
    {"ellipse", [](TBitmap& b) { b.Canvas()->Ellipse(0, 0, 5, 4); }},
    {"part drawn", [](TBitmap& b) { b.Canvas()->Draw(1, 1, *Picture(2, 2, clBlue)); }},
    {"drawn onto itself", [](TBitmap& b) { b.Canvas()->Draw(1, 0, b); }},
    {"resized", [](TBitmap& b) { b.SetWidth(7); }},
};

} // namespace

TEST(SharedPixels, AWholeDrawSharesUntilEitherPictureWrites)
{
    // Each writer runs twice, once into the source and once into the copy, as either side may be
    // the first to write.
    for (const Writer& w : writers)
        for (const bool writeSource : {true, false}) {
            SCOPED_TRACE(testing::Message() << w.name << (writeSource ? ", into the source" : ", into the copy"));
            auto source = Pattern(5, 4);
            auto copy = Picture(5, 4);
            copy->Canvas()->Draw(0, 0, *source);
            ASSERT_TRUE(ReadTheSamePixels(*copy, *source));
            // A copy of the values, so the write below cannot alter what the untouched picture is
            // compared with.
            const Words before = WordsOf(*source);
            ASSERT_EQ(WordsOf(*copy), before);

            // What the same write gives in a picture that owns its pixels.
            auto plain = Pattern(5, 4);
            // A third picture made from the same pattern, never drawn from or into, gives the
            // expected result without any sharing.
            w.write(*plain);

            // The picture not written to is held as const, so the checks below can only read it
            // and cannot part it from its partner themselves.
            TBitmap& written = writeSource ? *source : *copy;
            const TBitmap& other = writeSource ? *copy : *source;
            w.write(written);
            EXPECT_EQ(WordsOf(other), before) << "the other picture must keep its pixels";
            EXPECT_EQ(WordsOf(written), WordsOf(*plain));
            EXPECT_FALSE(ReadTheSamePixels(written, other));
        }
}

TEST(SharedPixels, ManyCopiesOfOnePictureEachKeepWhatTheyWereDrawnFrom)
{
    auto tile = Pattern(5, 4);
    std::vector<std::unique_ptr<TBitmap>> cells;
    for (int i = 0; i < 4; ++i) {
        cells.push_back(Picture(5, 4));
        cells.back()->Canvas()->Draw(0, 0, *tile);
    }
    // A copy of a copy shares too.
    auto second = Picture(5, 4);
    // The first cell already shares the tile's pixels, so this draw adds a sixth picture to the
    // same block.
    second->Canvas()->Draw(0, 0, *cells[0]);
    EXPECT_TRUE(ReadTheSamePixels(*second, *tile));
    const Words original = WordsOf(*tile);

    // The tile changes in place; only a cell drawn again shows the change.
    tile->Scanline(0)[0] = ColorToPixel(clRed);
    // The cells kept the old block when the tile was written, so two sets of words are now
    // expected. Drawing the tile again moves one cell from the old set to the new.
    const Words changed = WordsOf(*tile);
    cells[1]->Canvas()->Draw(0, 0, *tile);
    // One cell is marked; the tile and the other cells do not see it.
    cells[2]->Canvas()->SetPixel(4, 3, clSilver);

    EXPECT_EQ(WordsOf(*cells[0]), original);
    EXPECT_EQ(WordsOf(*cells[1]), changed);
    Words marked = original;
    // The last word is pixel (4,3) of the 5 by 4 picture, the one that was marked.
    marked.back() = ColorToPixel(clSilver);
    EXPECT_EQ(WordsOf(*cells[2]), marked);
    EXPECT_EQ(WordsOf(*cells[3]), original);
    EXPECT_EQ(WordsOf(*second), original);
    EXPECT_EQ(WordsOf(*tile), changed);

    // Freed in any order, the others keep their pixels.
    tile.reset();
    // The tile shared with the redrawn cell, and this cell with the fourth cell and the second
    // copy. Each group thus loses a member, and its pixels must live as long as one picture still
    // reads them.
    cells[0].reset();
    EXPECT_EQ(WordsOf(*cells[1]), changed);
    EXPECT_EQ(WordsOf(*second), original);
}

TEST(SharedPixels, OnlyAWholeDrawOfTheSameSizeShares)
{
    auto source = Pattern(5, 4);
    const struct {
        const char* name;
        int w, h, x, y;
    } draws[] = {{"moved", 5, 4, 1, 0}, {"larger target", 6, 4, 0, 0}, {"smaller target", 4, 4, 0, 0}};
    // All three cases use one source, which stays inverted at (1,1) after a round. That does no
    // harm, since each target is drawn from the source as it stands and compared with it
    // afterwards.
    for (const auto& d : draws) {
        SCOPED_TRACE(d.name);
        auto target = Picture(d.w, d.h);
        target->Canvas()->Draw(d.x, d.y, *source);
        EXPECT_FALSE(ReadTheSamePixels(*target, *source));
        source->Scanline(1)[1] ^= 0x00FFFFFFu;
        // Finds where source pixel (1,1) landed: (2,1) for the moved draw, (1,1) for the other
        // two, inside the target each time. The constant views keep these reads from counting as
        // requests to write.
        const std::uint32_t shown = std::as_const(*target).Scanline(1 + d.y)[1 + d.x];
        EXPECT_NE(shown, std::as_const(*source).Scanline(1)[1]) << "the copy must not follow the source";
    }
}
