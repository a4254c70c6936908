# Prints the page's total transfer: every file of the site (cmake -DSITE=folder -P web_size.cmake).
# DOSBox (emulators/) is fetched only when a DOS program starts: its files are counted apart.
file(GLOB_RECURSE files RELATIVE ${SITE} ${SITE}/*)
list(FILTER files EXCLUDE REGEX "\\.(gz|br)$")  # the copies web/precompress.mjs writes
set(total 0)
set(later 0)
set(lines "")
foreach(f ${files})
  file(SIZE ${SITE}/${f} size)
  if(f MATCHES "^emulators/")
    math(EXPR later "${later} + ${size}")
  else()
    math(EXPR total "${total} + ${size}")
  endif()
  string(APPEND lines "  ${f}: ${size} bytes\n")
endforeach()
math(EXPR kib "(${total} + 512) / 1024")
math(EXPR later_kib "(${later} + 512) / 1024")
message("The page's files:\n${lines}The page's total transfer: ${total} bytes (${kib} KiB), "
        "and ${later} bytes (${later_kib} KiB) of DOSBox when a DOS program starts")
