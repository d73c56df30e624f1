# Read by CPack as it makes each package: the source archive holds the tree at its top, not under
# the binary packages' /usr.
if(CPACK_GENERATOR STREQUAL "TGZ")
  set(CPACK_PACKAGING_INSTALL_PREFIX "")
endif()
