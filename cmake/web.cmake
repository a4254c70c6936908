# The WebAssembly build (the `web` preset, with Emscripten's toolchain): the platform and the
# four programs as modules of one web page, put together with the page in ${CMAKE_BINARY_DIR}/site.
#
# The generators that make sources at build time, the ROM fonts and the pack's files come from a
# native build of this project (PC_HOST_BUILD; scripts/setup web makes it first).
set(PC_HOST_BUILD "${CMAKE_SOURCE_DIR}/build" CACHE PATH
    "A native build of this project whose generators, ROM fonts and pack the web build uses")
if(NOT EXISTS ${PC_HOST_BUILD}/host-tools.cmake OR NOT EXISTS ${PC_HOST_BUILD}/romfont/romfont.cpp)
  message(FATAL_ERROR "The web build needs a native build in ${PC_HOST_BUILD} (PC_HOST_BUILD); "
                      "scripts/setup web makes one")
endif()
include(${PC_HOST_BUILD}/host-tools.cmake)
set(ROMFONT_CPP ${PC_HOST_BUILD}/romfont/romfont.cpp)
set(WEB_PACK ${PC_HOST_BUILD}/pack)

# The programs throw to end (dos_exit), so exceptions are caught in the browser too. Optimised
# across the objects at the link, each module is about a tenth smaller.
add_compile_options(-fexceptions -flto)
add_link_options(-fexceptions -flto)

set(WEB_SITE ${CMAKE_BINARY_DIR}/site)
set(WEB_DRIVE ${CMAKE_BINARY_DIR}/drive)
file(MAKE_DIRECTORY ${WEB_SITE} ${WEB_DRIVE})

# A program as a module of the page: a factory named pc_NAME in NAME.js and NAME.wasm. Its main
# loop blocks (keys, retrace, delays): Asyncify lets those waits return to the browser.
function(web_program target)
  target_link_options(${target} PRIVATE
    -sMODULARIZE=1 -sEXPORT_NAME=pc_${target} -sENVIRONMENT=web
    -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=65536 "-sASYNCIFY_IMPORTS=[pc_web_wait,pc_web_present,pc_web_run_child,pc_web_run_dos]"
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432 -sEXIT_RUNTIME=1
    "-sEXPORTED_RUNTIME_METHODS=[FS,ENV]")
endfunction()

