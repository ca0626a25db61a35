# The two pages (the three programs' and the lab), built with Debian's emscripten in a folder of
# this build's own, so that the packages carry them ready to open: the .deb installs them under
# share/hopfield-recall/web, and hopfield-recall-VERSION-web.zip holds them for any system. A
# machine without emscripten cannot build them: configure with -DWEB_PAGES=OFF there, and the
# packages go without the pages.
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
