# Read by cpack for each generator: the .deb installs under /usr, the
# archives hold bin/ and share/ at their top.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()
