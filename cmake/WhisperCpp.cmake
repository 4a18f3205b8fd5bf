# whisper.cpp and ggml for Parlo, as the target parlo_whisper.
#
# PARLO_SYSTEM_WHISPER  AUTO (default): the system's whisper.cpp when pkg-config finds release
#                       1.8.3 or later with its ggml, otherwise the bundled source release.
#                       ON: the system's or fail. OFF: always the bundled source release.
# PARLO_WHISPER_SOURCE  a whisper.cpp source tree to build instead of the pinned release
#                       (third_party/whisper.cpp.pin, fetched into the build tree).
#
# The bundled build is installed privately under lib/parlo/, with ggml's CPU back-end built
# once per x86-64 processor family and the best one for the running processor chosen at start,
# as Debian builds it; the Vulkan back-end is built where glslc and the Vulkan headers are
# found (PARLO_WHISPER_VULKAN), BLAS only on request (PARLO_WHISPER_BLAS).

set(PARLO_SYSTEM_WHISPER AUTO CACHE STRING "Use the system's whisper.cpp: AUTO, ON or OFF")
set_property(CACHE PARLO_SYSTEM_WHISPER PROPERTY STRINGS AUTO ON OFF)
set(PARLO_WHISPER_SOURCE "" CACHE PATH "A whisper.cpp source tree to build instead of the pinned release")
set(PARLO_WHISPER_VULKAN AUTO CACHE STRING "Build ggml's Vulkan back-end: AUTO, ON or OFF")
option(PARLO_WHISPER_BLAS "Build ggml's BLAS back-end (OpenBLAS)" OFF)
set(PARLO_PRIVATE_LIBDIR lib/parlo)

add_library(parlo_whisper INTERFACE)

if(NOT PARLO_SYSTEM_WHISPER STREQUAL "OFF" AND PARLO_WHISPER_SOURCE STREQUAL "")
  pkg_check_modules(SYSTEM_WHISPER IMPORTED_TARGET whisper>=1.8.3 ggml)
  if(SYSTEM_WHISPER_FOUND)
    message(STATUS "whisper.cpp: the system's, ${SYSTEM_WHISPER_whisper_VERSION}")
    target_link_libraries(parlo_whisper INTERFACE PkgConfig::SYSTEM_WHISPER)
    # The Parakeet engine only where the system's whisper.cpp ships it (a header and a library).
    find_path(PARLO_SYSTEM_PARAKEET_INCLUDE parakeet.h HINTS ${SYSTEM_WHISPER_INCLUDE_DIRS})
    find_library(PARLO_SYSTEM_PARAKEET_LIBRARY parakeet HINTS ${SYSTEM_WHISPER_LIBRARY_DIRS})
    if(PARLO_SYSTEM_PARAKEET_INCLUDE AND PARLO_SYSTEM_PARAKEET_LIBRARY)
      target_link_libraries(parlo_whisper INTERFACE ${PARLO_SYSTEM_PARAKEET_LIBRARY})
      target_include_directories(parlo_whisper INTERFACE ${PARLO_SYSTEM_PARAKEET_INCLUDE})
      target_compile_definitions(parlo_whisper INTERFACE PARLO_HAVE_PARAKEET)
      set(PARLO_HAVE_PARAKEET ON)
    else()
      message(STATUS "whisper.cpp: the system's has no Parakeet engine; the Parakeet models are absent from this build")
      set(PARLO_HAVE_PARAKEET OFF)
    endif()
    set(PARLO_WHISPER_BUNDLED OFF)
    return()
  elseif(PARLO_SYSTEM_WHISPER STREQUAL "ON")
    message(FATAL_ERROR "PARLO_SYSTEM_WHISPER=ON, but pkg-config finds no whisper 1.8.3 or later with ggml")
  endif()
endif()

set(PARLO_WHISPER_BUNDLED ON)
if(PARLO_WHISPER_SOURCE STREQUAL "")
  set(whisper_source ${CMAKE_BINARY_DIR}/_deps/whisper.cpp)
  execute_process(COMMAND ${CMAKE_SOURCE_DIR}/tools/fetch-whisper.sh ${whisper_source}
    RESULT_VARIABLE fetched)
  if(NOT fetched EQUAL 0)
    message(FATAL_ERROR "whisper.cpp: the source release is missing (see above)")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/third_party/whisper.cpp.pin)
