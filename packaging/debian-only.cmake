# Run by CPack on the staged package before it is packed: what only the Debian package carries,
# its changelog and its lintian overrides. Modes are set here, whatever the umask of the build.
set(root ${CPACK_TEMPORARY_DIRECTORY})
foreach(folder usr/share/doc/torven usr/share/lintian usr/share/lintian/overrides)
  file(MAKE_DIRECTORY ${root}/${folder})
  file(CHMOD ${root}/${folder} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
foreach(copy "${CPACK_TORVEN_MADE}/changelog.Debian.gz=usr/share/doc/torven/changelog.Debian.gz"
    "${CMAKE_CURRENT_LIST_DIR}/lintian-overrides=usr/share/lintian/overrides/torven")
  string(REPLACE "=" ";" copy "${copy}")
  list(GET copy 0 from)
  list(GET copy 1 to)
  file(COPY_FILE ${from} ${root}/${to})
  file(CHMOD ${root}/${to} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
