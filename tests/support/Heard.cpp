// SPDX-License-Identifier: MIT
// The texts, and each tile's colours read off its picture by hand.
#include "Heard.h"

#include <array>
#include <cstddef>

const char* const ExpectedHelp =
    "Προσπαθήστε να τοποθετήσετε αριστερά τα 9 τετράγωνα, έτσι ώστε κάθε μπάλα να έχει το ίδιο χρώμα! "
    "Με απλό click επιλέγετε και κατόπιν τοποθετείτε ένα τετράγωνο. "
    "Με δεξί click περιστρέφετε το τετράγωνο κατά τη φορά των δεικτών του ρολογιού.";

namespace {

// Top, left, right, bottom of tile t unturned.
using Colours = std::array<const char*, 4>;
const Colours Tiles[10] = {
    {},
    {"μπλε", "φούξια", "μαύρο", "πράσινο"},
    {"κίτρινο", "γαλάζιο", "μπλε", "μαύρο"},
    {"κόκκινο", "φούξια", "γαλάζιο", "μαύρο"},
    {"γαλάζιο", "πράσινο", "μπλε", "ασημί"},
    {"γαλάζιο", "κόκκινο", "κίτρινο", "ασημί"},
    {"κόκκινο", "πράσινο", "ασημί", "μπλε"},
    {"μαύρο", "μπλε", "κόκκινο", "κίτρινο"},
    {"κίτρινο", "πράσινο", "φούξια", "ασημί"},
    {"κόκκινο", "φούξια", "ασημί", "μαύρο"},
};

// A quarter turn clockwise: the left side comes to the top, the top to the right.
Colours Turned(Colours c) { return {c[1], c[3], c[0], c[2]}; }

} // namespace

std::string CellLabel(Side side, int k) { return (side == Side::Board ? "Ταμπλό " : "Θήκη ") + std::to_string(k); }

std::string CellDescription(const Scene& scene, Side side, int k)
{
    const int t = scene.Slot(side, k);
    if (t == 0)
        return "Κενή θέση";
    Colours c = Tiles[t];
    for (int n = 0; n < scene.turns[static_cast<std::size_t>(t)] % 4; ++n)
        c = Turned(c);
    return std::string("Πάνω ") + c[0] + ", αριστερά " + c[1] + ", δεξιά " + c[2] + ", κάτω " + c[3] +
           (scene.IsMarked(side, k) ? ", επιλεγμένο" : "");
}
