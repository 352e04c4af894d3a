// Where the page's faces come from: a self-contained build's carried font files on a machine
// without a font configuration, fontconfig elsewhere. The carried faces must set the same glyphs
// as the machine's fonts, Greek letters included.
#include <cairo.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "kit/fonts.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes. A missing or unreadable file gives an empty string, which the
// tests check before they use it.
std::string fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The pixels of a text set in the face, black on white, unhinted as the kit sets it.
std::vector<unsigned char> textPixels(kit::FontFace face, const char* utf8,
                                      cairo_font_type_t* type = nullptr) {
  // An A8 surface keeps only coverage, one byte per pixel and zero where nothing is drawn. anyInk
  // and the byte-for-byte comparison rely on this.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 240, 60);
  cairo_t* cr = cairo_create(surface);
  cairo_font_options_t* options = cairo_font_options_create();
  // Metrics and outline hinting are both off, so glyphs are placed only from the outlines and the
  // machine's and the carried renderings can match exactly.
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  kit::selectFace(cr, face);
  // The type is read after selectFace and before drawing. It tells whether the kit picked the face
  // by family name (the toy type) or from font data.
  if (type != nullptr) *type = cairo_font_face_get_type(cairo_get_font_face(cr));
  cairo_set_font_size(cr, 40);
  cairo_move_to(cr, 4, 44);
  cairo_show_text(cr, utf8);
  cairo_surface_flush(surface);
  // Copies stride times height bytes, row padding included. Renderings on surfaces of the same
  // format and width therefore compare as whole buffers.
  const unsigned char* data = cairo_image_surface_get_data(surface);
  std::vector<unsigned char> pixels(data, data + cairo_image_surface_get_stride(surface) *
                                                     cairo_image_surface_get_height(surface));
  // The surface is destroyed only after the copy, since data points into its memory.
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return pixels;
}

// Returns at the first pixel with any coverage. An all-zero buffer means nothing was drawn.
bool anyInk(const std::vector<unsigned char>& pixels) {
  for (unsigned char p : pixels) {
    if (p != 0) return true;
  }
  return false;
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  // The old value is saved before the change. A null value unsets the variable instead of setting
  // it to an empty string.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  // Restores the state from before the constructor: the saved value if there was one, otherwise
  // the variable is removed.
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only a pointer to the caller's string is kept, so that string must outlive the object; the
  // tests pass literals.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(KitFonts, CarriedFacesSetTheGlyphsOfTheMachinesFontsGreekIncluded) {
  const std::string sans = fileBytes(fs::path(KIT_TEST_FONT_DIR) / "NimbusSans-Regular.otf");
  const std::string narrow =
      fileBytes(fs::path(KIT_TEST_FONT_DIR) / "NimbusSansNarrow-Regular.otf");
  ASSERT_FALSE(sans.empty());
  ASSERT_FALSE(narrow.empty());
  // The kit gets pointers into sans and narrow, so both strings must stay alive until
  // useEmbeddedFaces({}) below drops the carried faces.
  const kit::EmbeddedFace files[] = {
      {kit::FontFace::Helvetica, reinterpret_cast<const unsigned char*>(sans.data()), sans.size()},
      {kit::FontFace::HelveticaNarrow, reinterpret_cast<const unsigned char*>(narrow.data()),
       narrow.size()}};
  // U+4E00 is in neither face: it shows the missing glyph (a box or nothing).
  const char* const texts[] = {"V (cm\xC2\xB3)", "\xCE\xB2", "\xCE\xB1\xCE\xB3\xCE\xBC",
                               "\xE4\xB8\x80"};
  // Sans has no entry of its own in files, yet its carried rendering is still compared with the
  // machine's.
  const kit::FontFace faces[] = {kit::FontFace::Sans, kit::FontFace::Helvetica,
                                 kit::FontFace::HelveticaNarrow};

  // Both vectors are filled face by face, with the texts as the inner loop. Entry i is text i % 4
  // of face i / 4, so the 12 entries of each vector line up one to one.
  std::vector<std::vector<unsigned char>> machine, carried;
  for (kit::FontFace face : faces) {
    // Rendered first, with no carried faces and the machine's configuration in force.
    for (const char* text : texts) machine.push_back(textPixels(face, text));
  }
  {
    // Pointing FONTCONFIG_FILE at a file that doesn't exist makes the machine look unconfigured,
    // so the kit should take the carried data.
    ScopedEnv noConfiguration("FONTCONFIG_FILE", "/nonexistent/fonts.conf");
    kit::useEmbeddedFaces(files);
    for (kit::FontFace face : faces) {
      for (const char* text : texts) {
        cairo_font_type_t type{};
        carried.push_back(textPixels(face, text, &type));
        // A face chosen by family name would be fontconfig's, not the carried file.
        EXPECT_NE(type, CAIRO_FONT_TYPE_TOY);
      }
    }
    // The carried faces are cleared inside the block, before the variable comes back, so the next
    // test starts from the machine's fonts.
    kit::useEmbeddedFaces({});
  }
  for (std::size_t i = 0; i < carried.size(); ++i) {
    SCOPED_TRACE(std::string(texts[i % std::size(texts)]) + " in face " +
                 std::to_string(i / std::size(texts)));
    // Position 3 in each face's group is the text found in neither face, which may draw nothing,
    // so only the other texts must show ink.
    if (i % std::size(texts) != 3) {
      EXPECT_TRUE(anyInk(carried[i]));
    }
    EXPECT_TRUE(carried[i] == machine[i]);
  }
  for (std::size_t face = 0; face < std::size(faces); ++face) {
    const std::size_t row = face * std::size(texts);
    // If the carried face lacked the second text's glyph, it would render exactly like the fourth
    // text, the missing glyph.
    EXPECT_NE(carried[row + 1], carried[row + 3]) << "beta drawn as the missing glyph";
  }
}

