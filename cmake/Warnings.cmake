# Strict warnings for the project's own targets (not for generated or third-party code).
function(quellmar_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()
