# Empties HOMES and makes in it a home for each test of NAMES (comma-separated), as CTest points
# the tests' HOME and XDG folders at them. The runtime folder is the user's alone, as it must be.
string(REPLACE "," ";" names "${NAMES}")
file(REMOVE_RECURSE "${HOMES}")
foreach(name ${names})
  set(home "${HOMES}/${name}")
  file(MAKE_DIRECTORY "${home}/.config" "${home}/.local/share" "${home}/.local/state" "${home}/.cache"
    "${home}/runtime")
  execute_process(COMMAND chmod 700 "${home}/runtime" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot make ${home}/runtime private")
  endif()
endforeach()
