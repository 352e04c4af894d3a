#include "kit/fonts.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace kit {

namespace {

// The carried faces in use: none where the machine has a font configuration.
std::vector<EmbeddedFace> carried;
std::map<FontFace, cairo_font_face_t*> opened;

#if defined(__SANITIZE_ADDRESS__)
// cairo and fontconfig keep the fonts they opened until the process ends; the leak checker of
// the sanitizer build would count them, so they are handed back at exit.
void releaseFontCaches() {
  cairo_debug_reset_static_data();
  FcFini();
}
#endif

bool fileExists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The cairo face of a carried font file, opened once from memory.
cairo_font_face_t* carriedFace(FontFace face) {
  static FT_Library library = nullptr;
  auto found = opened.find(face);
  if (found != opened.end()) return found->second;
  cairo_font_face_t* result = nullptr;
  if (library != nullptr || FT_Init_FreeType(&library) == 0) {
    const EmbeddedFace* file = nullptr;
    for (const EmbeddedFace& candidate : carried) {
      if (candidate.face == face) file = &candidate;
    }
    // A face without a file of its own is set in the first carried face.
    if (file == nullptr) file = &carried.front();
    FT_Face ftFace = nullptr;
    if (FT_New_Memory_Face(library, file->data, static_cast<FT_Long>(file->size), 0, &ftFace) ==
        0) {
      result = cairo_ft_font_face_create_for_ft_face(ftFace, 0);
      // cairo does not own the FreeType face: it is closed with the last use of the cairo face.
      static const cairo_user_data_key_t ownerKey{};
      cairo_font_face_set_user_data(result, &ownerKey, ftFace,
                                    [](void* owned) { FT_Done_Face(static_cast<FT_Face>(owned)); });
    }
  }
  opened[face] = result;
  return result;
}

}  // namespace

void useEmbeddedFaces(std::span<const EmbeddedFace> faces) {
  // Elsewhere a self-contained build sets its texts with the machine's fonts, as the others do.
  for (auto& [face, cairoFace] : opened) cairo_font_face_destroy(cairoFace);
  opened.clear();
  carried.clear();
  if (!fontConfigurationFound()) carried.assign(faces.begin(), faces.end());
}

bool fontConfigurationFound() {
  // fontconfig's own order: FONTCONFIG_FILE names the file; otherwise fonts.conf in
  // FONTCONFIG_PATH or in the folder the library was built for.
  if (const char* file = std::getenv("FONTCONFIG_FILE"); file != nullptr && *file != '\0') {
    std::string path = file;
    if (path.front() != '/') {
      const char* folder = std::getenv("FONTCONFIG_PATH");
      path = std::string(folder != nullptr && *folder != '\0' ? folder : "/etc/fonts") + "/" + path;
    }
    return fileExists(path);
  }
  if (const char* folder = std::getenv("FONTCONFIG_PATH"); folder != nullptr && *folder != '\0') {
    if (fileExists(std::string(folder) + "/fonts.conf")) return true;
  }
  return fileExists("/etc/fonts/fonts.conf");
}

void selectFace(cairo_t* cr, FontFace face) {
#if defined(__SANITIZE_ADDRESS__)
  static const bool releaseRegistered = std::atexit(releaseFontCaches) == 0;
  (void)releaseRegistered;
#endif
  if (!carried.empty()) {
    if (cairo_font_face_t* carried = carriedFace(face)) {
      cairo_set_font_face(cr, carried);
      return;
    }
  }
  std::string family(fontFamily(face));
  cairo_select_font_face(cr, family.c_str(), CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
}

std::string_view fontFamily(FontFace face) {
  // Nimbus Sans has Helvetica's metrics; the narrow face must be asked for by its own family
  // name, because fontconfig reads "Helvetica-Narrow" as Helvetica at size "Narrow".
  switch (face) {
    case FontFace::HelveticaNarrow:
      return "Nimbus Sans Narrow";
    case FontFace::Sans:
    case FontFace::Helvetica:
      break;
  }
  return "Nimbus Sans";
}

}  // namespace kit
