# Run by CPack between its staged install and the packing (CPACK_PRE_BUILD_SCRIPTS): writes
# the package's bill of materials into its documentation folder, made from the very files
# the package will hold, stripped programs included.
set(stage "${CPACK_TEMPORARY_DIRECTORY}")
if(NOT stage)
  set(stage "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
if(NOT IS_DIRECTORY "${stage}")
  message(FATAL_ERROR "bill of materials: CPack named no staging folder")
endif()
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  message(FATAL_ERROR "bill of materials: SOURCE_DATE_EPOCH is not set; make the package with scripts/package.sh")
endif()
set(bom "${stage}${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_RIGSCOUT_BOM}")
get_filename_component(bom_dir "${bom}" DIRECTORY)
file(MAKE_DIRECTORY "${bom_dir}")
execute_process(
  COMMAND "${CPACK_RIGSCOUT_PYTHON}" "${CPACK_RIGSCOUT_SOURCE_DIR}/scripts/sbom/make_bom.py"
          deb --root "${stage}" --out "${bom}"
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "bill of materials: make_bom.py failed")
endif()
# The package's other files are owner-writable and world-readable; so is this one.
file(CHMOD "${bom}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
