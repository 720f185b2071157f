# The Windows programs' resources: the tool's icon, an application manifest and a version
# resource in each .exe, compiled by MinGW-w64's windres from a .rc made here per program.
#
# The icon is drawn from the tool's SVG at the sizes Windows shows (rsvg-convert, icotool of
# icoutils) when CMake configures: qn520.ico for the resources and the installer, and the same
# sizes as PNG files, which the window takes as its icon (Qt reads PNG without a plugin; the
# Windows packages carry no SVG plugin).

set(QN520_PRODUCT "QN520 Programming Tool")
set(QN520_COMPANY "The QN520 tool developers")
set(QN520_ICON_SIZES 16 24 32 48 64 256)
set(QN520_ICON_DIR ${PROJECT_BINARY_DIR}/icon)
set(QN520_WINDOWS_ICON ${QN520_ICON_DIR}/qn520.ico)

find_program(QN520_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(QN520_ICOTOOL icotool REQUIRED)
set(svg ${PROJECT_SOURCE_DIR}/packaging/org.qn520.tool.svg)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${svg})
file(MAKE_DIRECTORY ${QN520_ICON_DIR})
set(QN520_ICON_PNGS)
foreach(size ${QN520_ICON_SIZES})
    set(png ${QN520_ICON_DIR}/qn520-${size}.png)
    if(NOT EXISTS ${png} OR ${svg} IS_NEWER_THAN ${png})
        execute_process(COMMAND ${QN520_RSVG_CONVERT} -w ${size} -h ${size} ${svg} -o ${png}
                        COMMAND_ERROR_IS_FATAL ANY)
    endif()
    list(APPEND QN520_ICON_PNGS ${png})
endforeach()
# The largest as PNG inside the icon, as Windows keeps it (a quarter of a megabyte less).
set(bitmaps ${QN520_ICON_PNGS})
list(POP_BACK bitmaps largest)
if(NOT EXISTS ${QN520_WINDOWS_ICON} OR ${svg} IS_NEWER_THAN ${QN520_WINDOWS_ICON})
    execute_process(COMMAND ${QN520_ICOTOOL} -c -o ${QN520_WINDOWS_ICON} ${bitmaps} -r ${largest}
                    COMMAND_ERROR_IS_FATAL ANY)
endif()

# qn520_windows_resources(<target> DESCRIPTION <text> [WINDOW]): the icon, the manifest and the
# version of <target>.exe. WINDOW: the program shows a window, whose manifest declares it aware
# of each monitor's scale (per-monitor v2), so that Windows does not stretch it blurred.
function(qn520_windows_resources target)
    cmake_parse_arguments(R "WINDOW" "DESCRIPTION" "" ${ARGN})
    set(QN520_RC_NAME ${target})
    set(QN520_RC_FILE ${target}.exe)
    set(QN520_RC_DESCRIPTION ${R_DESCRIPTION})
    set(QN520_RC_ICON ${QN520_WINDOWS_ICON})
    set(QN520_RC_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
    set(parts ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR} 0 0)
    if(PROJECT_VERSION_PATCH)
        list(REMOVE_AT parts 2)
        list(INSERT parts 2 ${PROJECT_VERSION_PATCH})
    endif()
    list(JOIN parts "," QN520_RC_VERSION_COMMAS)
    list(JOIN parts "." QN520_RC_VERSION_DOTS)
    set(QN520_RC_DPI "")
    if(R_WINDOW)
        string(CONCAT QN520_RC_DPI "\n"
            "      <dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">"
            "true/pm</dpiAware>\n"
            "      <dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
            "PerMonitorV2</dpiAwareness>")
    endif()
    configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.manifest.in
                   ${QN520_RC_MANIFEST} @ONLY)
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in ${rc} @ONLY)
    set_source_files_properties(${rc} PROPERTIES
        OBJECT_DEPENDS "${QN520_RC_MANIFEST};${QN520_WINDOWS_ICON}")
    target_sources(${target} PRIVATE ${rc})
endfunction()
