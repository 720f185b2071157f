# Cross-building the Windows programs (64-bit, MinGW-w64 with POSIX threads) on Linux, against
# the Windows build of Qt and the libraries that scripts/build-windows.sh unpacks into
# build/qt6-mingw64 (or QN520_WINDOWS_ROOT, where the folder lies elsewhere). Qt's moc, rcc
# and uic are the build machine's own (qt6-base-dev-tools, the same Qt version).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(DEFINED ENV{QN520_WINDOWS_ROOT})
    set(QN520_WINDOWS_ROOT "$ENV{QN520_WINDOWS_ROOT}")
else()
    get_filename_component(QN520_WINDOWS_ROOT "${CMAKE_CURRENT_LIST_DIR}/../build/qt6-mingw64"
                           ABSOLUTE)
endif()
if(NOT EXISTS "${QN520_WINDOWS_ROOT}/lib/cmake/Qt6")
    message(FATAL_ERROR "No Windows build of Qt in ${QN520_WINDOWS_ROOT}: "
                        "run scripts/build-windows.sh, which unpacks it there")
endif()

# Libraries and headers come only from the Windows folder and MinGW-w64's own; programs run on
# the build machine.
set(CMAKE_FIND_ROOT_PATH "${QN520_WINDOWS_ROOT}" /usr/x86_64-w64-mingw32)
set(CMAKE_PREFIX_PATH "${QN520_WINDOWS_ROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
set(ENV{PKG_CONFIG_LIBDIR} "${QN520_WINDOWS_ROOT}/lib/pkgconfig")
