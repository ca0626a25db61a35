# The header-only libraries behind hopfield, from Debian's packages: CLI11 (libcli11-dev), Eigen
# (libeigen3-dev), nlohmann-json (nlohmann-json3-dev) and pcg-cpp (libpcg-cpp-dev). Three of them
# sit directly in /usr/include, which the Windows and WebAssembly compilers must never see as a
# whole (its glibc headers are not theirs); so each library's own files are copied into the build
# folder, and only those folders are added, in every build alike. The packages not installed are
# listed in HEADER_LIBRARIES_MISSING.
set(HEADER_LIBRARY_DIRS)
set(HEADER_LIBRARIES_MISSING)
function(stage_header_library name package)
  set(into ${CMAKE_BINARY_DIR}/headers/${name})
  foreach(item ${ARGN})
    if(NOT EXISTS ${item})
      set(HEADER_LIBRARIES_MISSING ${HEADER_LIBRARIES_MISSING} ${package} PARENT_SCOPE)
      return()
    endif()
    file(COPY ${item} DESTINATION ${into})
  endforeach()
  set(HEADER_LIBRARY_DIRS ${HEADER_LIBRARY_DIRS} ${into} PARENT_SCOPE)
endfunction()

stage_header_library(cli11 libcli11-dev /usr/include/CLI)
stage_header_library(nlohmann-json nlohmann-json3-dev /usr/include/nlohmann)
stage_header_library(pcg libpcg-cpp-dev /usr/include/pcg_random.hpp /usr/include/pcg_extras.hpp /usr/include/pcg_uint128.hpp)
if(EXISTS /usr/include/eigen3/Eigen/Dense)
  list(APPEND HEADER_LIBRARY_DIRS /usr/include/eigen3)  # Eigen has a folder of its own already
else()
  list(APPEND HEADER_LIBRARIES_MISSING libeigen3-dev)
endif()
