# Writes the list of a pack's programs by content: one line "SHA256  NAME" per program that
# exists, NAME as given (a path relative to the list's folder), in the format of sha256sum.
#
#   cmake -DOUTPUT=LIST -DFILES="F1|F2" -DNAMES="N1|N2" -P program_manifest.cmake
string(REPLACE "|" ";" FILES "${FILES}")
string(REPLACE "|" ";" NAMES "${NAMES}")
set(text "")
foreach(file name IN ZIP_LISTS FILES NAMES)
  if(EXISTS "${file}")
    file(SHA256 "${file}" sum)
    string(APPEND text "${sum}  ${name}\n")
  endif()
endforeach()
file(WRITE "${OUTPUT}.tmp" "${text}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
