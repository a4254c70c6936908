# crcstamp_target(target): after every link of `target`, append the self-check value to its
# executable. Call it before any POST_BUILD step that copies the executable, so the copy is the
# stamped file (POST_BUILD commands run in the order they were added).
function(crcstamp_target target)
  if(EMSCRIPTEN)
    return()  # the web build stamps the program's module as it puts it on the site
  endif()
  add_dependencies(${target} crcstamp)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND $<TARGET_FILE:crcstamp> $<TARGET_FILE:${target}>
    COMMENT "Stamping the self-check value into ${target}"
    VERBATIM)
endfunction()
