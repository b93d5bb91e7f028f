# Every dependency is a Debian package (scripts/install-deps.sh), found through pkg-config where
# the package ships a .pc file.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

add_library(runner_deps INTERFACE)
target_link_libraries(runner_deps INTERFACE Threads::Threads ${CMAKE_DL_LIBS})

set(RUNNER_PKG_MODULES
  zlib libpng libjpeg json-c sdl2 gl egl openal freealut vorbisidec ogg libmpg123 box2d libffi)
foreach(mod IN LISTS RUNNER_PKG_MODULES)
  string(MAKE_C_IDENTIFIER "${mod}" id)
  pkg_check_modules(PKG_${id} REQUIRED IMPORTED_TARGET ${mod})
  target_link_libraries(runner_deps INTERFACE PkgConfig::PKG_${id})
endforeach()

# libX11 and its keyboard extension: NumLock, the keyboard's layout and the pointer are asked of the
# X server, where SDL does not do it or keeps a stale copy. The GL libraries load libX11 with the
# program already.
pkg_check_modules(PKG_x11 REQUIRED IMPORTED_TARGET x11)
target_link_libraries(runner_deps INTERFACE PkgConfig::PKG_x11)

# Opened with dlopen by their platform backends when first used (src/platform/library/
# Library_Dependency.h), so that start-up does not load them: only their headers are taken here.
set(RUNNER_LAZY_PKG_MODULES libcurl gtk+-3.0 spirv-cross-c-shared freetype2 fontconfig libcdio)
foreach(mod IN LISTS RUNNER_LAZY_PKG_MODULES)
  string(MAKE_C_IDENTIFIER "${mod}" id)
  pkg_check_modules(PKG_${id} REQUIRED ${mod})
  target_include_directories(runner_deps SYSTEM INTERFACE ${PKG_${id}_INCLUDE_DIRS})
  target_compile_options(runner_deps INTERFACE ${PKG_${id}_CFLAGS_OTHER})
endforeach()

# The display-settings layer's X11 backend changes the output's mode through RandR; it opens
# libXrandr (and Xlib through it) when a game first asks about modes: only the headers here.
pkg_check_modules(PKG_xrandr REQUIRED xrandr)
target_include_directories(runner_deps SYSTEM INTERFACE ${PKG_xrandr_INCLUDE_DIRS})

# giflib ships no pkg-config file.
find_library(GIF_LIBRARY gif REQUIRED)
target_link_libraries(runner_deps INTERFACE ${GIF_LIBRARY})

# glslang (the HLSL front end of the shader compiler): static libraries found one by one, since
# the package's CMake files insist on its command-line tools too. The library is built with HLSL
# support and its headers change shape with ENABLE_HLSL, so every user must see it defined.
foreach(lib glslang SPIRV HLSL MachineIndependent GenericCodeGen OGLCompiler OSDependent
            glslang-default-resource-limits SPIRV-Tools-opt SPIRV-Tools)
  string(MAKE_C_IDENTIFIER "${lib}" id)
  find_library(GLSLANG_${id}_LIBRARY NAMES lib${lib}.a ${lib} REQUIRED)
  list(APPEND GLSLANG_LIBRARIES ${GLSLANG_${id}_LIBRARY})
endforeach()
# The static libraries refer to each other in both directions.
target_link_libraries(runner_deps INTERFACE -Wl,--start-group ${GLSLANG_LIBRARIES} -Wl,--end-group)
target_compile_definitions(runner_deps INTERFACE ENABLE_HLSL)
# glslang is built without RTTI, so its classes carry no type information for the sanitizer's
# virtual-pointer check.
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/platform/shader/glslang/Shader_GlslangCompiler.cpp
                            PROPERTIES COMPILE_OPTIONS -fno-sanitize=vptr)