function(web_site)
  set(children pyre2 boglenet ormapp)
  set(child_exes PYRE2.EXE BOGLENET.EXE ORMAPP.EXE)
  foreach(t ormview ${children})
    web_program(${t})
  endforeach()

  # The drive: the pack's files, and the programs ORMVIEW starts as their stamped modules (ORMVIEW
  # itself is written in by the page from the module it runs).
  file(GLOB pack_files CONFIGURE_DEPENDS ${WEB_PACK}/*)
  list(FILTER pack_files EXCLUDE REGEX "(\\.EXE|/\\.programs\\.sha256)$")
  set(drive_cmds)
  set(drive_deps ${pack_files})
  set(module_files)
  foreach(t exe IN ZIP_LISTS children child_exes)
    list(APPEND drive_cmds
      COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE_DIR:${t}>/${t}.wasm ${WEB_DRIVE}/${exe}
      COMMAND crcstamp --wasm ${t} ${WEB_DRIVE}/${exe})
    list(APPEND drive_deps ${t})
    list(APPEND module_files ${WEB_DRIVE}/${exe})
  endforeach()
  # The list of the pack's programs by content: the stamped modules (only those run).
  list(JOIN module_files "|" module_files)
  list(JOIN child_exes "|" module_names)
  list(APPEND drive_cmds
    COMMAND ${CMAKE_COMMAND} "-DFILES=${module_files}" "-DNAMES=${module_names}"
            -DOUTPUT=${WEB_DRIVE}/.programs.sha256
            -P ${CMAKE_SOURCE_DIR}/cmake/program_manifest.cmake)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/drive.stamp
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${WEB_DRIVE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${WEB_DRIVE}
    COMMAND ${CMAKE_COMMAND} -E copy ${pack_files} ${WEB_DRIVE}
    ${drive_cmds}
    COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/drive.stamp
    DEPENDS ${drive_deps}
    COMMENT "The page's drive: the pack and the programs' modules"
    VERBATIM)
  add_custom_target(web_drive DEPENDS ${CMAKE_BINARY_DIR}/drive.stamp)

  # ORMVIEW's module carries the drive (preloaded into its file system as C:).
  add_dependencies(ormview web_drive)
  target_link_options(ormview PRIVATE "SHELL:--preload-file ${WEB_DRIVE}@/C")
  set_property(TARGET ormview APPEND PROPERTY LINK_DEPENDS ${CMAKE_BINARY_DIR}/drive.stamp)

  # The site: the page, its scripts, each program's glue and module, the drive's data, the
  # module player of the page's sound (chiptune3, from npm: npm ci --prefix web) and DOSBox.
  set(page_files ${CMAKE_SOURCE_DIR}/web/index.html ${CMAKE_SOURCE_DIR}/web/page.js
                 ${CMAKE_SOURCE_DIR}/web/sound.js ${CMAKE_SOURCE_DIR}/web/zip.js
                 ${CMAKE_SOURCE_DIR}/web/dos.js)
  set(player_dir ${CMAKE_SOURCE_DIR}/web/node_modules/chiptune3)
  set(player_files ${player_dir}/chiptune3.js ${player_dir}/chiptune3.worklet.js
                   ${player_dir}/libopenmpt.worklet.js ${player_dir}/LICENSE)
  # DOSBox for the DOS programs of the drive (emulators, from npm), loaded by web/dos.js when
  # the first one starts: the API, the worker's script and its WebAssembly.
  set(dosbox_dir ${CMAKE_SOURCE_DIR}/web/node_modules/emulators)
  set(dosbox_files ${dosbox_dir}/dist/emulators.js ${dosbox_dir}/dist/wdosbox.js
                   ${dosbox_dir}/dist/wdosbox.wasm ${dosbox_dir}/LICENSE)
  foreach(f ${player_dir}/chiptune3.js ${dosbox_dir}/dist/emulators.js)
    if(NOT EXISTS ${f})
      message(FATAL_ERROR "The page's npm packages are not installed (${f}): npm ci --prefix web "
                          "(scripts/setup web does it)")
    endif()
  endforeach()
  # The licences of what the site carries: web/licenses/parts.txt lists the parts (as
  # LICENSES/README.txt), beside each licence's text.
  file(GLOB licence_texts CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/licenses/*.txt)
  list(REMOVE_ITEM licence_texts ${CMAKE_SOURCE_DIR}/web/licenses/parts.txt)
  set(site_cmds
    COMMAND ${CMAKE_COMMAND} -E make_directory ${WEB_SITE}/LICENSES
    COMMAND ${CMAKE_COMMAND} -E copy ${licence_texts} ${WEB_SITE}/LICENSES
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/web/licenses/parts.txt
            ${WEB_SITE}/LICENSES/README.txt
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/LICENSE ${WEB_SITE}/LICENSES/MIT.txt
    COMMAND ${CMAKE_COMMAND} -E copy ${player_dir}/LICENSE ${WEB_SITE}/LICENSES/chiptune3-MIT.txt
    COMMAND ${CMAKE_COMMAND} -E copy ${dosbox_dir}/LICENSE ${WEB_SITE}/LICENSES/GPL-2.0.txt)
  set(licence_files ${licence_texts} ${CMAKE_SOURCE_DIR}/web/licenses/parts.txt
                    ${CMAKE_SOURCE_DIR}/LICENSE)
  # The large files are also written precompressed (web/serve.mjs sends them).
  find_program(PC_NODE NAMES node nodejs REQUIRED)
  foreach(t ormview ${children})
    list(APPEND site_cmds COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE_DIR:${t}>/${t}.js
                                  ${WEB_SITE}/${t}.js)
  endforeach()
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/site.stamp
    COMMAND ${CMAKE_COMMAND} -E copy ${page_files} ${WEB_SITE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${WEB_SITE}/chiptune3
    COMMAND ${CMAKE_COMMAND} -E copy ${player_files} ${WEB_SITE}/chiptune3
    COMMAND ${CMAKE_COMMAND} -E make_directory ${WEB_SITE}/emulators
    COMMAND ${CMAKE_COMMAND} -E copy ${dosbox_files} ${WEB_SITE}/emulators
    ${site_cmds}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE_DIR:ormview>/ormview.wasm
            $<TARGET_FILE_DIR:ormview>/ormview.data ${WEB_SITE}
    COMMAND crcstamp --wasm ormview ${WEB_SITE}/ormview.wasm
    COMMAND ${CMAKE_COMMAND} -DSITE=${WEB_SITE} -P ${CMAKE_SOURCE_DIR}/cmake/web_size.cmake
    COMMAND ${PC_NODE} ${CMAKE_SOURCE_DIR}/web/precompress.mjs ${WEB_SITE}
    COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/site.stamp
    DEPENDS ${page_files} ${player_files} ${dosbox_files} ${licence_files} ${CMAKE_SOURCE_DIR}/cmake/web_size.cmake
            ${CMAKE_SOURCE_DIR}/web/precompress.mjs ormview
            ${children}
    COMMENT "The page in ${WEB_SITE}")
  add_custom_target(web_site ALL DEPENDS ${CMAKE_BINARY_DIR}/site.stamp)
endfunction()
