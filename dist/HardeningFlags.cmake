# Debian's hardening flags for everything built after this point: fortified libc calls,
# the strong stack protector, format checks, read-only relocations bound at start (relro,
# bind-now). Taken from dpkg-buildflags (hardening=+all) where it is installed, so a newer
# Debian's choices come along; the same set as Debian 12's otherwise.
option(VOLUMETRA_HARDENING "Build with Debian's hardening flags (dpkg-buildflags hardening=+all)" ON)

# A function, so its variables stay out of the including scope; the options it adds are the
# directory's.
function(volumetra_add_hardening_flags)
  set(fortify -D_FORTIFY_SOURCE=2)
  set(compile -fstack-protector-strong -Wformat -Werror=format-security)
  set(link -Wl,-z,relro -Wl,-z,now)

  find_program(DPKG_BUILDFLAGS dpkg-buildflags)
  mark_as_advanced(DPKG_BUILDFLAGS)
  if(DPKG_BUILDFLAGS)
    # Only the hardening part of each set: optimisation, debug information and paths stay the
    # build type's own.
    set(kept_patterns
      "^-D_FORTIFY_SOURCE="
      "^-fstack-protector"
      "^-fstack-clash-protection$"
      "^-fcf-protection"
      "^-mbranch-protection="
      "^-Wformat"
      "^-Werror=format-security$"
      "^-Wl,-z,")
    foreach(set_name CPPFLAGS CXXFLAGS LDFLAGS)
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                ${DPKG_BUILDFLAGS} --get ${set_name}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
      if(failed)
        continue()
      endif()
      separate_arguments(flags UNIX_COMMAND "${flags}")
      set(kept "")
      foreach(flag IN LISTS flags)
        foreach(pattern IN LISTS kept_patterns)
          if(flag MATCHES "${pattern}")
            list(APPEND kept ${flag})
            break()
          endif()
        endforeach()
      endforeach()
      if(set_name STREQUAL "CPPFLAGS")
        set(fortify ${kept})
      elseif(set_name STREQUAL "CXXFLAGS")
        set(compile ${kept})
      else()
        set(link ${kept})
      endif()
    endforeach()
  endif()

  add_compile_options(${compile})
  add_link_options(${link})
  # Fortification needs the optimiser, and the sanitizers check the same calls themselves (ASan
  # and TSan replace them); so optimised builds without a sanitizer only. A compiler that
  # defines the macro itself would warn about the redefinition.
  if(NOT VOLUMETRA_SANITIZE AND NOT VOLUMETRA_FUZZ AND fortify)
    add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;${fortify}>")
  endif()
  message(STATUS "Hardening: ${compile} ${link}; fortify: ${fortify}")
endfunction()

if(VOLUMETRA_HARDENING)
  volumetra_add_hardening_flags()
endif()
