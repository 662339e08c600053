# Writes a C++ source that holds the bytes of some files, so that a program carries them and
# reads nothing from disk at run time (the web page's HTML, style, script and icon):
#
#   cmake -DOUTPUT=FILE.cpp -DSYMBOL=NAME -DINPUTS="a.html|b.css" -P EmbedFiles.cmake
#
# FILE.cpp defines, in namespace varnel,
#   extern const std::pair<std::string_view, std::string_view> NAME[];  // {file name, bytes}
#   extern const std::size_t NAMECount;
# in the order of INPUTS. The build runs it again whenever one of the files changes.
if(NOT OUTPUT OR NOT SYMBOL OR NOT INPUTS)
  message(FATAL_ERROR "EmbedFiles.cmake needs OUTPUT, SYMBOL and INPUTS")
endif()

string(REPLACE "|" ";" INPUTS "${INPUTS}")
set(line "")
foreach(byte RANGE 1 16)
  string(APPEND line "[0-9a-f][0-9a-f]")
endforeach()
set(arrays "")
set(entries "")
set(index 0)
foreach(input IN LISTS INPUTS)
  get_filename_component(name ${input} NAME)
  file(READ ${input} hex HEX)
  string(LENGTH "${hex}" digits)
  if(digits EQUAL 0)
    message(FATAL_ERROR "EmbedFiles.cmake: ${input} is empty")
  endif()
  # Two hex digits a byte, 16 bytes a line.
  string(REGEX REPLACE "(${line})" "\\1\n" bytes "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${bytes}")
  string(REPLACE "\n" "\n    " bytes "${bytes}")
  string(APPEND arrays "// ${name}\nconstexpr char File${index}[] = {\n    ${bytes}};\n\n")
  string(APPEND entries "    {\"${name}\", {File${index}, sizeof File${index}}},\n")
  math(EXPR index "${index} + 1")
endforeach()

set(text "// Made by cmake/EmbedFiles.cmake from the files named below; edit those, not this.
#include <cstddef>
#include <string_view>
#include <utility>

namespace varnel {

namespace {

${arrays}}  // namespace

extern const std::pair<std::string_view, std::string_view> ${SYMBOL}[] = {
${entries}};
extern const std::size_t ${SYMBOL}Count = ${index};

}  // namespace varnel
")

# Written only when it changes, so that nothing builds again for nothing.
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE ${OUTPUT} "${text}")