TEST(KitFonts, CarriedFacesAreLeftAsideWhereTheMachineHasAFontConfiguration) {
  const std::string sans = fileBytes(fs::path(KIT_TEST_FONT_DIR) / "NimbusSans-Regular.otf");
  const kit::EmbeddedFace files[] = {
      {kit::FontFace::Helvetica, reinterpret_cast<const unsigned char*>(sans.data()), sans.size()}};
  // The process id in the folder name keeps concurrent runs from sharing a folder.
  const fs::path folder = fs::temp_directory_path() / ("kit_fonts_" + std::to_string(getpid()));
  fs::create_directories(folder);
  // An empty but well-formed configuration is enough for the kit to count a configuration as
  // found.
  std::ofstream(folder / "fonts.conf") << "<fontconfig/>\n";
  struct Case {
    const char* file;    // FONTCONFIG_FILE
    const char* folder;  // FONTCONFIG_PATH
    bool found;
  };
  const std::string conf = (folder / "fonts.conf").string();
  const std::string missing = (folder / "missing.conf").string();
  // Covers an absolute file that exists and one that doesn't, a bare name looked up in
  // FONTCONFIG_PATH that exists and one that doesn't, and FONTCONFIG_PATH alone, where the
  // folder's fonts.conf counts as found.
  const Case cases[] = {{conf.c_str(), nullptr, true},
                        {missing.c_str(), nullptr, false},
                        {"fonts.conf", folder.c_str(), true},
                        {"missing.conf", folder.c_str(), false},
                        {nullptr, folder.c_str(), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file ? c.file : "-") + " " + (c.folder ? c.folder : "-"));
    ScopedEnv file("FONTCONFIG_FILE", c.file);
    ScopedEnv path("FONTCONFIG_PATH", c.folder);
    EXPECT_EQ(kit::fontConfigurationFound(), c.found);
    kit::useEmbeddedFaces(files);
    cairo_font_type_t type{};
    textPixels(kit::FontFace::Helvetica, "H", &type);
    // With a configuration found, the carried face is left aside and the face is chosen by family
    // name, which cairo reports as the toy type. Without one, the carried data is used.
    EXPECT_EQ(type == CAIRO_FONT_TYPE_TOY, c.found);
    kit::useEmbeddedFaces({});
  }
  fs::remove_all(folder);
}

}  // namespace
