// The pictures of the monitor's tool bar buttons, 16 x 15 pixels each, drawn here as rows of
// letters of a small palette ('.' lets the button's face show).
#include "ui/monwin_private.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "system/host.h"

namespace {

// Turns pictures written as rows of letters into 32-bit pixel images and hands them out by command
// id. A lookup asks for the finished set, which is built from the letter tables on the first
// request and kept until the program ends. Building runs in two passes: first each letter becomes
// a colour, row by row from the top, then each image record is pointed at its finished pixels.
// Callers receive pointers into that shared set, so it must not grow, shrink or be rebuilt once it
// has been filled.
const int ICON_WIDTH = 16;
const int ICON_HEIGHT = 15;

// Letters are matched by case: 'y' and 'Y' are two different colours, and so are 'g' and 'G'. A
// letter used in a picture but absent here raises no error, it just turns transparent.
const struct {
    char letter;
    // Colour as 0xRRGGBB with the top byte left zero; colour_of fills that byte in.
    uint32_t rgb;
} palette[] = {
    {'k', 0x000000}, {'w', 0xffffff}, {'g', 0x808080}, {'l', 0xc0c0c0}, {'y', 0xf0c020}, {'Y', 0xa07800},
    {'b', 0x2050c0}, {'c', 0x80b0f0}, {'r', 0xd02020}, {'G', 0x20a040}, {'o', 0x906030},
};

// One entry for each button that has a picture, in any order, since the lookup goes by id and not
// by position.
const struct {
    // The same number as the button's CMD_ value in ui/monwin_frame.cpp. That enum is local to its
    // file, so the numbers are repeated here by hand and both places have to change together.
    int command;
    // Top row first. A sixteenth row does not compile, but a missing one leaves a null pointer
    // that the strlen in icons() cannot take, so every picture needs all 15 rows.
    const char *rows[ICON_HEIGHT];
} pictures[] = {
    {296,  // Open
     {"................",
      "................",
      ".kkkk...........",
      "kYyyyk..........",
      "kYyyyykkkkkkk...",
      "kYyyyyyyyyyyk...",
      "kYyykkkkkkkkkkkk",
      "kYykYyyyyyyyyyk.",
      "kYykyyyyyyyyyyk.",
      "kYkYyyyyyyyyyk..",
      "kYkyyyyyyyyyyk..",
      "kkYyyyyyyyyyk...",
      "kkyyyyyyyyyyk...",
      "kkkkkkkkkkkkk...",
      "................"}},
    {297,  // Save
     {"................",
      "kkkkkkkkkkkkkkk.",
      "kbkwwwwwwwwwkbbk",
      "kbkwwwwwwwwwkbbk",
      "kbkwggggggwwkbbk",
      "kbkwwwwwwwwwkbbk",
      "kbkwggggggwwkbbk",
      "kbbkkkkkkkkkbbbk",
      "kbbbbbbbbbbbbbbk",
      "kbbkkkkkkkkkkbbk",
      "kbbklllllkkllkbk",
      "kbbklllllkkllkbk",
      "kbbklllllkkllkbk",
      ".kkkkkkkkkkkkkkk",
      "................"}},
    {298,  // Print
     {"................",
      "....kkkkkkkk....",
      "....kwwwwwwk....",
      "....kwggggwk....",
      "....kwwwwwwk....",
      "..kkkkkkkkkkkk..",
      ".kllllllllllllk.",
      ".klllllllllGGlk.",
      ".kllllllllllllk.",
      ".kggggggggggggk.",
      ".kgkwwwwwwwwkgk.",
      "..kkwggggggwkk..",
      "....kwwwwwwk....",
      "....kkkkkkkk....",
      "................"}},
    {299,  // Stop Debug
     {"................",
      ".rr..........rr.",
      ".rrr........rrr.",
      "..rrr......rrr..",
      "...rrr....rrr...",
      "....rrr..rrr....",
      ".....rrrrrr.....",
      "......rrrr......",
      ".....rrrrrr.....",
      "....rrr..rrr....",
      "...rrr....rrr...",
      "..rrr......rrr..",
      ".rrr........rrr.",
      ".rr..........rr.",
      "................"}},
    {300,  // Stop Execution
     {"................",
      "................",
      "...kkkk..kkkk...",
      "...kbbk..kbbk...",
      "...kbbk..kbbk...",
      "...kbbk..kbbk...",
      "...kbbk..kbbk...",
      "...kbbk..kbbk...",
      "...kbbk..kbbk...",
      "...kbbk..kbbk...",
      "...kbbk..kbbk...",
      "...kbbk..kbbk...",
      "...kkkk..kkkk...",
      "................",
      "................"}},
    {301,  // Current instruction
     {"................",
      "........gggggggg",
      "................",
      "..k.....gggggggg",
      "..kk............",
      "..kyk...kkkkkkkk",
      "kkkyyk..kkkkkkkk",
      "kyyyyyk.........",
      "kkkyyk..gggggggg",
      "..kyk...........",
      "..kk....gggggggg",
      "..k.............",
      "........gggggggg",
      "................",
      "................"}},
    {302,  // Step into
     {"................",
      "....k...........",
      "....k...gggggggg",
      "....k...........",
      "....k...gggggggg",
      "....k...........",
      "....k...........",
      "..kkkkk.........",
      "...kkk..kkkkkkkk",
      "....k...kkkkkkkk",
      "................",
      "........gggggggg",
      "................",
      "........gggggggg",
      "................"}},
    {303,  // Step over
     {"................",
      "...kkkkk........",
      "..k.....k.......",
      ".k.......k......",
      ".k.......k......",
      ".k.....kkkkk....",
      ".k......kkk.....",
      ".k.......k......",
      "gggggggggggg....",
      "................",
      "................",
      "kkkkkkkkkkkk....",
      "kkkkkkkkkkkk....",
      "................",
      "................"}},
    {304,  // Step until return
     {"................",
      ".......k........",
      "......kkk.......",
      ".....kkkkk......",
      ".......k........",
      ".......k........",
      "..kkk..k..kkk...",
      "..k....k....k...",
      "..k.gggggg..k...",
      "..k.........k...",
      "..k.gggggg..k...",
      "..k.........k...",
      "..kkk.....kkk...",
      "................",
      "................"}},
    {305,  // Go to cursor
     {"................",
      "...........kkk..",
      "............k...",
      "............k...",
      "......k.....k...",
      "......kk....k...",
      "kkkkkkkkk...k...",
      "kkkkkkkkkk..k...",
      "kkkkkkkkk...k...",
      "......kk....k...",
      "......k.....k...",
      "............k...",
      "............k...",
      "...........kkk..",
      "................"}},
    {306,  // Evaluate
     {"................",
      "................",
      "kk...kk.........",
      ".kk.kk..........",
      "..kkk...kkkkkk..",
      "..kkk...........",
      ".kk.kk..kkkkkk..",
      "kk...kk.........",
      "..........kkkk..",
      ".........kk..kk.",
      ".............kk.",
      "...........kk...",
      "...........kk...",
      "................",
      "...........kk..."}},
    {307,  // Evaluation window
     {"kkkkkkkkkkkkkkkk",
      "kbbbbbbbbbbbbbbk",
      "kkkkkkkkkkkkkkkk",
      "kwwwwwwwwwwwwwwk",
      "kwkwkwwwwwwwwwwk",
      "kwwkwwkkkwwwwwwk",
      "kwkwkwwwwwwwwwwk",
      "kwwwwwkkkwwwwwwk",
      "kwwwwwwwwwkkwwwk",
      "kwwwwwwwwkwwkwwk",
      "kwwwwwwwwwwkwwwk",
      "kwwwwwwwwwwwwwwk",
      "kwwwwwwwwwwkwwwk",
      "kwwwwwwwwwwwwwwk",
      "kkkkkkkkkkkkkkkk"}},
    {308,  // Register window
     {"kkkkkkkkkkkkkkkk",
      "kbbbbbbbbbbbbbbk",
      "kkkkkkkkkkkkkkkk",
      "kwwwwwwwwwwwwwwk",
      "kwkkwwkkwwkkwwwk",
      "kwwwwwwwwwwwwwwk",
      "kwrrwwrrwwrrwwwk",
      "kwwwwwwwwwwwwwwk",
      "kwkkwwkkwwkkwwwk",
      "kwwwwwwwwwwwwwwk",
      "kwrrwwrrwwrrwwwk",
      "kwwwwwwwwwwwwwwk",
      "kwwwwwwwwwwwwwwk",
      "kwwwwwwwwwwwwwwk",
      "kkkkkkkkkkkkkkkk"}},
    {309,  // Memory window
     {"kkkkkkkkkkkkkkkk",
      "kbbbbbbbbbbbbbbk",
      "kkkkkkkkkkkkkkkk",
      "kwwwwwwwwwwwwwwk",
      "kwggwkkwkkwkkwwk",
      "kwwwwwwwwwwwwwwk",
      "kwggwkkwkkwkkwwk",
      "kwwwwwwwwwwwwwwk",
      "kwggwkkwkkwkkwwk",
      "kwwwwwwwwwwwwwwk",
      "kwggwkkwkkwkkwwk",
      "kwwwwwwwwwwwwwwk",
      "kwggwkkwkkwkkwwk",
      "kwwwwwwwwwwwwwwk",
      "kkkkkkkkkkkkkkkk"}},
    {310,  // Disassembly window
     {"kkkkkkkkkkkkkkkk",
      "kbbbbbbbbbbbbbbk",
      "kkkkkkkkkkkkkkkk",
      "kwwwwwwwwwwwwwwk",
      "kwkkwkkkwwwwwwwk",
      "kwwwwwwwwwwwwwwk",
      "kwwwwwwwwwwwwwwk",
      "kbbbbbbbbbbbbbbk",
      "kwwwwwwwwwwwwwwk",
      "kwkkwkkkkwwwwwwk",
      "kwwwwwwwwwwwwwwk",
      "kwkkwkkkwwwwwwwk",
      "kwwwwwwwwwwwwwwk",
      "kwkkwkkkkkwwwwwk",
      "kkkkkkkkkkkkkkkk"}},
    {311,  // Console window
     {"kkkkkkkkkkkkkkkk",
      "kbbbbbbbbbbbbbbk",
      "kkkkkkkkkkkkkkkk",
      "kkkkkkkkkkkkkkkk",
      "kkwkkkkkkkkkkkkk",
      "kkkwkkkkkkkkkkkk",
      "kkkkwkkkkkkkkkkk",
      "kkkwkkkkkkkkkkkk",
      "kkwkkkwwwwkkkkkk",
      "kkkkkkkkkkkkkkkk",
      "kkkkkkkkkkkkkkkk",
      "kkkkkkkkkkkkkkkk",
      "kkkkkkkkkkkkkkkk",
      "kkkkkkkkkkkkkkkk",
      "kkkkkkkkkkkkkkkk"}},
    {312,  // Computer
     {"................",
      "................",
      "................",
      "................",
      "................",
      "..kkkkkkkkkkkk..",
      ".koooooooooooook",
      "kooooooooooooook",
      "kowkwkwkwkwkwkok",
      "kookwkwkwkwkwkok",
      "kowkwkwkwkwkwook",
      "kooowwwwwwwwoook",
      "kooooooooooooook",
      ".kkkkkkkkkkkkkk.",
      "................"}},
    {313,  // Drive 8
     {"................",
      "kkkkkkkkkkkkkkkk",
      "kllllllllllllllk",
      "klkkkkllgggggggk",
      "klkllkllkkkkkkkk",
      "klkllkllgggggggk",
      "klkkkklllllllllk",
      "klkllklllllllllk",
      "klkllklllllllllk",
      "klkkkklllllllllk",
      "kllllllllllllGlk",
      "kllllllllllllllk",
      "kkkkkkkkkkkkkkkk",
      "................",
      "................"}},
    {314,  // Drive 9
     {"................",
      "kkkkkkkkkkkkkkkk",
      "kllllllllllllllk",
      "klkkkkllgggggggk",
      "klkllkllkkkkkkkk",
      "klkllkllgggggggk",
      "klkkkklllllllllk",
      "kllllklllllllllk",
      "kllllklllllllllk",
      "klkkkklllllllllk",
      "kllllllllllllGlk",
      "kllllllllllllllk",
      "kkkkkkkkkkkkkkkk",
      "................",
      "................"}},
};

// A finished picture together with the storage behind it. The icon member only points into pixels,
// so a copied record would still refer to the pixels of the one it was copied from.
struct icon_t {
    int command;
    // Row after row without gaps, 16 * 15 = 240 values; the pixel at column x of row y is at y *
    // 16 + x.
    std::vector<uint32_t> pixels;
    // Stays unset until the second pass in icons().
    host_icon_t icon;
};

// Gives the pixel value for one letter by searching the palette from the start, so the first entry
// would win if a letter were listed twice.
uint32_t colour_of(char letter)
{
    for (const auto &p : palette) {
        if (p.letter == letter) {
            // The top byte 0xff makes the pixel opaque: 'r' gives 0xffd02020. It also keeps black
            // apart from transparent, as 'k' becomes 0xff000000 while '.' stays 0.
            return 0xff000000u | p.rgb;
        }
    }
    return 0;  // '.' and anything else: transparent
}

// Builds the set on the first call and returns the same vector on later ones. The reference is
// const because pointers to its elements are already in the tool bar's table.
const std::vector<icon_t> &icons(void)
{
    static std::vector<icon_t> made;
    // An empty vector means not built yet; this works as a marker because the picture table is
    // never empty.
    if (made.empty()) {
        // Room for all pictures at once, so adding them never moves the records already made.
        made.reserve(sizeof pictures / sizeof pictures[0]);
        for (const auto &p : pictures) {
            icon_t i;
            i.command = p.command;
            for (const char *row : p.rows) {
                for (int x = 0; x < ICON_WIDTH; x++) {
                    // Each row yields exactly 16 pixels whatever its length: one of 14 letters
                    // gets two transparent pixels at its right end, and letters past the sixteenth
                    // are ignored. Without this a short row would shift all rows below it.
                    i.pixels.push_back(x < static_cast<int>(std::strlen(row)) ? colour_of(row[x]) : 0);
                }
            }
            // Moving hands over the pixel buffer instead of copying 240 values; i is not used
            // again in this round.
            made.push_back(std::move(i));
        }
        // A separate pass, run when each record is in its final place and its pixels are complete,
        // so the pointers taken here stay valid.
        for (icon_t &i : made) {
            i.icon = host_icon_t{ICON_WIDTH, ICON_HEIGHT, i.pixels.data()};
        }
    }
    return made;
}

}  // namespace

// Finds the picture for a command id. The result belongs to the shared set and must not be freed;
// it stays valid while the program runs, which prepare_bars relies on when it stores it in a
// button.
const host_icon_t *monwin_toolbar_icon(int command)
{
    for (const icon_t &i : icons()) {
        if (i.command == command) {
            // The address of the element itself, which is why the loop variable has to be a
            // reference and not a copy.
            return &i.icon;
        }
    }
    // No picture has this id; the button's icon is then null, as it is for separators.
    return nullptr;
}
