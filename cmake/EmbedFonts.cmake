# Writes a C++ source that carries font files as byte arrays and hands them to the kit.
# Run as a script: cmake -DOUTPUT=file.cpp -DFACES="Face=path|Face=path" -P EmbedFonts.cmake
# where Face is a name of kit::FontFace.
set(arrays "")
set(table "")
set(index 0)
string(REPLACE "|" ";" faces "${FACES}")
foreach(pair IN LISTS faces)
  string(REPLACE "=" ";" parts "${pair}")
  list(GET parts 0 face)
  list(GET parts 1 path)
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Lines of 32 bytes keep the generated file readable by editors and diff tools.
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
  get_filename_component(name "${path}" NAME)
  string(APPEND arrays "// ${name}\nconst unsigned char face${index}[${size}] = {\n${bytes}};\n\n")
  string(APPEND table "    {kit::FontFace::${face}, face${index}, sizeof face${index}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.new"
"// Generated at build time from the font files of the self-contained build.
#include \"entry/carried_fonts.h\"

namespace {

${arrays}const kit::EmbeddedFace faces[] = {
${table}};

}  // namespace

std::span<const kit::EmbeddedFace> carriedFonts() {
  return faces;
}
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
