// The 320 x 200 graphics screen as one picture of real pixels, each screen pixel a square of
// `scale` x `scale`: in sixel graphics or in the kitty graphics protocol. Used by the curses
// presentation on terminals that said they show such pictures.
#pragma once

#include <array>
#include <string>

#include "display/graphics.h"

namespace torven::terminal {

/// Appends a sixel picture of the screen: one colour register per palette colour used. With a
/// `cellHeight` (pixels of a text row; 0 when unknown) the picture goes on in colour 0 to the end
/// of its last text row, so that no terminal paints the rest of that row in a colour of its own.
void EncodeSixel(const display::Graphics& graphics, int scale, int cellHeight, std::string& out);

/// The ids of the kitty pictures, in two pairs: the pictures of one maker take turns within a
/// pair, so that a new picture is placed before the one it replaces goes and the terminal never
/// shows neither.
inline constexpr std::array<int, 4> kKittyImages = {31, 32, 33, 34};

/// The id that takes turns with `image`: 31 with 32, 33 with 34.
int OtherKittyImage(int image);

/// Appends a kitty graphics picture of the screen (an indexed PNG file in pieces of 4096 bytes)
/// placed as image `image` (one of kKittyImages), then the deletion of every other image.
void EncodeKitty(const display::Graphics& graphics, int scale, int image, std::string& out);

/// Appends the deletion of every kitty image, with its data.
void DeleteKittyImages(std::string& out);

/// The largest whole scale at which the screen fits into `pixelWidth` x `pixelHeight`; 0 when
/// not even the screen's own size fits.
int WholeScale(int pixelWidth, int pixelHeight);

}  // namespace torven::terminal
