# The two pages (the three programs' and the lab), built with Debian's emscripten in a folder of
# this build's own, so that the packages carry them ready to open: the .deb installs them under
# share/hopfield-recall/web, and hopfield-recall-VERSION-web.zip holds them for any system. A
# machine without emscripten cannot build them: configure with -DWEB_PAGES=OFF there, and the
# packages go without the pages.
# WEB_PAGES_FROM names a finished web build of the same sources (emcmake cmake -S . -B build-web;
# cmake --build build-web) whose pages are taken as they are, where they would otherwise be built
# a second time (CI builds and tests them first).
set(WEB_PAGES_FROM "" CACHE PATH "A finished web build whose pages the packages take, instead of building them again")
if(WEB_PAGES_FROM)
  if(NOT EXISTS ${WEB_PAGES_FROM}/web/lab.html OR NOT EXISTS ${WEB_PAGES_FROM}/web/hopfield.js)
    message(FATAL_ERROR "WEB_PAGES_FROM: ${WEB_PAGES_FROM} holds no finished web build (its web/ has no lab.html and hopfield.js)")
  endif()
  set(web_build ${WEB_PAGES_FROM})
  add_custom_target(web_pages)
else()
  find_program(EMCMAKE_COMMAND emcmake)
  if(NOT EMCMAKE_COMMAND)
    message(FATAL_ERROR "WEB_PAGES needs Debian's emscripten (apt-get install emscripten), or -DWEB_PAGES=OFF")
  endif()
  include(ExternalProject)
  set(web_build ${CMAKE_BINARY_DIR}/web-pages)
  ExternalProject_Add(web_pages
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${web_build}
    CONFIGURE_COMMAND ${EMCMAKE_COMMAND} ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR} -B ${web_build}
                      -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${web_build} --parallel 2
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
endif()

set(folder hopfield-recall-${PROJECT_VERSION}-web)
set(WEB_ZIP ${CMAKE_BINARY_DIR}/${folder}.zip)
add_custom_target(web_zip ALL
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${folder}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${web_build}/web ${folder}
  COMMAND ${CMAKE_COMMAND} -E tar cf ${folder}.zip --format=zip ${folder}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${folder}
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  DEPENDS web_pages
  COMMENT "The pages as ${folder}.zip")
# run.js, the console runner, stays out: the package has the native programs.
install(DIRECTORY ${web_build}/web/ DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/hopfield-recall/web PATTERN run.js EXCLUDE)
