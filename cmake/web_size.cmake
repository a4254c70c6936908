# Prints the page's total transfer: every file of the site (cmake -DSITE=folder -P web_size.cmake).
file(GLOB_RECURSE files RELATIVE ${SITE} ${SITE}/*)
list(FILTER files EXCLUDE REGEX "\\.(gz|br)$")  # the copies web/precompress.mjs writes
set(total 0)
set(lines "")
foreach(f ${files})
  file(SIZE ${SITE}/${f} size)
  math(EXPR total "${total} + ${size}")
  string(APPEND lines "  ${f}: ${size} bytes\n")
endforeach()
math(EXPR kib "(${total} + 512) / 1024")
message("The page's files:\n${lines}The page's total transfer: ${total} bytes (${kib} KiB)")
