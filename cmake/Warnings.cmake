# Our own targets build with these; third-party headers are included as SYSTEM.
function(project_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()
