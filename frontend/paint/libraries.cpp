/*
 * Fills each function table once, on the first request, from linked functions or by symbol lookup.
 * A table is either complete or entirely null, so testing its first pointer is enough to tell
 * whether the library is usable.
 */
#include "frontend/paint/libraries.h"

#if !HAUL_PAINT_LINKED
#include <dlfcn.h>
#endif

namespace haul::frontend {
namespace {

#if HAUL_PAINT_LINKED

FontFunctions OpenFonts() {
    // The order must match the fields of FontFunctions, since the values are assigned by position.
    return {&::FT_Init_FreeType, &::FT_Done_FreeType,   &::FT_New_Face,
            &::FT_Done_Face,     &::FT_Set_Pixel_Sizes, &::FT_Load_Char};
}

PngFunctions OpenPng() {
    return {&::png_image_write_to_stdio, &::png_image_free};
}

#else

// Kept open for the rest of the run: the functions are used until the program ends.
void* Open(const char* soname) {
    // RTLD_NOW makes an unresolved symbol fail here, not at a later call.
    return dlopen(soname, RTLD_NOW | RTLD_LOCAL);
}

// F is deduced from the table's field, so the cast takes its signature from the library's header.
template <class F>
bool Find(void* library, const char* name, F& to) {
    to = reinterpret_cast<F>(dlsym(library, name));
    return to != nullptr;
}

FontFunctions OpenFonts() {
    FontFunctions f;
    void* lib = Open(HAUL_FREETYPE_SONAME);
    if (!lib) return {};
    const bool all = Find(lib, "FT_Init_FreeType", f.Init_FreeType) &&
                     Find(lib, "FT_Done_FreeType", f.Done_FreeType) &&
                     Find(lib, "FT_New_Face", f.New_Face) &&
                     Find(lib, "FT_Done_Face", f.Done_Face) &&
                     Find(lib, "FT_Set_Pixel_Sizes", f.Set_Pixel_Sizes) &&
                     Find(lib, "FT_Load_Char", f.Load_Char);
    // One missing symbol discards the whole table, including pointers already found.
    return all ? f : FontFunctions{};
}

PngFunctions OpenPng() {
    PngFunctions p;
    void* lib = Open(HAUL_PNG_SONAME);
    if (!lib) return {};
    const bool all = Find(lib, "png_image_write_to_stdio", p.image_write_to_stdio) &&
                     Find(lib, "png_image_free", p.image_free);
    return all ? p : PngFunctions{};
}

#endif

}  // namespace

const FontFunctions* FontLibrary() {
    // A failed open is remembered as an empty table and not retried.
    static const FontFunctions fonts = OpenFonts();
    return fonts.Init_FreeType ? &fonts : nullptr;
}

const PngFunctions* PngLibrary() {
    static const PngFunctions png = OpenPng();
    return png.image_write_to_stdio ? &png : nullptr;
}

}  // namespace haul::frontend
