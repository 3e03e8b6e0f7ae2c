# Compiler settings shared by every target of ours.
function(project_settings target)
    target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII QT_USE_QSTRINGBUILDER)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# add_gzipped(<target> <files...>): a target, built by default, that compresses each of the files (made
# in the build tree) into <file>.gz beside it, as Debian wants manual pages and changelogs: gzip -9n,
# so that no name or time stamp goes in and every build gives the same bytes.
function(add_gzipped target)
    find_program(GZIP_PROGRAM gzip REQUIRED)
    set(outputs)
    foreach(file ${ARGN})
        get_filename_component(dir ${file} DIRECTORY)
        get_filename_component(name ${file} NAME)
        add_custom_command(OUTPUT ${file}.gz
            COMMAND ${GZIP_PROGRAM} -9nkf ${name}
            DEPENDS ${file} WORKING_DIRECTORY ${dir} VERBATIM)
        list(APPEND outputs ${file}.gz)
    endforeach()
    add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()

# enable_hardening(): what Debian builds its own packages with (dpkg-buildflags): libc calls checked
# against the sizes the compiler knows (when optimising; without optimisation there is nothing to
# check against), a stack protector, position-independent executables, and relocations made
# read-only once resolved at start. On everything built from the calling directory down; call it
# before the add_subdirectory() lines. A macro, so that the PIE setting reaches the caller's scope.
macro(enable_hardening)
    add_compile_options(-fstack-protector-strong
        "$<$<AND:$<COMPILE_LANGUAGE:CXX>,$<NOT:$<CONFIG:Debug>>>:-D_FORTIFY_SOURCE=2>")
    add_link_options(-Wl,-z,relro -Wl,-z,now)
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    include(CheckPIESupported)
    check_pie_supported()
endmacro()

# enable_sanitizers(): AddressSanitizer and UndefinedBehaviorSanitizer on everything built from the
# calling directory down, executables and libraries alike; call it before the add_subdirectory()
# lines. No recovery: the first finding ends the process. float-cast-overflow is not part of
# "undefined" in g++, and a report number too big for an int is outside input, so it is asked for.
# Every test ctest starts from this build runs with options that make any finding, a leak at exit
# included, fail the test.
function(enable_sanitizers)
    set(flags -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all
        -fno-omit-frame-pointer)
    add_compile_options(${flags})
    add_link_options(${flags})
    set(env ${CMAKE_BINARY_DIR}/sanitize_env.cmake)
    file(WRITE ${env}
        "# Written by CMake: sanitizer options for every test ctest starts from this build.\n"
        "set(ENV{ASAN_OPTIONS} \"halt_on_error=1:abort_on_error=1:detect_leaks=1:print_stacktrace=1:"
        "strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1\")\n"
        "set(ENV{UBSAN_OPTIONS} \"halt_on_error=1:abort_on_error=1:print_stacktrace=1\")\n"
        "set(ENV{LSAN_OPTIONS} \"suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0\")\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${env})
endfunction()

# add_version_table(<target> DESCRIPTION <text> INTERNAL <name> PRODUCT <name>)
# Compiles the program's version table (file version, names, copyright) into <target>.
function(add_version_table target)
    cmake_parse_arguments(V "" "DESCRIPTION;INTERNAL;PRODUCT" "" ${ARGN})
    set(VT_COMPANY "${QT_COMPANY_NAME}")
    set(VT_DESCRIPTION "${V_DESCRIPTION}")
    set(VT_FILEVERSION "${PROJECT_VERSION}")
    set(VT_INTERNAL "${V_INTERNAL}")
    set(VT_COPYRIGHT "${QT_LEGAL_COPYRIGHT}")
    set(VT_TRADEMARKS "${QT_LEGAL_TRADEMARKS}")
    set(VT_ORIGINAL "${V_INTERNAL}")
    set(VT_PRODUCT "${V_PRODUCT}")
    set(VT_PRODUCTVERSION "${PROJECT_VERSION}")
    set(VT_COMMENTS "${QT_VERSION_COMMENTS}")
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_versiontable.cpp)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/versiontable.cpp.in ${out} @ONLY)
    target_sources(${target} PRIVATE ${out})
endfunction()

# Tests run in a hostile environment of their own: a private HOME, XDG folders and TMPDIR,
# and a comma-decimal locale, so nothing of the developer's machine leaks in or out.
function(_test_environment name out)
    set(root ${CMAKE_CURRENT_BINARY_DIR}/testhome/${name})
    file(MAKE_DIRECTORY ${root}/home ${root}/config ${root}/xdgdirs ${root}/tmp ${root}/data ${root}/cache)
    set(${out}
        "HOME=${root}/home"
        "XDG_CONFIG_HOME=${root}/config"
        "XDG_CONFIG_DIRS=${root}/xdgdirs"
        "XDG_DATA_HOME=${root}/data"
        "XDG_CACHE_HOME=${root}/cache"
        "TMPDIR=${root}/tmp"
        "LANG=de_DE.UTF-8"
        "LC_ALL="
        "LC_NUMERIC="
        "QUORVEL_UPLOAD_URL="
        PARENT_SCOPE)
endfunction()

# Test definitions shared by both kinds of suite. Only suites labelled "samples" learn where the real
# public reports and RINEX files lie (../shared/samples beside the checkout); the others run from
# our own fixtures in tests/data, so a fresh clone with nothing beside it passes them all.
function(_test_definitions name labels)
    target_compile_definitions(${name} PRIVATE
        TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
        SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    # Helpers every kind of test may use (a small real disk, ...).
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests/support")
    if("samples" IN_LIST labels)
        target_compile_definitions(${name} PRIVATE SAMPLES_DIR="${PROJECT_SOURCE_DIR}/../shared/samples")
    endif()
endfunction()

# add_core_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>]): a Core-only
# QtTest suite. LABELS become CTest labels; "samples" marks a suite that reads the real samples
# (run them alone with ctest -L samples).
function(add_core_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    project_settings(${name})
    target_link_libraries(${name} PRIVATE Qt6::Core Qt6::Test ${T_LIBS})
    _test_definitions(${name} "${T_LABELS}")
    add_test(NAME ${name} COMMAND ${name})
    _test_environment(${name} env)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
    if(T_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
    endif()
endfunction()

# add_gui_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>]): a Widgets QtTest
# suite, offscreen. LABELS as for add_core_test.
function(add_gui_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    project_settings(${name})
    target_link_libraries(${name} PRIVATE Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Test ${T_LIBS})
    _test_definitions(${name} "${T_LABELS}")
    add_test(NAME ${name} COMMAND ${name})
    _test_environment(${name} env)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 900)
    if(T_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
    endif()
endfunction()
