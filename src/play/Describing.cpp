// SPDX-License-Identifier: MIT
// Reads the cells' pictures back into words, so the description always matches the screen.
#include "play/Describing.h"

#include "artwork/TilePictures.h"
#include "platform/Controls.h"

#include <string>

namespace {

std::string ColorName(TColor color)
{
    struct Named {
        TColor color;
        const char* name;
    };
    static constexpr Named names[] = {
        {clBlack, "μαύρο"},     {clRed, "κόκκινο"},   {clLime, "πράσινο"}, {clYellow, "κίτρινο"},
        {clBlue, "μπλε"},       {clFuchsia, "φούξια"}, {clAqua, "γαλάζιο"}, {clSilver, "ασημί"},
        {clWhite, "λευκό"},
    };
    for (const Named& entry : names)
        if (entry.color == color)
            return entry.name;
    return "άγνωστο χρώμα";
}

// The first side opens the sentence.
const char* const Sides[4] = {"Πάνω", "αριστερά", "δεξιά", "κάτω"};

bool CellPicture(const TBitmap* picture)
{
    return picture && picture->Width() == CellSize && picture->Height() == CellSize;
}

// The one sign of a selected tile, for the eye and for a screen reader alike.
bool Marked(const TBitmap* picture)
{
    return CellPicture(picture) && PixelToColor(picture->Scanline(CellMiddle)[CellMiddle]) == clSilver;
}

// What a cell's picture shows, in Greek: empty, or its four disc colours and its mark.
std::string CellDescription(const TBitmap* picture)
{
    if (!CellPicture(picture))
        return {};
    auto pixel = [picture](int x, int y) { return PixelToColor(picture->Scanline(y)[x]); };
    // No disc is ever white, so four white discs mean the empty-cell picture.
    bool empty = true;
    for (const auto& point : DiscSeeds)
        empty = empty && pixel(point[0], point[1]) == clWhite;
    if (empty)
        return "Κενή θέση";

    std::string text;
    for (int position = dpTop; position <= dpBottom; ++position) {
        if (position != dpTop)
            text += ", ";
        text += Sides[position];
        text += ' ';
        text += ColorName(pixel(DiscSeeds[position][0], DiscSeeds[position][1]));
    }
    if (Marked(picture))
        text += ", επιλεγμένο";
    return text;
}

} // namespace

void DescribeCell(const Grid& grid, std::int32_t k)
{
    if (!IsCellIndex(k))
        return;
    TImage* cell = grid.Cell(k);
    cell->SetAccessibleDescription(CellDescription(cell->Picture()));
    cell->SetAccessibleSelected(Marked(cell->Picture()));
}

void NameCells()
{
    for (std::int32_t k = 1; k <= 9; ++k) {
        Board().Cell(k)->SetAccessibleName("Ταμπλό " + std::to_string(k));
        Tray().Cell(k)->SetAccessibleName("Θήκη " + std::to_string(k));
    }
}
