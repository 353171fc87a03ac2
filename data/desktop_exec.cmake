# orvane_desktop_exec(<program> <result>): the Exec value of a desktop entry that starts
# <program> (a full path) without arguments. A path that holds a character the Desktop Entry
# Specification reserves (a blank, a quote, `$`, ...) is quoted, with `"`, `` ` ``, `$` and
# `\` escaped inside the quotes; otherwise the launcher would split it or expand it. Every
# backslash is then doubled by the value's own escape rule, and `%` is doubled, since a lone
# one starts a field code.
function(orvane_desktop_exec program result)
  set(value "${program}")
  if(value MATCHES "[ \t\n\"'\\\\><~|&;$*?#()`]")
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    string(REPLACE "`" "\\`" value "${value}")
    string(REPLACE "$" "\\$" value "${value}")
    set(value "\"${value}\"")
  endif()
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "%" "%%" value "${value}")
  set(${result} "${value}" PARENT_SCOPE)
endfunction()
