# SPDX-License-Identifier: MIT
# Run by cpack once the packages are made: makes again, with dpkg-deb from
# their own files, the packages that CPack cannot make as Debian's debhelper
# would.
# - Each -dbgsym package: CPack's md5sums name its files by their paths in the
#   staging folder, and it has no /usr/share/doc entry. Here the md5sums name
#   them by their installed paths, /usr/share/doc/PACKAGE-dbgsym is a link to
#   PACKAGE's folder, whose copyright file and changelog cover it (it depends
#   on PACKAGE of the same version), and the symbols are not executable (0644,
#   as dh_strip leaves them).
# - The packages named in CPACK_KIVMERGE_MULTI_ARCH_FOREIGN get the field
#   "Multi-Arch: foreign", which CPack does not write.
find_program(KivmergeDpkgDeb dpkg-deb REQUIRED)
foreach(Package IN LISTS CPACK_PACKAGE_FILES)
    get_filename_component(File ${Package} NAME)
    string(REGEX REPLACE "_.*" "" Name ${File})
    if(NOT Package MATCHES "\\.ddeb$" AND NOT Name IN_LIST CPACK_KIVMERGE_MULTI_ARCH_FOREIGN)
        continue()
    endif()
    set(Root ${CPACK_TOPLEVEL_DIRECTORY}/remade/${Name})
    file(REMOVE_RECURSE ${Root})
    file(MAKE_DIRECTORY ${CPACK_TOPLEVEL_DIRECTORY}/remade)
    execute_process(COMMAND ${KivmergeDpkgDeb} --raw-extract ${Package} ${Root}
        RESULT_VARIABLE Result)
    if(NOT Result EQUAL 0)
        message(FATAL_ERROR "dpkg-deb --raw-extract ${Package} failed")
    endif()

    if(Package MATCHES "\\.ddeb$")
        file(STRINGS ${Root}/DEBIAN/control Depends REGEX "^Depends: ")
        string(REGEX REPLACE "^Depends: ([^ ]+) .*" "\\1" Of "${Depends}")
        file(GLOB_RECURSE Files LIST_DIRECTORIES false RELATIVE ${Root} ${Root}/usr/*)
        list(SORT Files)
        set(Sums "")
        foreach(Member IN LISTS Files)
            file(CHMOD ${Root}/${Member} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
            file(MD5 ${Root}/${Member} Sum)
            string(APPEND Sums "${Sum}  ${Member}\n")
        endforeach()
        file(WRITE ${Root}/DEBIAN/md5sums "${Sums}")
        file(MAKE_DIRECTORY ${Root}/usr/share/doc)
        file(CREATE_LINK ${Of} ${Root}/usr/share/doc/${Of}-dbgsym SYMBOLIC)
    endif()
    if(Name IN_LIST CPACK_KIVMERGE_MULTI_ARCH_FOREIGN)
        file(READ ${Root}/DEBIAN/control Control)
        string(REPLACE "\nPackage: " "\nMulti-Arch: foreign\nPackage: " Control "${Control}")
        file(WRITE ${Root}/DEBIAN/control "${Control}")
    endif()

    # Every file dated as in the other packages (dpkg-deb dates the archive's
    # own members by SOURCE_DATE_EPOCH).
    execute_process(COMMAND find ${Root} -exec touch -h -d @$ENV{SOURCE_DATE_EPOCH} {} +
        RESULT_VARIABLE Result)
    if(NOT Result EQUAL 0)
        message(FATAL_ERROR "could not date the files of ${Package}")
    endif()
    execute_process(COMMAND ${KivmergeDpkgDeb} --root-owner-group -Zgzip -z9 --build ${Root}
        ${Package} OUTPUT_QUIET RESULT_VARIABLE Result)
    if(NOT Result EQUAL 0)
        message(FATAL_ERROR "dpkg-deb --build ${Package} failed")
    endif()
endforeach()
