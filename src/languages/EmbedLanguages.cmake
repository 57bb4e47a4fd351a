# Writes the program's built-in language table: every language file of SOURCE_DIR, English
# first, without comments and blank lines, each ended by a form feed, compressed with the
# zstd tool at its strongest level into a C++ array in OUTPUT. The same files give the same
# bytes, so every build of the program is the same file.
file(GLOB files "${SOURCE_DIR}/*.lang")
list(SORT files)
list(REMOVE_ITEM files "${SOURCE_DIR}/en.lang")
list(PREPEND files "${SOURCE_DIR}/en.lang")
string(ASCII 12 separator)
set(table "")
foreach(file IN LISTS files)
    file(READ "${file}" text)
    string(REPLACE "\r" "" text "\n${text}")
    string(REGEX REPLACE "\n#[^\n]*" "" text "${text}")
    string(REGEX REPLACE "\n+" "\n" text "${text}")
    string(REGEX REPLACE "^\n" "" text "${text}")
    string(APPEND table "${text}${separator}")
endforeach()
file(WRITE "${OUTPUT}.txt" "${table}")
execute_process(COMMAND "${ZSTD}" -q -f --ultra -22 --no-check "${OUTPUT}.txt" -o "${OUTPUT}.zst"
                RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "zstd could not compress the language table")
endif()
file(READ "${OUTPUT}.zst" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}" "// Made by EmbedLanguages.cmake from the language files.
#include \"languages/BuiltInLanguages.h\"

namespace kolvane {
namespace {
constexpr unsigned char kTable[${size}] = {
${bytes}};
}  // namespace

std::string_view CompressedLanguageTable() {
    return {reinterpret_cast<const char*>(kTable), sizeof kTable};
}

}  // namespace kolvane
")
