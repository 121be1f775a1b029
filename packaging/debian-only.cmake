# Run by CPack on the staged package before it is packed: what only the Debian package carries.
set(overrides ${CPACK_TEMPORARY_DIRECTORY}/usr/share/lintian/overrides)
file(MAKE_DIRECTORY ${overrides})
file(COPY_FILE ${CMAKE_CURRENT_LIST_DIR}/lintian-overrides ${overrides}/torven)
file(CHMOD ${overrides}/torven PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
