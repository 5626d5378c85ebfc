# Compiler settings shared by every target of the project.

add_library(project_warnings INTERFACE)
target_compile_options(project_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual
    -Wcast-align -Wformat=2 -Wsuggest-override -Wundef
    $<$<BOOL:${KSMON_WERROR}>:-Werror>)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # Qt's logging macros are used as qCWarning(category) << ..., with the variadic part empty: standard C++20,
    # a pedantic warning under clang in C++17 (g++ does not warn).
    target_compile_options(project_warnings INTERFACE -Wno-gnu-zero-variadic-macro-arguments)
endif()

add_library(project_options INTERFACE)
target_include_directories(project_options INTERFACE "${PROJECT_SOURCE_DIR}")
target_compile_definitions(project_options INTERFACE
    QT_NO_CAST_TO_ASCII
    QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_URL_CAST_FROM_STRING
    QT_DISABLE_DEPRECATED_BEFORE=0x060400
    KSMON_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
    KSMON_VERSION_MINOR=${PROJECT_VERSION_MINOR}
    KSMON_VERSION_PATCH=${PROJECT_VERSION_PATCH}
    KSMON_VERSION_TWEAK=${PROJECT_VERSION_TWEAK}
    KSMON_FILE_VERSION="${PROJECT_VERSION}")
target_link_libraries(project_options INTERFACE project_warnings)

if(SANITIZE)
    target_compile_options(project_options INTERFACE -fsanitize=${SANITIZE} -fno-omit-frame-pointer
        -fno-sanitize-recover=all)
    target_link_options(project_options INTERFACE -fsanitize=${SANITIZE})
endif()

# ksmon_library(NAME SOURCES... LIBS... [PRIVATE_LIBS...] [TEXT_DOMAIN domain]): one static library of a
# subsystem folder. LIBS are what its headers need (passed on to its users), PRIVATE_LIBS what only its sources
# use. Its
# texts belong to TEXT_DOMAIN (default "Units"); a single file may name another one with the source property
# KSMON_TEXT_DOMAIN. The message templates are extracted by these domains (po/CMakeLists.txt), so a file keeps its
# domain wherever it moves.
function(ksmon_library name)
    cmake_parse_arguments(ARG "" "TEXT_DOMAIN" "SOURCES;LIBS;PRIVATE_LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_link_libraries(${name} PUBLIC project_options ${ARG_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
    if(NOT ARG_TEXT_DOMAIN)
        set(ARG_TEXT_DOMAIN Units)
    endif()
    set_target_properties(${name} PROPERTIES KSMON_TEXT_DOMAIN ${ARG_TEXT_DOMAIN})
    set_property(GLOBAL APPEND PROPERTY KSMON_LIBRARIES ${name})
endfunction()

if(KSMON_FUZZ)
    # Coverage for the libraries; the fuzz targets themselves link the fuzzer's main.
    target_compile_options(project_options INTERFACE -fsanitize=fuzzer-no-link)
endif()
