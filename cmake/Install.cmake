# Installed layout (`cmake --install <build> --prefix P`, and the .deb with
# P = /usr):
#
#   P/bin/mmgr-host
#   P/lib/mmgr/adapters/libmmgr_dal_Quorvex.so, libQuorvex.so   (side by side:
#                             the module looks for its SDK in its own directory)
#   P/lib/mmgr/frame_path_bench   the benchmark `mmgr-host bench` runs (plain builds)
#   P/include/quorvex/*.h    the interface headers, for SDK and host authors
#   P/lib/python3/dist-packages/quorvex/   the Python package (Debian's path)
#   P/share/doc/quorvex/     README and docs
#   P/share/man/man1/mmgr-host.1.gz
#
# Included before the subdirectories: they use the destinations below in
# their install() rules.
set(CMAKE_INSTALL_DOCDIR share/doc/quorvex CACHE PATH "Documentation directory")
include(GNUInstallDirs)

set(QUORVEX_INSTALL_ADAPTER_DIR lib/mmgr/adapters CACHE STRING
    "Install directory of the module and the simulated SDK, relative to the prefix")
set(QUORVEX_INSTALL_PYTHON_DIR lib/python3/dist-packages CACHE STRING
    "Install directory of the Python package, relative to the prefix (Debian's dist-packages)")

set(QUORVEX_INSTALL_BENCH_DIR lib/mmgr CACHE STRING
    "Install directory of frame_path_bench, relative to the prefix")

# mmgr-host finds the installed adapters and benchmark relative to its own
# directory. The
# host library is declared later, in host/; the definition is added once the
# whole tree has been read.
file(RELATIVE_PATH QUORVEX_ADAPTERS_FROM_BINDIR
  /${CMAKE_INSTALL_BINDIR} /${QUORVEX_INSTALL_ADAPTER_DIR})
file(RELATIVE_PATH QUORVEX_BENCH_FROM_BINDIR
  /${CMAKE_INSTALL_BINDIR} /${QUORVEX_INSTALL_BENCH_DIR})
function(quorvex_define_installed_adapter_dir)
  target_compile_definitions(quorvex_host PRIVATE
    QUORVEX_INSTALLED_ADAPTER_DIR="${QUORVEX_ADAPTERS_FROM_BINDIR}")
endfunction()
cmake_language(DEFER CALL quorvex_define_installed_adapter_dir)

# Interface headers: in the tree they include each other as
# "interface/<file>.h"; installed they sit in include/quorvex/ and include
# each other as <quorvex/<file>.h>, so a program needs no extra -I. The
# installed copies are made when CMake configures, and again whenever one of
# the headers changes.
file(GLOB QUORVEX_INTERFACE_HEADERS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/interface/*.h)
set(QUORVEX_INSTALLED_HEADER_DIR ${PROJECT_BINARY_DIR}/install-headers/quorvex)
foreach(header ${QUORVEX_INTERFACE_HEADERS})
  get_filename_component(header_name ${header} NAME)
  file(READ ${header} header_text)
  string(REGEX REPLACE "#include \"interface/([^\"]+)\"" "#include <quorvex/\\1>"
         header_text "${header_text}")
  set(installed_header ${QUORVEX_INSTALLED_HEADER_DIR}/${header_name})
  set(previous_text "")
  if(EXISTS ${installed_header})
    file(READ ${installed_header} previous_text)
  endif()
  if(NOT previous_text STREQUAL header_text)  # unchanged copies keep their time stamp
    file(WRITE ${installed_header} "${header_text}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
  install(FILES ${installed_header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quorvex)
endforeach()

file(GLOB QUORVEX_DOCS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES README.md ${QUORVEX_DOCS} DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs/images DESTINATION ${CMAKE_INSTALL_DOCDIR} OPTIONAL)  # the docs' pictures
install(FILES sim/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME simulated-sdk.md)

# The man page of mmgr-host, made by help2man from `mmgr-host --help` (so it
# always matches the program) plus docs/mmgr-host.h2m (environment, files,
# exit status). Sanitized builds are not installed and make none.
find_program(QUORVEX_HELP2MAN help2man)
if(QUORVEX_HELP2MAN AND SANITIZE STREQUAL "")
  set(QUORVEX_MAN_PAGE ${PROJECT_BINARY_DIR}/man/mmgr-host.1)
  add_custom_command(
    OUTPUT ${QUORVEX_MAN_PAGE}.gz
    COMMAND ${QUORVEX_HELP2MAN} --no-info
            --version-string=${PROJECT_VERSION}
            "--name=camera host for the Quorvex device-adapter module"
            --include=${PROJECT_SOURCE_DIR}/docs/mmgr-host.h2m
            --output=${QUORVEX_MAN_PAGE} $<TARGET_FILE:mmgr-host>
    COMMAND gzip -9n -f ${QUORVEX_MAN_PAGE}
    DEPENDS mmgr-host ${PROJECT_SOURCE_DIR}/docs/mmgr-host.h2m
    COMMENT "Generating the man page of mmgr-host"
    VERBATIM)
  add_custom_target(quorvex_man_page ALL DEPENDS ${QUORVEX_MAN_PAGE}.gz)
  install(FILES ${QUORVEX_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
elseif(SANITIZE STREQUAL "")
  message(STATUS "help2man not found: no man page for mmgr-host")
endif()
