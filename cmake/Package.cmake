# The Debian package: `cpack -G DEB` in a build directory (scripts/package.sh)
# makes quorvex-<version>-<arch>.deb with everything `cmake --install` puts
# under /usr. Library dependencies come from dpkg-shlibdeps; the Python
# package's interpreter and NumPy are named here. Included last, after every
# install() rule.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvex)
set(CPACK_PACKAGE_VENDOR "Quorvex")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Quorvex camera device-adapter module, simulated SDK, mmgr-host and Python API")
set(CPACK_PACKAGE_DESCRIPTION
    "libmmgr_dal_Quorvex.so, the camera device-adapter module of the mmgr microscope-imaging \
host, with a simulated Quorvex SDK (libQuorvex.so, four virtual camera models), the \
command-line host mmgr-host (list cameras, show and set properties, snap and record to \
TIFF), the Python package quorvex (NumPy images) and the interface headers for SDK and \
host authors.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES OFF)

find_program(QUORVEX_DPKG dpkg)
if(QUORVEX_DPKG)
  execute_process(COMMAND ${QUORVEX_DPKG} --print-architecture
                  OUTPUT_VARIABLE QUORVEX_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE)
else()
  set(QUORVEX_DEB_ARCH amd64)
endif()
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${QUORVEX_DEB_ARCH})
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${QUORVEX_DEB_ARCH})

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Quorvex developers <quorvex@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(QUORVEX_PYTHON_VERSION)  # the extension is built for this interpreter only
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "python3 (>= ${QUORVEX_PYTHON_VERSION}), python3 (<< ${QUORVEX_PYTHON_NEXT_VERSION}), python3-numpy")
endif()

# The Python package is byte-compiled on installation and its byte code
# removed before removal (Debian's py3compile / py3clean of python3-minimal),
# so removing the package leaves no directory behind.
if(QUORVEX_PYTHON_VERSION)
  set(QUORVEX_DEB_SCRIPTS ${PROJECT_BINARY_DIR}/debian)
  file(WRITE ${QUORVEX_DEB_SCRIPTS}/postinst
       "#!/bin/sh\nset -e\nif [ \"$1\" = configure ] && command -v py3compile >/dev/null; then\n  py3compile -p quorvex\nfi\n")
  file(WRITE ${QUORVEX_DEB_SCRIPTS}/prerm
       "#!/bin/sh\nset -e\nif command -v py3clean >/dev/null; then\n  py3clean -p quorvex\nfi\n")
  file(CHMOD ${QUORVEX_DEB_SCRIPTS}/postinst ${QUORVEX_DEB_SCRIPTS}/prerm
       PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                   WORLD_READ WORLD_EXECUTE)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
      ${QUORVEX_DEB_SCRIPTS}/postinst ${QUORVEX_DEB_SCRIPTS}/prerm)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()

include(CPack)
