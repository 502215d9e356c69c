// FreeType and libpng, the painter's two outside libraries, opened the first time a text or a
// picture needs them: a program that links the painter but draws nothing (`haul run`) starts
// without loading either. Where the build links them instead (no dynamic loader, as in a
// browser), the same tables point at the linked functions.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

namespace haul::frontend {

struct FontFunctions {
    decltype(&::FT_Init_FreeType) Init_FreeType = nullptr;
    decltype(&::FT_Done_FreeType) Done_FreeType = nullptr;
    decltype(&::FT_New_Face) New_Face = nullptr;
    decltype(&::FT_Done_Face) Done_Face = nullptr;
    decltype(&::FT_Set_Pixel_Sizes) Set_Pixel_Sizes = nullptr;
    decltype(&::FT_Load_Char) Load_Char = nullptr;
};

struct PngFunctions {
    decltype(&::png_image_write_to_stdio) image_write_to_stdio = nullptr;
    decltype(&::png_image_free) image_free = nullptr;
};

// Null when the library cannot be opened: then text is not drawn, or a picture not written.
const FontFunctions* FontLibrary();
const PngFunctions* PngLibrary();

}  // namespace haul::frontend
