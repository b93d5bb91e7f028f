# Every dependency is a Debian package (scripts/install-deps.sh), found through pkg-config where
# the package ships a .pc file.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

add_library(runner_deps INTERFACE)
target_link_libraries(runner_deps INTERFACE Threads::Threads ${CMAKE_DL_LIBS})

set(RUNNER_PKG_MODULES
  zlib libpng libjpeg json-c sdl2 gl egl openal freealut vorbisidec ogg libmpg123 box2d libcurl
  libffi gtk+-3.0 spirv-cross-c-shared freetype2 fontconfig)
foreach(mod IN LISTS RUNNER_PKG_MODULES)
  string(MAKE_C_IDENTIFIER "${mod}" id)
  pkg_check_modules(PKG_${id} REQUIRED IMPORTED_TARGET ${mod})
  target_link_libraries(runner_deps INTERFACE PkgConfig::PKG_${id})
endforeach()

# giflib ships no pkg-config file.
find_library(GIF_LIBRARY gif REQUIRED)
target_link_libraries(runner_deps INTERFACE ${GIF_LIBRARY})