else()
  set(whisper_source ${PARLO_WHISPER_SOURCE})
  if(NOT EXISTS ${whisper_source}/include/whisper.h)
    message(FATAL_ERROR "PARLO_WHISPER_SOURCE=${whisper_source} holds no whisper.cpp source tree")
  endif()
endif()

set(vulkan ${PARLO_WHISPER_VULKAN})
if(vulkan STREQUAL "AUTO")
  find_package(Vulkan QUIET COMPONENTS glslc)
  find_package(SPIRV-Headers CONFIG QUIET)
  if(Vulkan_FOUND AND Vulkan_glslc_FOUND AND SPIRV-Headers_FOUND)
    set(vulkan ON)
  else()
    set(vulkan OFF)
    message(STATUS "whisper.cpp: no Vulkan back-end (glslc, the Vulkan or the SPIR-V headers are missing)")
  endif()
endif()

# Options of whisper.cpp and ggml, for their directories only.
function(parlo_build_whisper source vulkan)
  set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)
  set(BUILD_SHARED_LIBS ON)
  set(GGML_BACKEND_DL ON)
  set(GGML_NATIVE OFF)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|aarch64|arm64")
    set(GGML_CPU_ALL_VARIANTS ON)
  endif()
  set(GGML_VULKAN ${vulkan})
  set(GGML_BLAS ${PARLO_WHISPER_BLAS})
  set(GGML_BLAS_VENDOR OpenBLAS)
  set(GGML_OPENMP OFF)
  set(GGML_CCACHE OFF)
  set(WHISPER_BUILD_TESTS OFF)
  set(WHISPER_BUILD_EXAMPLES OFF)
  set(WHISPER_BUILD_SERVER OFF)
  set(WHISPER_ALL_WARNINGS OFF)
  set(GGML_ALL_WARNINGS OFF)
  set(GGML_BUILD_TESTS OFF)
  set(GGML_BUILD_EXAMPLES OFF)
  set(CMAKE_BUILD_TYPE Release)
  # The same release compiles the same way in every checkout: with ccache, a second build tree
  # (CI's fresh clone, a sanitizer build) takes it from the cache.
  find_program(PARLO_CCACHE ccache)
  if(PARLO_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_BINARY_DIR} ${PARLO_CCACHE})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_C_COMPILER_LAUNCHER})
  endif()
  # The private libraries and ggml's back-end plug-ins in one folder, as installed.
  set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${PARLO_PRIVATE_LIBDIR})
  add_subdirectory(${source} ${CMAKE_BINARY_DIR}/_deps/whisper.cpp-build EXCLUDE_FROM_ALL SYSTEM)
endfunction()
parlo_build_whisper(${whisper_source} ${vulkan})

# Every library of the build, the back-end plug-ins included.
function(parlo_collect_libraries dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  set(found)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
      list(APPEND found ${t})
    endif()
  endforeach()
  foreach(sub IN LISTS subdirs)
    parlo_collect_libraries(${sub} sub_found)
    list(APPEND found ${sub_found})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
parlo_collect_libraries(${whisper_source} PARLO_WHISPER_LIBRARIES)

foreach(lib IN LISTS PARLO_WHISPER_LIBRARIES)
  set_target_properties(${lib} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${PARLO_PRIVATE_LIBDIR}
    INSTALL_RPATH "$ORIGIN")
endforeach()
target_link_libraries(parlo_whisper INTERFACE whisper ggml ggml-base)
# whisper.cpp's own Parakeet engine, a second library of the same release.
if(TARGET parakeet)
  target_link_libraries(parlo_whisper INTERFACE parakeet)
  target_compile_definitions(parlo_whisper INTERFACE PARLO_HAVE_PARAKEET)
  set(PARLO_HAVE_PARAKEET ON)
else()
  message(STATUS "whisper.cpp: this source tree has no Parakeet engine; the Parakeet models are absent from this build")
  set(PARLO_HAVE_PARAKEET OFF)
endif()
# The plug-ins are loaded at run time, not linked: whatever links whisper.cpp needs them built.
add_custom_target(parlo_whisper_plugins DEPENDS ${PARLO_WHISPER_LIBRARIES})
add_dependencies(parlo_whisper parlo_whisper_plugins)
target_compile_definitions(parlo_whisper INTERFACE PARLO_BUNDLED_GGML)
