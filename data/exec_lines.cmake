# How the menu entry and the watch's unit name a program by its full path, which comes from
# the install prefix and may hold a blank (a home such as "/home/Ann Lee") or a character
# that the file's own syntax takes for something else. A plain path stays as it is.

# orvane_desktop_exec(<program> <result>): the Exec value of a desktop entry that starts
# <program> without arguments. A path that holds a character reserved in an Exec value
# (a blank, a quote, `$`, ...) is quoted, with `"`, `` ` ``, `$` and `\` escaped
# inside the quotes; otherwise the launcher would split it or expand it. Every backslash is
# then doubled by the value's own escape rule, and `%` is doubled, since a lone one starts a
# field code.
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

# orvane_unit_exec(<program> <result>): <program> as the first word of a systemd command line
# (systemd.service(5)): quoted, with `"` and `\` escaped, when it holds a blank, a quote or a
# backslash, which would split or escape it; `%` (a specifier) and `$` (a variable) doubled.
function(orvane_unit_exec program result)
  set(value "${program}")
  string(REPLACE "%" "%%" value "${value}")
  string(REPLACE "$" "$$" value "${value}")
  if(value MATCHES "[ \t\n\"'\\\\]")
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    set(value "\"${value}\"")
  endif()
  set(${result} "${value}" PARENT_SCOPE)
endfunction()
